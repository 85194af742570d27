/*
 * Shows one friend group on two tabs, its members and the friends outside it, and moves friends in
 * or out. The friends and groups providers are the source of the rows: each change they report,
 * and each start or end of an action, leads to _refresh, which rebuilds the page from their
 * current values. A move goes to the service and then to the local database, and the page never
 * edits its rows by hand. What the page itself remembers is the chosen tab, the ticked friend ids
 * and the point of the last mouse release.
 */
#include "features/contacts/pages/friend_group_manage_page.h"

#include "core/common/provider_container.h"
#include "core/database/app_database.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/contacts/widgets/friend_pick_delegate.h"
#include "features/contacts/widgets/friend_pick_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *hintLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    // Plain text keeps an error message that contains markup characters from being rendered as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// Rows must all have the same height, because uniform sizes let the view measure one and reuse the
// result. Selection is off, yet clicked is still emitted, and the pages' ticks live in the model
// instead. The view owns neither the model nor the delegate, so both must outlive it.
QListView *listView(QWidget *parent, const QString &name, FriendPickModel *model, FriendPickDelegate *delegate)
{
    auto *v = new QListView(parent);
    v->setObjectName(name);
    v->setFrameShape(QFrame::NoFrame);
    v->setUniformItemSizes(true);
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setModel(model);
    v->setItemDelegate(delegate);
    return v;
}

// Outside the coroutines: g++ 12 rejects braced lists inside a coroutine frame.
QStringList one(const QString &id)
{
    return QStringList{id};
}

// The parameters are taken by value so that they live in the coroutine frame across both awaits;
// references could dangle once the caller has returned. An empty groupId takes the friends out of
// their group. The service comes first: if it throws, the local write is skipped and the store
// keeps the old grouping.
QCoro::Task<> moveFriends(QString userId, QStringList ids, std::optional<qint64> groupId)
{
    co_await ContactsApiService::moveFriendsToGroup(ids, groupId);
    co_await AppDatabase::instance().moveFriendsToGroup(userId, ids, groupId);
}

} // namespace

FriendGroupManagePage::FriendGroupManagePage(ProviderContainer &ref, qint64 groupId, PageNavigation navigation,
                                             QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _groupId(groupId)
    , _nav(std::move(navigation))
{
    setObjectName(QStringLiteral("FriendGroupManagePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("friendGroupManageBack"));
    back->setAutoRaise(true);
    back->setFixedSize(40, 40);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    back->setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 20, palette().color(QPalette::WindowText)));
    connect(back, &QToolButton::clicked, this, [this] {
        ResponsiveUtil::pop(this, _nav);
    });
    barRow->addWidget(back);
    _title = new QLabel(bar);
    _title->setObjectName(QStringLiteral("friendGroupManageTitle"));
    _title->setTextFormat(Qt::PlainText);
    QFont tf = _title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    _title->setFont(tf);
    _title->setAlignment(Qt::AlignCenter);
    barRow->addWidget(_title, 1);
    // Matches the width of the back button on the other side, so the title stays centred in the
    // bar.
    barRow->addSpacing(40);
    column->addWidget(bar);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(16, 4, 16, 8);
    tabRow->setSpacing(8);
    // The loop index is the tab number that selectTab and _applyStyle use, so the order of the
    // buttons matters.
    for (int i = 0; i < 2; ++i) {
        auto *b = new QPushButton(i == 0 ? QStringLiteral("当前成员") : QStringLiteral("添加成员"), this);
        b->setObjectName(b->text());
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(34);
        connect(b, &QPushButton::clicked, this, [this, i] { selectTab(i); });
        tabRow->addWidget(b, 1);
        _tabButtons << b;
    }
    column->addLayout(tabRow);

    _delegate = new FriendPickDelegate(this);
    _members = new FriendPickModel(FriendPickModel::Kind::member, this);
    _candidates = new FriendPickModel(FriendPickModel::Kind::candidate, this);

    _tabs = new QStackedWidget(this);
    auto *loading = new QWidget(_tabs);
    (new QVBoxLayout(loading))->addWidget(new Spinner(28, loading), 0, Qt::AlignCenter);
    _errorLabel = hintLabel(_tabs, QStringLiteral("friendGroupManageError"));

    _membersStack = new QStackedWidget(_tabs);
    _membersHint = hintLabel(_membersStack, QStringLiteral("membersHint"));
    _membersHint->setText(QStringLiteral("该分组下暂无成员\n滑动到右侧添加成员吧"));
    _membersView = listView(_membersStack, QStringLiteral("membersList"), _members, _delegate);
    // Mouse events of an item view arrive at its viewport, so a filter on the view itself would
    // miss them. The filter sees the release before the view handles it and emits clicked, which
    // means _lastRelease is already set when _onMemberClick runs.
    _membersView->viewport()->installEventFilter(this);
    connect(_membersView, &QListView::clicked, this, &FriendGroupManagePage::_onMemberClick);
    _membersStack->addWidget(_membersHint);
    _membersStack->addWidget(_membersView);

    auto *candidatesPage = new QWidget(_tabs);
    auto *candidatesColumn = new QVBoxLayout(candidatesPage);
    candidatesColumn->setContentsMargins(0, 0, 0, 0);
    _candidatesStack = new QStackedWidget(candidatesPage);
    _candidatesHint = hintLabel(_candidatesStack, QStringLiteral("candidatesHint"));
    _candidatesHint->setText(QStringLiteral("暂无可添加的好友"));
    _candidatesView = listView(_candidatesStack, QStringLiteral("candidatesList"), _candidates, _delegate);
    connect(_candidatesView, &QListView::clicked, this,
            [this](const QModelIndex &index) { toggleCandidate(index.row()); });
    _candidatesStack->addWidget(_candidatesHint);
    _candidatesStack->addWidget(_candidatesView);
    candidatesColumn->addWidget(_candidatesStack, 1);
    _addBar = new QWidget(candidatesPage);
    auto *addRow = new QHBoxLayout(_addBar);
    addRow->setContentsMargins(16, 8, 16, 16);
    _addButton = new QPushButton(_addBar);
    _addButton->setObjectName(QStringLiteral("friendGroupAdd"));
    _addButton->setFixedHeight(44);
    _addButton->setCursor(Qt::PointingHandCursor);
    connect(_addButton, &QPushButton::clicked, this, &FriendGroupManagePage::submitBatchAdd);
    addRow->addWidget(_addButton);
    candidatesColumn->addWidget(_addBar);

    // The order fixes the indexes _refresh relies on: 0 loading, 1 error, 2 members, 3 candidates.
    // A page inserted among them would shift the 2 + _tab computation.
    _tabs->addWidget(loading);
    _tabs->addWidget(_errorLabel);
    _tabs->addWidget(_membersStack);
    _tabs->addWidget(candidatesPage);
    column->addWidget(_tabs, 1);

    // Redraws when an action starts or ends, which updates the busy state of the member rows and
    // of the add button.
    _actions.onBusyChanged([this](Action, bool) { _refresh(); });
    _applyStyle();
    // The observers come after all widgets exist, because _refresh touches every one of the
    // stacks, lists and buttons without a null check.
    friendsStreamProvider(_ref).observe(this, [this](const FriendsValue &) { _refresh(); });
    friendGroupsStreamProvider(_ref).observe(this, [this](const FriendGroupsValue &) { _refresh(); });
    // Fills the page from the values the providers hold now, without waiting for their next
    // change.
    _refresh();
}

QString FriendGroupManagePage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

QString FriendGroupManagePage::titleText() const
{
    return _title->text();
}

QString FriendGroupManagePage::hintText() const
{
    QWidget *shown = _tabs->currentWidget();
    if (shown == _errorLabel)
        return _errorLabel->text();
    if (shown == _membersStack)
        return _membersStack->currentWidget() == _membersHint ? _membersHint->text() : QString();
    if (_tab == 1)
        return _candidatesStack->currentWidget() == _candidatesHint ? _candidatesHint->text() : QString();
    return {};
}

// An index other than 0 or 1 is ignored. Ticked candidates survive a change of tab. _applyStyle
// has to run here because _refresh does not restyle the tab buttons.
void FriendGroupManagePage::selectTab(int index)
{
    if (index < 0 || index > 1)
        return;
    _tab = index;
    _applyStyle();
    _refresh();
}

void FriendGroupManagePage::toggleCandidate(int row)
{
    if (row < 0 || row >= _candidates->rowCount())
        return;
    const QString id = _candidates->rowAt(row).friendId;
    // removeOne returns false when the id was not ticked, and only then is it added, so an id is
    // never held twice. Ids are kept instead of row numbers because _refresh replaces the rows and
    // their positions may shift.
    if (!_selected.removeOne(id))
        _selected.append(id);
    _refresh();
}

void FriendGroupManagePage::_onMemberClick(const QModelIndex &index)
{
    if (!index.isValid() || isRemoving())
        return;
    const QPoint at = _lastRelease;
    // visualRect and the stored point are both in viewport coordinates, so they can be compared
    // directly. The 6 pixel margin enlarges the target: a button whose left edge is at x = 300
    // already reacts at 294.
    const QRect row = _membersView->visualRect(index);
    // Only the button removes; the rest of the row does nothing.
    if (!FriendPickDelegate::removeRect(row).adjusted(-6, -6, 6, 6).contains(at))
        return;
    removeMember(_members->rowAt(index.row()).friendId);
}

// Passes no group, which turns the move into a removal. The user id is read when the action is set
// up, so a later change of the signed-in user does not redirect the local write.
void FriendGroupManagePage::removeMember(const QString &friendId)
{
    // The toasts outlive the page: the move lands in the store either way.
    _actions.run(
        Action::remove, [userId = _me(), friendId] { return moveFriends(userId, one(friendId), std::nullopt); },
        {QStringLiteral("移除成功"), QStringLiteral("移除失败: "), true});
}

void FriendGroupManagePage::submitBatchAdd()
{
    // The task gets its own copy of the ticked ids, so clearing _selected below cannot empty the
    // list it works on. The closing callback drops the ticks, which hides the add bar, and goes to
    // the members tab; restyling is needed there since _tab is set directly and not through
    // selectTab.
    _actions.run(
        Action::add, [userId = _me(), ids = _selected, groupId = _groupId] { return moveFriends(userId, ids, groupId); },
        {QStringLiteral("添加成功"), QStringLiteral("添加失败: "), true}, [this] {
            _selected.clear();
            _tab = 0;
            _applyStyle();
            _refresh();
        });
}

void FriendGroupManagePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The style sheets contain colours written out as text, so they must be rebuilt when the
    // palette changes. The test on _tabs covers an event that arrives before the constructor has
    // created the stack.
    if (event->type() == QEvent::PaletteChange && _tabs) {
        _applyStyle();
        _refresh();
    }
}

bool FriendGroupManagePage::eventFilter(QObject *watched, QEvent *event)
{
    // The view reports the row of a click; the button inside it needs the point.
    if (watched == _membersView->viewport() && event->type() == QEvent::MouseButtonRelease)
        _lastRelease = static_cast<QMouseEvent *>(event)->position().toPoint();
    // The release is only recorded, not consumed; swallowing it would keep the view from emitting
    // clicked.
    return QWidget::eventFilter(watched, event);
}

// The buttons' looks change only with the tab and the theme, not with every store change.
void FriendGroupManagePage::_applyStyle()
{
    const AppTheme &theme = themeOf(this);
    for (int i = 0; i < _tabButtons.size(); ++i) {
        const bool on = i == _tab;
        _tabButtons.at(i)->setStyleSheet(
            on ? QStringLiteral("QPushButton { border: none; border-radius: 17px; color: white; font-weight: bold;"
                                " background: %1; }")
                     .arg(theme.primaryColor.name())
               : QStringLiteral("QPushButton { border: none; border-radius: 17px; background: transparent; }"));
    }
    // The radius is half the fixed height, 22 of 44 here and 17 of 34 on the tabs, which gives
    // round ends.
    _addButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 22px; color: white;"
                                             " font-weight: bold; background: %1; }")
                                  .arg(theme.primaryColor.name()));
}

// Derives everything on screen from the providers' current values and the page's own state, so it
// can be called at any time and as often as needed. The title is set before the early returns and
// therefore stays current while friends are loading or have failed.
void FriendGroupManagePage::_refresh()
{
    QString groupName = QStringLiteral("未知分组");
    const FriendGroupsValue &groups = friendGroupsStreamProvider(_ref).value();
    // Groups that are not loaded count as an empty list, so the title shows the fallback name
    // until a group with this id turns up.
    for (const FriendGroupEntity &g : groups.data.value_or(QList<FriendGroupEntity>{})) {
        if (g.groupId == _groupId) {
            groupName = g.groupName;
            break;
        }
    }
    _title->setText(QStringLiteral("管理分组: ") + groupName);

    const FriendsValue &friends = friendsStreamProvider(_ref).value();
    // The error is tested before the data, so it takes over the page even if an earlier list is
    // still held. Both this return and the loading one leave the models as they were.
    if (friends.hasError()) {
        _errorLabel->setText(QStringLiteral("加载数据错误: ") + friends.error);
        _tabs->setCurrentWidget(_errorLabel);
        return;
    }
    if (!friends.data) {
        _tabs->setCurrentIndex(0);
        return;
    }
    // Splits the friends that are not deleted into two lists without overlap. For group 5, a
    // friend in group 5 is a member, while one in group 7 or in no group is a candidate, so adding
    // can also move a friend over from another group.
    QList<FriendEntity> members;
    QList<FriendEntity> candidates;
    for (const FriendEntity &f : *friends.data) {
        if (f.deleted)
            continue;
        // An absent group differs from every number, 0 included.
        if (f.groupId && *f.groupId == _groupId)
            members.append(f);
        else
            candidates.append(f);
    }
    _members->setRows(members);
    _members->setBusy(isRemoving());
    _candidates->setRows(candidates);
    _candidates->setChecked(_selected);
    // The cast gives the label and the list view a common pointer type, which the conditional
    // operator cannot find by itself.
    _membersStack->setCurrentWidget(members.isEmpty() ? static_cast<QWidget *>(_membersHint) : _membersView);
    _candidatesStack->setCurrentWidget(candidates.isEmpty() ? static_cast<QWidget *>(_candidatesHint)
                                                            : _candidatesView);
    // The bar appears with the first tick and goes with the last one. While an add is running the
    // button is disabled, which prevents a second click from starting another, and dots replace
    // the count.
    _addBar->setVisible(!_selected.isEmpty());
    _addButton->setEnabled(!isSubmitting());
    _addButton->setText(isSubmitting() ? QStringLiteral("...")
                                    : QStringLiteral("确认添加 (%1)").arg(_selected.size()));
    // Leaves the loading or error page once data is there: tab 0 gives index 2, the members, and
    // tab 1 gives index 3, the candidates.
    _tabs->setCurrentIndex(2 + _tab);
}
