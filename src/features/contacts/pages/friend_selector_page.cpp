/*
 * Shows the friend list with a search field and closes with the friend that was clicked. Each
 * change of the search text or of the friend stream runs _rebuild, which filters the friends into
 * the model and chooses between spinner, status text and list. Row numbers therefore refer to the
 * filtered model, and pick() reads from it, not from the stream. Avatar frames not yet at hand are
 * fetched by detached coroutines that do no more than repaint the list.
 */
#include "features/contacts/pages/friend_selector_page.h"

#include "core/common/async.h"
#include "core/common/provider_container.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/widgets/friend_pick_delegate.h"
#include "features/contacts/widgets/friend_pick_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/responsive_util.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

FriendSelectorPage::FriendSelectorPage(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
{
    setObjectName(QStringLiteral("FriendSelectorPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("friendSelectorClose"));
    close->setAutoRaise(true);
    close->setFixedSize(40, 40);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // A default QVariant is invalid, which tells closing without a choice from a picked friend.
    connect(close, &QToolButton::clicked, this, [this] { _close(QVariant()); });
    barRow->addWidget(close);
    auto *title = new QLabel(QStringLiteral("选择联系人名片"), bar);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    barRow->addWidget(title, 1);
    // Balances the 40 px close button on the left, so the title is centred in the bar and not just
    // in the space left over.
    barRow->addSpacing(40);
    column->addWidget(bar);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("friendSelectorSearch"));
    _search->setPlaceholderText(QStringLiteral("搜索朋友昵称"));
    _search->addAction(AppIcon::icon(QStringLiteral("search"), 18, QColor(0x99, 0x99, 0x99)),
                       QLineEdit::LeadingPosition);
    _search->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 18px; padding: 8px 12px; }"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 4, 16, 8);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Kept in a member because a rebuild caused by the friend stream has to apply the same
        // filter.
        _searchText = text;
        _rebuild();
    });

    _body = new QStackedWidget(this);
    _status = new QLabel(_body);
    _status->setObjectName(QStringLiteral("friendSelectorStatus"));
    _status->setTextFormat(Qt::PlainText);
    _status->setAlignment(Qt::AlignCenter);
    _status->setWordWrap(true);
    auto *spinnerBox = new QWidget(_body);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new Spinner(28, spinnerBox), 0, Qt::AlignCenter);
    _list = new QListView(_body);
    _list->setObjectName(QStringLiteral("friendSelectorList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setMouseTracking(true);
    _model = new FriendPickModel(FriendPickModel::Kind::picker, this);
    _delegate = new FriendPickDelegate(this);
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { pick(index.row()); });
    // The spinner must be added first: _rebuild selects it by index 0, the other two by pointer.
    _body->addWidget(spinnerBox);
    _body->addWidget(_status);
    _body->addWidget(_list);
    column->addWidget(_body, 1);

    // Stays at the end, since _rebuild uses the close button, _status, _body, _model and _list
    // without null checks.
    friendsStreamProvider(_ref).observe(this, [this](const FriendsValue &) { _rebuild(); });
    _rebuild();
}

QString FriendSelectorPage::statusText() const
{
    return _body->currentWidget() == _status ? _status->text() : QString();
}

void FriendSelectorPage::_rebuild()
{
    // The button is not kept in a member but found by its object name, so the name here and in the
    // constructor must stay the same. Its icon is chosen at each rebuild from the current layout
    // and palette.
    auto *close = findChild<QToolButton *>(QStringLiteral("friendSelectorClose"));
    const bool desktop = ResponsiveUtil::isDesktop(this);
    close->setIcon(AppIcon::icon(desktop ? QStringLiteral("close") : QStringLiteral("arrow_back_ios_new"), 20,
                                 palette().color(QPalette::WindowText)));

    const FriendsValue &value = friendsStreamProvider(_ref).value();
    // The error is tested before the data, so it replaces the list even if the value still holds
    // friends.
    if (value.hasError()) {
        _status->setText(QStringLiteral("加载好友失败: ") + value.error);
        _body->setCurrentWidget(_status);
        return;
    }
    // Neither an error nor data means that the first list is still on its way.
    if (!value.data) {
        _body->setCurrentIndex(0);
        return;
    }
    QList<FriendEntity> rows;
    for (const FriendEntity &f : *value.data) {
        if (!f.deleted && FriendPickModel::matches(f, _searchText))
            rows.append(f);
    }
    _model->setRows(rows);
    const auto &user = signedInUserProvider(_ref).value();
    // Friends whose accessory is already known, rows without an id and the case of nobody signed
    // in are passed over. std::as_const keeps the loop from detaching rows, which may share its
    // data with the model.
    for (const FriendEntity &f : std::as_const(rows)) {
        if (user && !f.friendId.isEmpty() && !UserAvatarFrameHelper::getAccessory(f.friendId))
            runDetached(_fetchFrame(user->userId, f.friendId), QStringLiteral("FriendSelectorPage.frame"));
    }
    // Covers both an account without friends and a search without a match; the model has already
    // been emptied by then.
    if (rows.isEmpty()) {
        _status->setText(QStringLiteral("未找到相关联系人"));
        _body->setCurrentWidget(_status);
        return;
    }
    _body->setCurrentWidget(_list);
}

QCoro::Task<> FriendSelectorPage::_fetchFrame(QString accountId, QString friendId)
{
    // Taken before the wait because the page may be closed meanwhile; after it the code goes
    // through self and no longer through this. Without a frame there is nothing new to paint.
    QPointer<FriendSelectorPage> self(this);
    const std::optional<QString> frame = co_await UserAvatarFrameHelper::fetchAndCacheAccessory(accountId, friendId);
    if (frame && self)
        self->_list->viewport()->update();
}

void FriendSelectorPage::pick(int row)
{
    // An invalid index has row -1, so it is turned away here together with rows past the end of
    // the filtered list.
    if (row < 0 || row >= _model->rowCount())
        return;
    // The QVariant carries its own FriendEntity, so the result does not depend on the model, which
    // goes away with the page.
    _close(QVariant::fromValue(_model->rowAt(row)));
}

void FriendSelectorPage::_close(const QVariant &result)
{
    ResponsiveUtil::pop(this, result);
}
