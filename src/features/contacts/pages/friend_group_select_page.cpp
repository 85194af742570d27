/*
 * Shows the groups one friend can be put into, with the current group marked, moves the friend on
 * a click and creates new groups from a name field. The friend's watched row, the group stream and
 * the busy state all lead to _scheduleRefresh, and _refresh then rewrites the rows and swaps form
 * and spinner. No answer of a request is put into the rows directly: it is saved to the database
 * and comes back through the stream or the watch. The requests run in free coroutines that take
 * their data by value, so they can finish after the page is gone and touch it only through a
 * guarded callback.
 */
#include "features/contacts/pages/friend_group_select_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/contacts/widgets/friend_group_choice_delegate.h"
#include "features/contacts/widgets/friend_group_choice_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/spinner.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

QLabel *plainLabel(const QString &text, int pixelSize, bool bold = false)
{
    auto *l = new QLabel(text);
    // QLabel guesses by default whether a text is markup; fixed to plain text it shows tag-like
    // characters as they are.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// Paints its own rounded background and reads the theme colour at each paint, so it keeps no
// colour that would have to be updated on a theme change.
class Card final : public QWidget {
public:
    Card() = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(themeOf(this).cardColor);
        p.drawRoundedRect(rect(), 12, 12);
    }
};

// Outside the coroutines: g++ 12 rejects braced lists inside a coroutine frame.
qint64 createdGroupId(const QJsonObject &answer)
{
    // An id that is missing or does not parse becomes 0, which sendCreate takes as unknown through
    // its groupId < 1 test.
    return json::parseInt(json::text(json::firstPresent(answer, {"groupId", "id"}))).value_or(0);
}

QStringList one(const QString &id)
{
    return QStringList{id};
}

// Brings the service's current friend data into the store for user me. With no user id there is no
// owner to save it under, so nothing is fetched. A failure is logged and goes no further: the rows
// then keep showing what the store already holds.
QCoro::Task<> fetchSnapshot(QString me)
{
    if (me.isEmpty())
        co_return;
    try {
        std::optional<QJsonObject> snapshot = co_await ContactsApiService::fetchFriendBootstrap();
        if (!snapshot)
            co_return;
        // The answer may carry its content inside a "data" object, which is unwrapped here; any
        // other answer is saved as it came. inner is a copy, so snapshot can be replaced while it
        // is in use.
        if (const QJsonValue inner = snapshot->value(QLatin1String("data")); inner.isObject())
            snapshot = inner.toObject();
        co_await AppDatabase::instance().saveFriendBootstrap(me, *snapshot);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [FriendGroupSelectPage] _fetchGroups: ") + errorMessage(e)
                   + QStringLiteral(" ======"));
    }
}

// The parameters are values because the coroutine goes on after the caller's variables are gone.
// An exception from the service skips the store write, so the store does not show a move the
// service refused; it is not caught here but leaves for the action that runs this task.
QCoro::Task<> moveFriend(QString userId, QString friendId, std::optional<qint64> groupId)
{
    co_await ContactsApiService::moveFriendsToGroup(one(friendId), groupId);
    co_await AppDatabase::instance().moveFriendsToGroup(userId, one(friendId), groupId);
}

// clearName empties the page's field and says whether the page is still there.
QCoro::Task<> sendCreate(QString userId, QString name, std::function<bool()> clearName)
{
    const std::optional<QJsonObject> answer = co_await ContactsApiService::createFriendGroup(name);
    // Null data reaches us as no answer: the group exists, only its id is unknown.
    QJsonObject map = answer.value_or(QJsonObject{});
    // toObject() gives an empty object when "data" is not an object. So {"data": {"groupId": 7}}
    // leads to id 7, while {"data": null} leads to an empty map and id 0.
    if (map.contains(QLatin1String("data")))
        map = map.value(QLatin1String("data")).toObject();
    const qint64 groupId = createdGroupId(map);
    // A group without an id cannot be saved as a row, so the whole snapshot is read again to bring
    // it in. This is done only while clearName still finds the page; otherwise the coroutine ends
    // here.
    if (groupId < 1) {
        ToastUtil::show(QStringLiteral("新建分组成功，同步列表中..."));
        if (clearName())
            co_await fetchSnapshot(userId);
        co_return;
    }
    // The row is put together from the answer without another request: a missing groupName falls
    // back to the name that was sent, a missing or unreadable sortNo to 0.
    FriendGroupEntity row;
    row.userId = userId;
    row.groupId = groupId;
    row.groupName = map.contains(QLatin1String("groupName")) ? json::text(map.value(QLatin1String("groupName"))) : name;
    row.sortNo = json::parseInt(json::text(map.value(QLatin1String("sortNo")))).value_or(0);
    row.deleted = false;
    row.updatedAt = QDateTime::currentDateTime();
    co_await AppDatabase::instance().saveFriendGroup(row);
    ToastUtil::show(QStringLiteral("新建分组成功"));
    // Comes after the save on purpose: if the request or the save throws, this is not reached and
    // the typed name stays in the field for another try.
    clearName();
}

} // namespace

FriendGroupSelectPage::FriendGroupSelectPage(ProviderContainer &ref, QString friendId, PageNavigation navigation,
                                             QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _friendId(std::move(friendId))
    , _nav(std::move(navigation))
{
    setObjectName(QStringLiteral("FriendGroupSelectPage"));
    _nameField = new QLineEdit;
    _nameField->setObjectName(QStringLiteral("friendGroupName"));
    _nameField->setPlaceholderText(QStringLiteral("请输入新分组名称"));

    auto *body = new QWidget;
    auto *box = new QVBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    _scroll = new QScrollArea(body);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addWidget(_scroll, 1);
    auto *scaffold = new AppScaffold(body, new CustomAppBar(QStringLiteral("设置好友分组")), AppScaffold::Options{},
                                     this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // The widgets must exist before anything below runs, because _refresh uses _choices, _form and
    // _busyPart without null checks.
    _build();
    // The swap between form and spinner is put off to the next turn of the event loop instead of
    // happening inside the call that starts or ends an action.
    _actions.onBusyChanged([this](Action, bool) { _scheduleRefresh(); });
    connect(&signedInUserProvider(_ref), &ProviderBase::changed, this, [this] { _watch(); });
    friendGroupsStreamProvider(_ref).observe(this, [this](const FriendGroupsValue &) { _scheduleRefresh(); });
    _watch();
    _refresh();
    // The pointer is passed as a parameter, not captured: a parameter is copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the end of this
    // statement. It is tested again after the wait, since the page may have been closed by then.
    QPointer<FriendGroupSelectPage> self(this);
    runDetached(
        [](QPointer<FriendGroupSelectPage> self) -> QCoro::Task<> {
            co_await self->_fetchGroups();
            if (self)
                ++self->_finishedFetches;
        }(self),
        QStringLiteral("FriendGroupSelectPage.fetch"));
}

FriendGroupSelectPage::~FriendGroupSelectPage()
{
    // The watch's callback captures this and writes _friend, so it is cancelled before the members
    // are destroyed.
    _friendWatch.cancel();
}

QString FriendGroupSelectPage::_me() const
{
    // An empty id stands for nobody signed in; _watch and fetchSnapshot both test for it.
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

// The friend's own row, not the contact list's page: a friend past it shows his real group.
void FriendGroupSelectPage::_watch()
{
    const QString me = _me();
    // The user provider can report a change that leaves the id as it was; a running watch is then
    // kept. _watchedUser starts empty, so a first call with nobody signed in also ends here.
    if (me == _watchedUser && (_friendWatch.isActive() || me.isEmpty()))
        return;
    _watchedUser = me;
    _friendWatch.cancel();
    // The row belongs to the previous user. Without the reset his group would stay marked until
    // the new watch delivers a row.
    _friend.reset();
    _scheduleRefresh();
    if (me.isEmpty() || _friendId.isEmpty())
        return;
    _friendWatch = AppDatabase::instance().watchFriend(this, me, _friendId,
                                                       [this](const std::optional<FriendEntity> &row) {
                                                           _friend = row;
                                                           _scheduleRefresh();
                                                       });
}

std::optional<qint64> FriendGroupSelectPage::markedGroupId() const
{
    // No row yet, a row without a group and group id 0 all count as the default group. A stored id
    // of 5 gives 5; a stored 0 gives nullopt.
    const qint64 id = _friend ? _friend->groupId.value_or(0) : 0;
    if (id == 0)
        return std::nullopt;
    return id;
}

QCoro::Task<> FriendGroupSelectPage::_fetchGroups()
{
    // _me() is read before the first wait and nothing of the page is used after it, so the page
    // may be destroyed while this is suspended.
    co_await fetchSnapshot(_me());
}

// The ids are copied when the action starts, so the running move does not read the page again and
// a change of user in the meantime cannot redirect it.
void FriendGroupSelectPage::selectGroup(std::optional<qint64> groupId)
{
    // The toasts outlive the page: the move lands in the store either way.
    _actions.run(
        Action::select, [userId = _me(), friendId = _friendId, groupId] { return moveFriend(userId, friendId, groupId); },
        {QStringLiteral("已更新好友分组"), QStringLiteral("移动分组失败: "), true}, [this] { _close(); });
}

void FriendGroupSelectPage::createGroup()
{
    // Blanks at both ends are cut first, so a name made only of blanks counts as empty and stops
    // here, before any request.
    const QString name = _nameField->text().trimmed();
    if (name.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入分组名称"));
        return;
    }
    // Guarded because sendCreate calls it after its waits, when the page and _nameField may be
    // gone. A false result keeps sendCreate from fetching the snapshot.
    const std::function<bool()> clearName = _actions.guard([this] {
        _nameField->clear();
        return true;
    });
    // Its success toasts are said inside, as the answer tells which one; both outlive the page.
    _actions.run(
        Action::create, [userId = _me(), name, clearName] { return sendCreate(userId, name, clearName); },
        {QString(), QStringLiteral("新建分组失败: "), true}, [this] { contactsProviders(_ref).refreshFriendGroups(); });
}

void FriendGroupSelectPage::_close()
{
    ResponsiveUtil::pop(this, _nav);
}

void FriendGroupSelectPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Palette changes can arrive before _build has made _caption, hence the test.
    if (event->type() == QEvent::PaletteChange && _caption)
        _applyTheme();
}

void FriendGroupSelectPage::_scheduleRefresh()
{
    // Changes arriving in one turn are shown together.
    if (_refreshPending)
        return;
    _refreshPending = true;
    // With this as context object, Qt drops the pending call if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before _refresh runs, so a change raised during the refresh schedules another
        // one instead of being lost.
        _refreshPending = false;
        _refresh();
    });
}

void FriendGroupSelectPage::_build()
{
    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // While a request runs the spinner stands in for the form.
    _busyPart = new QWidget;
    auto *waiting = new QVBoxLayout(_busyPart);
    waiting->setContentsMargins(16, 16, 16, 24);
    waiting->setSpacing(12);
    auto *spinner = new Spinner(28);
    spinner->setObjectName(QStringLiteral("friendGroupBusy"));
    waiting->addStretch();
    waiting->addWidget(spinner, 0, Qt::AlignCenter);
    waiting->addStretch();

    // _form and _busyPart share one layout and _refresh shows exactly one of them. A hidden widget
    // takes no room, so the visible one gets the whole page.
    _form = new QWidget;
    auto *column = new QVBoxLayout(_form);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    column->addWidget(_buildCreateCard());
    _caption = plainLabel(QStringLiteral("选择所在分组"), 13);
    column->addWidget(_caption);
    column->addWidget(_buildChoices());
    column->addStretch();

    page->addWidget(_form);
    page->addWidget(_busyPart);
    _busyPart->hide();
    _scroll->setWidget(content);
    // Needs _caption, so it comes after the form is built.
    _applyTheme();
}

QWidget *FriendGroupSelectPage::_buildCreateCard()
{
    auto *create = new Card;
    auto *createBox = new QVBoxLayout(create);
    createBox->setContentsMargins(16, 14, 16, 14);
    createBox->setSpacing(10);
    createBox->addWidget(plainLabel(QStringLiteral("新建好友分组"), 15, true));
    auto *fieldRow = new QHBoxLayout;
    // The constructor made _nameField without a parent; it gets one when fieldRow is added to the
    // card's layout below.
    fieldRow->addWidget(_nameField, 1);
    auto *createButton = new QPushButton(QStringLiteral("创建"));
    createButton->setObjectName(QStringLiteral("createFriendGroup"));
    createButton->setCursor(Qt::PointingHandCursor);
    connect(createButton, &QPushButton::clicked, this, &FriendGroupSelectPage::createGroup);
    fieldRow->addWidget(createButton);
    createBox->addLayout(fieldRow);
    return create;
}

QWidget *FriendGroupSelectPage::_buildChoices()
{
    auto *list = new Card;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _choices = new FriendGroupChoiceModel(this);
    _choicesView = new QListView(list);
    _choicesView->setObjectName(QStringLiteral("friendGroupChoices"));
    _choicesView->setFrameShape(QFrame::NoFrame);
    // One common row height is also what _fitChoices builds on when it multiplies the row count.
    _choicesView->setUniformItemSizes(true);
    _choicesView->setSelectionMode(QAbstractItemView::NoSelection);
    // The card scrolls with the page; the rows never take the name field's focus.
    _choicesView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _choicesView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _choicesView->setFocusPolicy(Qt::NoFocus);
    // As tall as its rows: the card must not grow with the page.
    _choicesView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _choicesView->viewport()->setAutoFillBackground(false);
    _choicesView->viewport()->setCursor(Qt::PointingHandCursor);
    _choicesView->setModel(_choices);
    _choicesView->setItemDelegate(new FriendGroupChoiceDelegate(_choicesView));
    connect(_choicesView, &QListView::clicked, this, &FriendGroupSelectPage::_onChoiceClick);
    // The height depends on the number of rows alone. These three signals cover a changing count;
    // a mere change of data, such as another marked row, needs no new height.
    connect(_choices, &QAbstractItemModel::rowsInserted, this, &FriendGroupSelectPage::_fitChoices);
    connect(_choices, &QAbstractItemModel::rowsRemoved, this, &FriendGroupSelectPage::_fitChoices);
    connect(_choices, &QAbstractItemModel::modelReset, this, &FriendGroupSelectPage::_fitChoices);
    rows->addWidget(_choicesView);
    // The model is still empty and has sent no signal yet, so the starting height of 0 is set by
    // hand.
    _fitChoices();
    return list;
}

void FriendGroupSelectPage::_fitChoices()
{
    // Three rows give 3 * kRowHeight. No frame is added to this because the view is set to
    // QFrame::NoFrame.
    _choicesView->setFixedHeight(_choices->rowCount() * FriendGroupChoiceDelegate::kRowHeight);
}

void FriendGroupSelectPage::_onChoiceClick(const QModelIndex &index)
{
    // The form is hidden one event loop turn after an action starts; until then a second click can
    // still arrive and is dropped here.
    if (!index.isValid() || isBusy())
        return;
    selectGroup(_choices->rowAt(index.row()).groupId);
}

void FriendGroupSelectPage::_applyTheme()
{
    _caption->setStyleSheet(QStringLiteral("color: %1;").arg(themeExt(this).subTextColor.name()));
}

void FriendGroupSelectPage::_refresh()
{
    const FriendGroupsValue &value = friendGroupsStreamProvider(_ref).value();
    // As long as the stream holds no data, choices() gets an empty list. Rows and mark are worked
    // out together, so it does not matter whether the groups or the friend's row arrive first.
    _choices->setRows(FriendGroupChoiceModel::choices(value.data.value_or(QList<FriendGroupEntity>{}), markedGroupId()));
    _form->setVisible(!isBusy());
    _busyPart->setVisible(isBusy());
}
