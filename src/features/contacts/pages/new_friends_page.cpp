/*
 * Lists the friend requests the user received and sent in two tabs and lets him approve, reject or
 * recall them. _requests holds both kinds; _rebuild derives the tab counts, the rows and the
 * visible page from it, the load state and _processingIds, so code that changes any of these calls
 * _rebuild afterwards. Loads carry a generation number and only the newest one may write its
 * result. An action goes from _onRowTap through _act to _doAction, which calls the service and
 * then _settle to change _requests in place, without a reload.
 */
#include "features/contacts/pages/new_friends_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/contacts/widgets/contacts_paint.h"
#include "features/contacts/widgets/friend_requests_delegate.h"
#include "features/contacts/widgets/friend_requests_model.h"
#include "features/contacts/widgets/tap_area.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/empty_state.h"
#include "shared/widgets/list_gesture_controller.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tab_page_header.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace contacts_paint;
using add_friend_rows::RequestSide;

namespace {

constexpr int kPullThreshold = 60;
const QString kEmptyGlyph = QStringLiteral("person_add_disabled");

// A load that met an element that is no request.
class MalformedList final : public std::exception {
public:
    [[nodiscard]] const char *what() const noexcept override { return "好友申请数据格式错误"; }
};

// An icon that reacts to taps. TapArea takes the callback; this class adds the glyph, painted in
// the theme's ink colour as it is at that moment.
class GlyphTap final : public TapArea {
public:
    GlyphTap(QString glyph, QString name, std::function<void()> onTap, QWidget *parent)
        : TapArea(std::move(onTap), parent)
        , _glyph(std::move(glyph))
    {
        setFixedSize(40, 40);
        // The glyph is only painted, so the name is what a screen reader has to go by.
        setAccessibleName(name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the 22 px glyph in the 40 px square: (40 - 22) / 2 = 9 on each side.
        AppIcon::paint(p, _glyph, QRectF(9, 9, 22, 22), themeOf(this).inkColor);
    }

private:
    QString _glyph;
};

QLabel *plainLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    // The label shows error messages made elsewhere; as plain text, markup characters in them are
    // not interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

NewFriendsPage::NewFriendsPage(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
{
    setObjectName(QStringLiteral("NewFriendsPage"));
    // Lets the page take the keyboard focus by click or Tab, which it needs for F5 to reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);

    auto *header = new QWidget;
    header->setFixedHeight(CustomAppBar::kHeight);
    auto *headerBox = new QHBoxLayout(header);
    headerBox->setContentsMargins(4, 0, 4, 0);
    headerBox->addWidget(new GlyphTap(QStringLiteral("arrow_back_ios_new"), QStringLiteral("返回"),
                                      [this]() { ResponsiveUtil::pop(this); }, header));
    auto *title = new QLabel(QStringLiteral("新的朋友"), header);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    headerBox->addWidget(title, 1);
    _refresh = new GlyphTap(QStringLiteral("refresh"), QStringLiteral("刷新"), [this]() { _loadRequests(); }, header);
    headerBox->addWidget(_refresh);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The titles start empty because they contain counts; _rebuild sets them.
    _tabHeader = new TabPageHeader({}, {QString(), QString()}, body);
    connect(_tabHeader, &TabPageHeader::tapped, this, &NewFriendsPage::selectTab);
    column->addWidget(_tabHeader);

    // Pages are added in the order loading, error, list, empty. _rebuild uses the value of
    // content() as the index, so this order and the values of Content must be changed together.
    _content = new QStackedWidget(body);
    auto *loading = new QWidget;
    auto *loadingBox = new QVBoxLayout(loading);
    loadingBox->addWidget(new Spinner(32, loading), 0, Qt::AlignCenter);
    _content->addWidget(loading);

    auto *error = new QWidget;
    auto *errorBox = new QVBoxLayout(error);
    errorBox->addStretch(1);
    auto *errorIcon = new QLabel(error);
    errorIcon->setPixmap(AppIcon::pixmap(QStringLiteral("wifi_off"), 48, QColor(0x9E, 0x9E, 0x9E)));
    errorBox->addWidget(errorIcon, 0, Qt::AlignHCenter);
    _errorLabel = plainLabel(error);
    _errorLabel->setObjectName(QStringLiteral("newFriendsError"));
    _errorLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(themeOf(this).hintColor.name()));
    errorBox->addWidget(_errorLabel);
    auto *retry = new QPushButton(QStringLiteral("重试"), error);
    retry->setObjectName(QStringLiteral("newFriendsRetry"));
    retry->setFlat(true);
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, &NewFriendsPage::_loadRequests);
    _retry = retry;
    errorBox->addWidget(retry, 0, Qt::AlignHCenter);
    errorBox->addStretch(2);
    _content->addWidget(error);

    _model = new FriendRequestsModel(this);
    _delegate = new FriendRequestsDelegate(this);
    _list = new QListView;
    _list->setObjectName(QStringLiteral("newFriendsList"));
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setAutoFillBackground(false);
    // A row has several tap targets, and the view's clicked signal tells the row but not the
    // position. The taps are therefore read from the viewport's mouse events in eventFilter.
    _list->viewport()->installEventFilter(this);
    auto *gestures = new ListGestureController(_list, kPullThreshold, this);
    // Pulling the list does the same as the refresh icon, the retry button and F5.
    connect(gestures, &ListGestureController::pullReleased, this, &NewFriendsPage::_loadRequests);
    _content->addWidget(_list);

    auto *empty = new QWidget;
    auto *emptyBox = new QVBoxLayout(empty);
    emptyBox->addStretch(1);
    // No empty-state picture is bundled; the drawn icon stands in for it.
    EmptyState::Look emptyLook;
    emptyLook.placement = EmptyState::Placement::top;
    emptyLook.glyphSide = 72;
    emptyLook.glyphColour = [](const QWidget &) { return QColor(0xBD, 0xBD, 0xBD); };
    emptyLook.glyphOnWholePixels = true;
    emptyLook.figureGap = 6;
    emptyLook.hint = {.px = 15, .colour = [](const QWidget &) { return QColor(0x9E, 0x9E, 0x9E); },
                      .flags = Qt::AlignCenter | Qt::TextWordWrap};
    _emptyState = new EmptyState(emptyLook, empty);
    _emptyState->setObjectName(QStringLiteral("newFriendsEmpty"));
    _emptyState->setContent({.glyph = kEmptyGlyph});
    emptyBox->addWidget(_emptyState);
    emptyBox->addStretch(2);
    _content->addWidget(empty);
    column->addWidget(_content, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    AppScaffold::Options options;
    options.constrainOnDesktop = true;
    outer->addWidget(new AppScaffold(body, header, options));

    // Actions are keyed by request id, so several requests can be under way at once and each row
    // is marked on its own. The set is handed to the model at the next rebuild.
    _actions.onBusyChanged([this](const QString &requestId, bool busy) {
        if (busy)
            _processingIds.insert(requestId);
        else
            _processingIds.remove(requestId);
        _rebuild();
    });
    // Has to come last: it rebuilds at once and so needs all the widgets made above.
    _loadRequests();
}

NewFriendsPage::~NewFriendsPage() = default;

QString NewFriendsPage::_myUserId() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

// Worked out anew at each call against the current user. A request whose recvId and sendId both
// differ from his id shows in neither tab and is not counted.
QList<QJsonObject> NewFriendsPage::_recvRequests() const
{
    const QString me = _myUserId();
    QList<QJsonObject> out;
    for (const QJsonObject &r : _requests) {
        if (json::text(r.value(QStringLiteral("recvId"))) == me)
            out << r;
    }
    return out;
}

QList<QJsonObject> NewFriendsPage::_sendRequests() const
{
    const QString me = _myUserId();
    QList<QJsonObject> out;
    for (const QJsonObject &r : _requests) {
        if (json::text(r.value(QStringLiteral("sendId"))) == me)
            out << r;
    }
    return out;
}

NewFriendsPage::Content NewFriendsPage::content() const
{
    // The order is the precedence: a running load hides an earlier error, and an error hides rows
    // that are still there.
    if (_isLoading)
        return Content::loading;
    if (_loadError)
        return Content::error;
    return _model->rowCount() > 0 ? Content::list : Content::empty;
}

QString NewFriendsPage::tabLabel(int index) const
{
    return _tabHeader->title(index);
}

QWidget *NewFriendsPage::tabItem(int index) const
{
    return _tabHeader->tab(index);
}

QString NewFriendsPage::errorText() const
{
    return _errorLabel->text();
}

QString NewFriendsPage::emptyText() const
{
    return _emptyState->content().hint;
}

void NewFriendsPage::selectTab(int index)
{
    // Any index other than 1 selects the received tab, so 2 or -1 becomes 0 and _selectedTab stays
    // a valid tab.
    _selectedTab = index == 1 ? 1 : 0;
    _rebuild();
}

void NewFriendsPage::_rebuild()
{
    // Both lists are needed whichever tab is shown, since both titles carry a count: three
    // received and one sent give (3) and (1).
    const QList<QJsonObject> recv = _recvRequests();
    const QList<QJsonObject> sent = _sendRequests();
    _tabHeader->setTitle(0, QStringLiteral("我收到的(%1)").arg(recv.size()));
    _tabHeader->setTitle(1, QStringLiteral("我发起的(%1)").arg(sent.size()));
    _tabHeader->setSelected(_selectedTab);
    const bool sentTab = _selectedTab == 1;
    QList<add_friend_rows::RequestRow> rows;
    for (const QJsonObject &r : sentTab ? sent : recv)
        rows << add_friend_rows::requestRowOf(r, sentTab);
    _model->setRows(std::move(rows), sentTab, _processingIds);
    // An error without a message still gets a text. The label is also filled when there is no
    // error, which does not show because its page is hidden then.
    _errorLabel->setText(_loadError && !_loadError->isEmpty() ? *_loadError : QStringLiteral("加载失败"));
    _emptyState->setContent({.glyph = kEmptyGlyph,
                             .hint = sentTab ? QStringLiteral("您未发起申请") : QStringLiteral("您未收到申请")});
    // content() asks the model for its row count, so this must follow setRows; before it, the
    // choice between list and empty page would rest on the old rows.
    _content->setCurrentIndex(int(content()));
}

// ---- loading

void NewFriendsPage::_loadRequests()
{
    // The state changes before the request starts, so the spinner shows at once. _requests is left
    // alone, and the tab counts stay during a reload.
    _isLoading = true;
    _loadError.reset();
    _rebuild();
    // Raising the number makes any load still under way outdated.
    runDetached(_doLoad(++_generation), QStringLiteral("NewFriendsPage.load"));
}

QCoro::Task<> NewFriendsPage::_doLoad(int generation)
{
    QPointer<NewFriendsPage> self(this);
    // The result is gathered in locals and handed to the page in one step, so a list that fails
    // halfway leaves the old requests untouched.
    QList<QJsonObject> requests;
    std::optional<QString> failure;
    try {
        const QJsonArray list = co_await ContactsApiService::fetchFriendRequests();
        for (const QJsonValue &v : list) {
            // One element that is not an object fails the whole load; it is not skipped, as the
            // user would then miss a request without notice.
            if (!v.isObject())
                throw MalformedList();
            requests << v.toObject();
        }
    } catch (const std::exception &e) {
        failure = errorMessage(e);
    }
    // If load 1 is still waiting when load 2 starts, _generation is 2; the answer to load 1 is
    // dropped, whether good or bad, and the spinner stays until load 2 ends. self is tested first
    // because the page may be gone.
    if (!self || self->_generation != generation)
        co_return;
    self->_isLoading = false;
    if (failure) {
        // The rows already loaded stay behind the error view; the tab labels still count them.
        self->_loadError = *failure;
    } else {
        self->_requests = std::move(requests);
        // The badge is cleared only once the requests have really been loaded; after a failure its
        // count stays.
        contactBadgeProvider(self->_ref).clearFriendRequests();
    }
    self->_rebuild();
}

// ---- actions

void NewFriendsPage::_approve(const QJsonObject &request)
{
    _act(Action::approve, json::text(request.value(QStringLiteral("id"))));
}

void NewFriendsPage::_reject(const QJsonObject &request)
{
    _act(Action::reject, json::text(request.value(QStringLiteral("id"))));
}

void NewFriendsPage::_recall(const QJsonObject &request)
{
    _act(Action::recall, json::text(request.value(QStringLiteral("id"))));
}

void NewFriendsPage::_act(Action action, const QString &requestId)
{
    // settle is the only way back to the page from the task, which runs on if the page is closed.
    // It returns the user's id, or nullopt when the guard finds the page gone.
    std::function<std::optional<QString>()> settle =
        _actions.guard([this, action, requestId]() -> std::optional<QString> { return _settle(action, requestId); });
    // The task captures no this; _doAction gets all it needs as arguments. The success text is
    // empty because _settle shows a toast of its own for each action.
    _actions.run(
        requestId, [action, requestId, settle] { return _doAction(action, requestId, settle); },
        {QString(), QStringLiteral("操作失败：")});
}

QCoro::Task<> NewFriendsPage::_doAction(Action action, QString requestId,
                                        std::function<std::optional<QString>()> settle)
{
    // If the service call throws, settle is not reached, so the row and the badge stay as they
    // were.
    if (action == Action::approve)
        co_await ContactsApiService::approveFriendRequest(requestId);
    else if (action == Action::reject)
        co_await ContactsApiService::rejectFriendRequest(requestId);
    else
        co_await ContactsApiService::recallFriendRequest(requestId);
    // Called before the sync below, so the row changes as soon as the service has agreed and does
    // not wait for the contacts.
    const std::optional<QString> me = settle();
    // Rejecting and recalling add no friend, so there is nothing to sync after them. The sync also
    // needs the user id that settle has read from the page.
    if (action != Action::approve || !me || me->isEmpty())
        co_return;
    // The new friend reaches the local store, and with it every contact list.
    try {
        // The approval has already succeeded here. A failing sync is therefore only logged; let
        // out of the coroutine, it would count as a failure of the action itself.
        co_await SyncService::instance().triggerContactsBootstrap(*me);
        co_await SyncService::instance().triggerSync(*me);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ NewFriendsPage sync after approval failed: ") + QString::fromUtf8(e.what()));
    }
}

QString NewFriendsPage::_settle(Action action, const QString &requestId)
{
    // Approving and rejecting answer a received request and lower the badge by one; a recall
    // concerns a request the user sent himself.
    if (action != Action::recall)
        contactBadgeProvider(_ref).decrementFriendRequests();
    if (action == Action::recall) {
        // A recalled request leaves the list altogether, while an approved or rejected one stays
        // with a new status.
        _requests.removeIf([&](const QJsonObject &r) { return json::text(r.value(QStringLiteral("id"))) == requestId; });
        ToastUtil::show(QStringLiteral("已撤回好友申请"));
    } else {
        for (QJsonObject &r : _requests) {
            // If a reload has replaced _requests and the id is no longer in it, the loop ends
            // without a change.
            if (json::text(r.value(QStringLiteral("id"))) != requestId)
                continue;
            // The local copy gets what tells the outcome: status 2 with handlerType 1 after an
            // approval, 3 with 2 after a rejection. The rebuild below can so show the new state
            // without asking the service.
            r.insert(QStringLiteral("status"), action == Action::approve ? 2 : 3);
            r.insert(QStringLiteral("handlerType"), action == Action::approve ? 1 : 2);
            break;
        }
        ToastUtil::show(action == Action::approve ? QStringLiteral("已同意好友申请") : QStringLiteral("已拒绝申请"));
    }
    _rebuild();
    return _myUserId();
}

// ---- input

void NewFriendsPage::_onRowTap(const QModelIndex &index, const QPoint &pos)
{
    // The rectangle is in viewport coordinates, like pos, so the delegate's hit areas can be
    // compared with it directly.
    const QRect r = _list->visualRect(index);
    const add_friend_rows::RequestRow row = _model->rowAt(index.row());
    const RequestSide side = _model->sideAt(index.row());
    QJsonObject request;
    // The model holds display rows; the request the actions work on is looked up by its id in
    // _requests.
    for (const QJsonObject &candidate : std::as_const(_requests)) {
        if (json::text(candidate.value(QStringLiteral("id"))) == row.requestId) {
            request = candidate;
            break;
        }
    }
    // Tested before the side, so the avatar opens the profile for requests that have already been
    // dealt with too.
    if (FriendRequestsDelegate::avatarRect(r).contains(pos)) {
        RouteBuilder::Query query{{QStringLiteral("id"), row.otherId}};
        // The request id goes along only from the received tab; from the sent tab the profile gets
        // just the other user's id.
        if (!_model->isSent())
            query.append({QStringLiteral("requestId"), row.requestId});
        PageRoute::pushOnRouter(QStringLiteral("/user_profile"), query);
        return;
    }
    // The hit areas follow from the row's rectangle alone and exist even where no button applies,
    // so the side must decide first which of them count.
    if (side == RequestSide::approveReject) {
        if (FriendRequestsDelegate::approveRect(r).contains(pos))
            _approve(request);
        else if (FriendRequestsDelegate::rejectRect(r).contains(pos))
            _reject(request);
    } else if (side == RequestSide::recall && FriendRequestsDelegate::recallRect(r).contains(pos)) {
        _recall(request);
    }
}

bool NewFriendsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            _pressPos = static_cast<QMouseEvent *>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QPoint pos = me->position().toPoint();
            // A tap is a left release close to its press. Pressed at (100, 200) and released at
            // (103, 204), the distance is 3 + 4 = 7, which is compared with kPullTapSlop; anything
            // farther is a pull or a scroll and must not set off an action.
            const bool tap = me->button() == Qt::LeftButton && _pressPos
                && (pos - *_pressPos).manhattanLength() <= ListGestureController::kPullTapSlop;
            // Forgotten after each release, so a release without a press of its own in the
            // viewport is no tap.
            _pressPos.reset();
            const QModelIndex index = _list->indexAt(pos);
            if (tap && index.isValid())
                _onRowTap(index, pos);
        }
    }
    // The events are only watched, not consumed: the base returns false and the list goes on to
    // handle them, scrolling included.
    return QWidget::eventFilter(watched, event);
}

void NewFriendsPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        _loadRequests();
        // Returning without the base call leaves the event accepted, so F5 does not travel on to
        // the parent widgets.
        return;
    }
    QWidget::keyPressEvent(event);
}
