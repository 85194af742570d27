/*
 * Shows group join requests and group invitations in three tabs, the third split by chips, and
 * lets the user approve, reject or withdraw them. Received requests, sent requests and pending
 * invitations are paged, each with its own PagedList; received and sent invitations are both
 * filtered from the single list _invites. Loads and finished actions change only that page state
 * and then call _updateView, which pushes all of it into the models and picks the spinner, a list
 * or the empty view. Presses, taps and wheel pulls arrive through eventFilter, which leads to act
 * or _startRefresh. Requests may outlive the page, so a coroutine checks a QPointer before it
 * touches the page again.
 */
#include "features/group/pages/group_applications_page.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/group/services/group_api_service.h"
#include "features/group/widgets/group_application_list.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_refresh_indicator.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/list_gesture_controller.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tab_page_header.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

using namespace GroupApplicationRows;

namespace {

const QColor kChipGreen(0x07, 0xC1, 0x60);

constexpr std::array<Kind, 5> kKinds = {Kind::receivedRequest, Kind::sentRequest, Kind::receivedInvite,
                                        Kind::pendingInvite, Kind::sentInvite};

// The enum value is the index into _lists, _models and the empty texts in _updateView, so the
// enumerators must run from 0 to 4 in the order of those texts. Reordering the enum would pair a
// kind with another kind's text.
int indexOf(Kind kind)
{
    return int(kind);
}

// Identifies a running action. The kind comes first because a request and an invitation may carry
// the same id: kind 1 with id 7 gives "1:7", kind 3 with id 7 gives "3:7", and the two do not
// block each other.
QString busyKey(Kind kind, const QJsonObject &record)
{
    return QString::number(int(kind)) + QLatin1Char(':') +
           QString::fromUtf8(json::encode(record.value(QLatin1String("id"))));
}

// needAdmin matters only for an accepted received invitation: the user is then not yet in the
// group and must not be told so. For the two sent kinds approve is ignored, as withdrawing is
// their one outcome.
QString doneText(Kind kind, bool approve, bool needAdmin)
{
    switch (kind) {
    case Kind::receivedRequest:
        return approve ? QStringLiteral("已同意申请") : QStringLiteral("已拒绝申请");
    case Kind::sentRequest:
        return QStringLiteral("已撤回申请");
    case Kind::receivedInvite:
        return !approve ? QStringLiteral("已拒绝邀请")
               : needAdmin ? QStringLiteral("已同意，待管理员审核")
                           : QStringLiteral("已入群成功");
    case Kind::pendingInvite:
        return approve ? QStringLiteral("审核已通过") : QStringLiteral("已拒绝申请");
    case Kind::sentInvite:
        break;
    }
    return QStringLiteral("已撤回成功");
}

// The status _markDone writes into the page's own copy of the record: 4 for something withdrawn, 2
// for approved, 3 for rejected. Rejecting a received request therefore gives 3, while a sent one
// gives 4 whatever approve says.
int doneStatus(Kind kind, bool approve)
{
    if (kind == Kind::sentRequest || kind == Kind::sentInvite)
        return 4;
    return approve ? 2 : 3;
}

// Sends the one request that fits the kind and the choice. Everything it needs is passed by value,
// so it runs to its end even when the page is closed. An exception from the service skips the
// steps below and reaches the caller.
QCoro::Task<> sendAction(Kind kind, bool approve, QJsonObject record, QString me)
{
    const QJsonValue id = record.value(QLatin1String("id"));
    switch (kind) {
    case Kind::receivedRequest:
        if (approve)
            co_await GroupApiService::approveGroupRequest(id);
        else
            co_await GroupApiService::rejectGroupRequest(id);
        break;
    case Kind::sentRequest:
        co_await GroupApiService::recallGroupRequest(id);
        break;
    case Kind::receivedInvite:
        if (approve)
            co_await GroupApiService::approveGroupInviteAsInvitee(id);
        else
            co_await GroupApiService::rejectGroupInviteAsInvitee(id);
        break;
    case Kind::pendingInvite:
        if (approve)
            co_await GroupApiService::approveGroupInviteAsAdmin(id);
        else
            co_await GroupApiService::rejectGroupInviteAsAdmin(id);
        break;
    case Kind::sentInvite:
        co_await GroupApiService::recallGroupInvite(id);
        break;
    }
    const bool needAdmin = json::parseBool(record.value(QLatin1String("needAdminApprove")), false);
    // Only an accepted invitation that needs no administrator makes the user a member now. Every
    // other outcome ends here, as does a missing user id, without which there is no store to write
    // to.
    if (kind != Kind::receivedInvite || !approve || needAdmin || me.isEmpty())
        co_return;
    // Joined: the conversation is the user's whether or not the page is still open. It shows at once;
    // the sync brings its members and messages.
    const QString groupId = json::text(record.value(QLatin1String("groupId")));
    if (!groupId.isEmpty()) {
        // The invitation is already accepted, so a failed store write is only logged. The sync
        // below still starts, and the action still counts as done.
        try {
            co_await AppDatabase::instance().upsertGroupSession(me, groupId,
                                                                json::text(record.value(QLatin1String("groupName"))),
                                                                json::text(record.value(QLatin1String("groupHeadImage"))));
        } catch (const std::exception &e) {
            qWarning().noquote() << "====== [upsertGroupSession ERROR]" << e.what() << "======";
        }
    }
    // Not awaited: the action finishes as soon as the invitation is accepted, however long the
    // sync takes.
    runDetached(SyncService::instance().triggerSync(me), QStringLiteral("GroupApplicationsPage.sync"));
}

} // namespace

// Builds the widgets first and starts the loads last. Each paged load calls _updateView before it
// waits for its reply, and that reaches into the tabs, chips, models, lists and stack, so all of
// them must exist by then.
GroupApplicationsPage::GroupApplicationsPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _nav(std::move(navigation))
{
    _column = new QWidget;
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(pageHeader(this, QStringLiteral("群申请/邀请"), _nav));

    // Bold over a short primary gradient underline that grows in.
    UnderlineTab::Look look;
    look.textHeight = 38;
    look.barWidth = 24;
    look.bodyInks = true;
    look.primaryBar = true;
    look.growMs = 200;
    _tabHeader = new TabPageHeader(look, {QString(), QString(), QString()}, _column);
    _tabHeader->row()->setContentsMargins(8, 0, 8, 0);
    _tabHeader->row()->setSpacing(0);
    for (int i = 0; i < 3; ++i)
        _tabHeader->tab(i)->setObjectName(QStringLiteral("groupApplicationsTab%1").arg(i));
    _tabHeader->setSelected(0);
    connect(_tabHeader, &TabPageHeader::tapped, this, &GroupApplicationsPage::selectTab);
    column->addWidget(_tabHeader);

    _chipRow = new QWidget(_column);
    auto *chipLayout = new QHBoxLayout(_chipRow);
    chipLayout->setContentsMargins(16, 8, 16, 4);
    chipLayout->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        auto *chip = new QPushButton(_chipRow);
        chip->setObjectName(QStringLiteral("groupApplicationsChip%1").arg(i));
        chip->setCheckable(true);
        chip->setChecked(i == 0);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(30);
        // A click toggles a checkable button by itself. selectSubTab ends in _updateView, which
        // sets the checks again, so tapping the chip already chosen leaves it checked.
        connect(chip, &QPushButton::clicked, this, [this, i] { selectSubTab(i); });
        chipLayout->addWidget(chip);
        _chips[i] = chip;
    }
    chipLayout->addStretch(1);
    column->addWidget(_chipRow);

    _pullHeader = AppRefreshIndicator::ballPulseHeader(_column);
    _pullHeader->setObjectName(QStringLiteral("groupApplicationsPull"));
    // Takes no room until a pull or a refresh gives it height.
    _pullHeader->setFixedHeight(0);
    column->addWidget(_pullHeader);

    _stack = new QStackedWidget(_column);
    _spinner = new Spinner(Spinner::stepping(), _stack);
    _stack->addWidget(_spinner);
    _empty = new GroupApplicationEmptyView(_stack);
    _empty->installEventFilter(this);
    _empty->viewport()->installEventFilter(this);
    _stack->addWidget(_empty);
    // Each view gets its own gesture controller, but all of them drive the one header above the
    // stack. They are collected so that a refresh can set its state on every one.
    const auto pullable = [this](QAbstractItemView *view) {
        // Installed after the page's own filter, so it sees a pull's release first.
        auto *gestures = new ListGestureController(view, BallPulseIndicator::kTriggerDistance, this);
        connect(gestures, &ListGestureController::pullChanged, this, &GroupApplicationsPage::_pullTo);
        connect(gestures, &ListGestureController::pullReleased, this, &GroupApplicationsPage::_startRefresh);
        _gestures.append(gestures);
    };
    pullable(_empty);
    // One delegate serves all five lists. A view does not take ownership of its delegate or its
    // model, so the page is the parent of both.
    auto *delegate = new GroupApplicationDelegate(this);
    for (const Kind kind : kKinds) {
        auto *model = new GroupApplicationModel(kind, this);
        auto *list = new QListView(_stack);
        list->setObjectName(QStringLiteral("groupApplicationsList%1").arg(indexOf(kind)));
        list->setModel(model);
        list->setItemDelegate(delegate);
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        list->viewport()->installEventFilter(this);
        // Received and sent invitations arrive whole in one reply, so only the other three kinds
        // ask for more on scrolling.
        if (kind != Kind::receivedInvite && kind != Kind::sentInvite) {
            QScrollBar *bar = list->verticalScrollBar();
            // What counts is the distance left to the end: with a maximum of 2000, a value of 1900
            // leaves 100. The signal fires again and again near the end; loadMore drops the calls
            // that come while a page is loading.
            connect(bar, &QScrollBar::valueChanged, this, [this, bar, kind](int value) {
                if (bar->maximum() - value <= kLoadMoreDistance)
                    loadMore(kind);
            });
        }
        pullable(list);
        _stack->addWidget(list);
        _lists[indexOf(kind)] = list;
        _models[indexOf(kind)] = model;
    }
    column->addWidget(_stack, 1);

    auto *body = new QWidget;
    auto *centred = new QHBoxLayout(body);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(_column, 1);
    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    _applyTheme();
    _updateView();
    // All kinds load at once, not just the visible one, because the tab titles and the middle chip
    // show counts for tabs not opened yet.
    runDetached(_loadPaged(Kind::receivedRequest, false), QStringLiteral("GroupApplicationsPage.received"));
    runDetached(_loadPaged(Kind::sentRequest, false), QStringLiteral("GroupApplicationsPage.sent"));
    runDetached(_loadInvites(), QStringLiteral("GroupApplicationsPage.invites"));
    runDetached(_loadPaged(Kind::pendingInvite, false), QStringLiteral("GroupApplicationsPage.pending"));
    // Opening the inbox is reading it: the contacts badge stops counting these.
    QMetaObject::invokeMethod(this, [this] { contactBadgeProvider(_ref).clearGroupApplications(); },
                              Qt::QueuedConnection);
}

GroupApplicationsPage::~GroupApplicationsPage() = default;

QString GroupApplicationsPage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

// Returns null for received and sent invitations, which have no pages, total or loading flag of
// their own. Callers must test for it before use.
GroupApplicationsPage::PagedList *GroupApplicationsPage::_paged(Kind kind)
{
    switch (kind) {
    case Kind::receivedRequest:
        return &_received;
    case Kind::sentRequest:
        return &_sent;
    case Kind::pendingInvite:
        return &_pending;
    default:
        return nullptr;
    }
}

const GroupApplicationsPage::PagedList *GroupApplicationsPage::_paged(Kind kind) const
{
    // The cast only reuses the switch above; the result goes back as a pointer to const, so
    // nothing is modified through it.
    return const_cast<GroupApplicationsPage *>(this)->_paged(kind);
}

bool GroupApplicationsPage::isLoading(Kind kind) const
{
    const PagedList *l = _paged(kind);
    return l && l->loading;
}

qint64 GroupApplicationsPage::total(Kind kind) const
{
    const PagedList *l = _paged(kind);
    return l ? l->total : 0;
}

int GroupApplicationsPage::pageNo(Kind kind) const
{
    const PagedList *l = _paged(kind);
    return l ? l->pageNo : 0;
}

QListView *GroupApplicationsPage::listView(Kind kind) const
{
    return _lists[indexOf(kind)];
}

GroupApplicationModel *GroupApplicationsPage::model(Kind kind) const
{
    return _models[indexOf(kind)];
}

QWidget *GroupApplicationsPage::shownContent() const
{
    return _stack->currentWidget();
}

QString GroupApplicationsPage::emptyText() const
{
    return _empty->text();
}

bool GroupApplicationsPage::chipsShown() const
{
    return _tab == 2;
}

GroupApplicationsPage::Kind GroupApplicationsPage::shownKind() const
{
    if (_tab == 0)
        return Kind::receivedRequest;
    if (_tab == 1)
        return Kind::sentRequest;
    return _subTab == 0 ? Kind::receivedInvite : _subTab == 1 ? Kind::pendingInvite : Kind::sentInvite;
}

// The first two counts are the service's totals, not the number of rows loaded so far. The third
// adds the pending total to the received invitations and leaves out the sent ones: 3 pending and 2
// received give 5.
QString GroupApplicationsPage::tabText(int tab) const
{
    switch (tab) {
    case 0:
        return QStringLiteral("收到申请(%1)").arg(_received.total);
    case 1:
        return QStringLiteral("发出申请(%1)").arg(_sent.total);
    default:
        return QStringLiteral("群邀请(%1)").arg(_pending.total + receivedInvites(_invites, _me()).size());
    }
}

QString GroupApplicationsPage::chipText(int subTab) const
{
    switch (subTab) {
    case 0:
        return QStringLiteral("我收到");
    case 1:
        return QStringLiteral("待审核(%1)").arg(_pending.total);
    default:
        return QStringLiteral("我发起");
    }
}

// Shows the tab at once, then loads it only if it holds no records, so going back and forth
// between filled tabs sends nothing. If the first load is still running, _loadPaged turns the
// second one away.
void GroupApplicationsPage::selectTab(int tab)
{
    if (tab < 0 || tab > 2)
        return;
    _tab = tab;
    _updateView();
    if (tab == 0 && _received.records.isEmpty())
        runDetached(_loadPaged(Kind::receivedRequest, true), QStringLiteral("GroupApplicationsPage.received"));
    else if (tab == 1 && _sent.records.isEmpty())
        runDetached(_loadPaged(Kind::sentRequest, true), QStringLiteral("GroupApplicationsPage.sent"));
    else if (tab == 2 && _subTab == 1 && _pending.records.isEmpty())
        runDetached(_loadPaged(Kind::pendingInvite, true), QStringLiteral("GroupApplicationsPage.pending"));
}

void GroupApplicationsPage::selectSubTab(int subTab)
{
    if (subTab < 0 || subTab > 2)
        return;
    _subTab = subTab;
    _updateView();
    if (subTab == 1 && _pending.records.isEmpty())
        runDetached(_loadPaged(Kind::pendingInvite, true), QStringLiteral("GroupApplicationsPage.pending"));
}

// Loads the page numbered list->pageNo: with reset it starts over at page 1 and replaces the
// records, otherwise it appends to them. At most one load per kind runs at a time, which keeps two
// replies from being appended out of order.
QCoro::Task<> GroupApplicationsPage::_loadPaged(Kind kind, bool reset)
{
    PagedList *list = _paged(kind);
    if (!list || list->loading)
        co_return;
    list->loading = true;
    if (reset) {
        list->pageNo = 1;
        list->records.clear();
    }
    _updateView();
    // A reloaded list starts at its top, or the old offset would ask for page 2 at once.
    if (reset)
        listView(kind)->scrollToTop();
    // list points into this page, so after the wait it may be used only once self is known to be
    // alive.
    QPointer<GroupApplicationsPage> self(this);
    const int pageNo = list->pageNo;
    std::optional<QJsonObject> reply;
    if (kind == Kind::pendingInvite)
        reply = co_await GroupApiService::fetchAdminPendingInvitesPage(pageNo);
    else
        reply = co_await GroupApiService::fetchGroupRequestsPage(
            pageNo, kind == Kind::receivedRequest ? QStringLiteral("recv") : QStringLiteral("send"));
    if (!self)
        co_return;
    // Without a reply the total stays as it was, and so do the records, apart from the clearing a
    // reset has already done.
    if (reply) {
        QJsonValue records = json::firstPresent(*reply, {"records", "data"});
        if (!json::isPresent(records))
            records = QJsonArray();
        QJsonValue total = reply->value(QLatin1String("total"));
        if (!json::isPresent(total))
            total = 0;
        // Missing records count as an empty array and a missing total as 0, but a value of the
        // wrong type discards the whole reply, so records and total change together or not at all.
        if (records.isArray() && json::isInteger(total)) {
            const QList<QJsonObject> copies = json::objectsOf(records.toArray());
            if (reset)
                list->records = copies;
            else
                list->records += copies;
            // The total is what the records are measured against: while fewer are loaded, the list
            // shows a further row and loadMore may ask again.
            list->total = total.toInteger();
        }
    }
    // Cleared for a usable and an unusable reply alike; a flag left set would make every later
    // load of this kind return at once.
    list->loading = false;
    ++_finishedLoads;
    _updateView();
}

// Replaces the whole list in one go; the received and sent rows are filtered from it again in
// _updateView.
QCoro::Task<> GroupApplicationsPage::_loadInvites()
{
    QPointer<GroupApplicationsPage> self(this);
    const QJsonArray invites = co_await GroupApiService::fetchGroupInviteRequests();
    if (!self)
        co_return;
    _invites = json::objectsOf(invites);
    ++_finishedLoads;
    _updateView();
}

// Reloads what the chosen tab shows; on the third tab that covers all its chips, whichever is
// selected. Nothing here uses the page after a wait, so the coroutine can end even if the page was
// closed meanwhile.
QCoro::Task<> GroupApplicationsPage::refresh()
{
    if (_tab == 0) {
        co_await _loadPaged(Kind::receivedRequest, true);
    } else if (_tab == 1) {
        co_await _loadPaged(Kind::sentRequest, true);
    } else {
        // Both start now; the pull ends when the slower one is in.
        QCoro::Task<> invites = _loadInvites();
        QCoro::Task<> pending = _loadPaged(Kind::pendingInvite, true);
        co_await invites;
        co_await pending;
    }
}

// Reached from a released pull and from the wheel, hence the guard against a second start. Every
// gesture controller is told, not just the visible one's, because the user may switch tabs while
// the refresh runs.
void GroupApplicationsPage::_startRefresh()
{
    if (_refreshing)
        return;
    _refreshing = true;
    for (ListGestureController *gestures : std::as_const(_gestures))
        gestures->setRefreshing(true);
    _pullHeader->setFixedHeight(BallPulseIndicator::kTriggerDistance);
    _pullHeader->setState(BallPulseIndicator::State::loading);
    QPointer<GroupApplicationsPage> self(this);
    // The pointer is a parameter and not a capture: a coroutine copies its parameters into its own
    // frame, while captures live in the lambda object, which is destroyed at the end of this
    // statement.
    runDetached([](QPointer<GroupApplicationsPage> self) -> QCoro::Task<> {
        co_await self->refresh();
        if (!self)
            co_return;
        self->_refreshing = false;
        for (ListGestureController *gestures : std::as_const(self->_gestures))
            gestures->setRefreshing(false);
        self->_pullHeader->setState(BallPulseIndicator::State::inactive);
        self->_pullHeader->setPullDistance(0);
        self->_pullHeader->setFixedHeight(0);
    }(self), QStringLiteral("GroupApplicationsPage.refresh"));
}

// The header grows with the finger. During a refresh it ignores pulls, so it keeps the fixed
// height _startRefresh gave it.
void GroupApplicationsPage::_pullTo(int distance)
{
    if (_refreshing)
        return;
    _pullHeader->setPullDistance(distance);
    _pullHeader->setFixedHeight(distance);
}

// Asks for the next page when the list is idle and incomplete: with 20 of 45 records loaded it
// requests the following page, with 45 of 45 nothing. The number is raised first because
// _loadPaged reads it from the list.
void GroupApplicationsPage::loadMore(Kind kind)
{
    PagedList *list = _paged(kind);
    if (!list || list->loading || list->records.size() >= list->total)
        return;
    ++list->pageNo;
    runDetached(_loadPaged(kind, false), QStringLiteral("GroupApplicationsPage.more"));
}

// Checks the tap against what the row offers, finds its record and starts the request. A row out
// of range, an action the kind does not have or a record that has vanished ends it silently.
void GroupApplicationsPage::act(Kind kind, int row, Action action)
{
    GroupApplicationModel *m = model(kind);
    if (row < 0 || row >= m->recordCount() || !actionsOf(kind).contains(action))
        return;
    // The model keeps what a row shows; the record to act on is the page's own.
    const QString rowKey = m->rowAt(row).key;
    const PagedList *paged = _paged(kind);
    const QList<QJsonObject> &source = paged ? paged->records : _invites;
    // Matched by key and not by row number, since the invitation models show filtered parts of
    // _invites: the first sent row may be the fourth entry there.
    const auto found = std::find_if(source.cbegin(), source.cend(),
                                    [&rowKey](const QJsonObject &r) { return recordKey(r) == rowKey; });
    if (found == source.cend())
        return;
    // A copy, because a reload may replace the list while the request runs.
    const QJsonObject record = *found;
    // A status that has a label is already settled, so it cannot be acted on a second time.
    if (!statusLabel(statusOf(record)).isEmpty())
        return;
    const QJsonValue id = record.value(QLatin1String("id"));
    const bool approve = action == Action::approve;
    const bool needAdmin = json::parseBool(record.value(QLatin1String("needAdminApprove")), false);
    _actions.run(
        busyKey(kind, record), [kind, approve, record, me = _me()] { return sendAction(kind, approve, record, me); },
        // An accepted invitation adds the group's conversation, page or not: that is said either way.
        {doneText(kind, approve, needAdmin), QStringLiteral("操作失败: "), kind == Kind::receivedInvite && approve},
        [this, kind, id, approve] {
            // The record is found again by id, not by row, as the rows may have moved since the
            // tap.
            _markDone(kind, id, doneStatus(kind, approve));
            ++_finishedActions;
        },
        [this] {
            // The record was not changed, so the redraw puts the row back from the same data.
            ++_finishedActions;
            _updateView();
        });
}

// Changes the loaded copy in place, so the row shows its outcome without a reload and keeps its
// position. The totals in the titles stay as they are until the next load. If a reload has dropped
// the record, only the redraw happens.
void GroupApplicationsPage::_markDone(Kind kind, const QJsonValue &id, int status)
{
    QList<QJsonObject> &records = kind == Kind::receivedInvite || kind == Kind::sentInvite ? _invites
                                  : kind == Kind::receivedRequest                       ? _received.records
                                  : kind == Kind::sentRequest                           ? _sent.records
                                                                                        : _pending.records;
    for (QJsonObject &r : records)
        if (r.value(QLatin1String("id")) == id) {
            r.insert(QStringLiteral("status"), status);
            break;
        }
    _updateView();
}

// Derives everything visible from the page's state, so any change is followed by this one call and
// no caller needs to know which widgets it affects.
void GroupApplicationsPage::_updateView()
{
    _tabHeader->setSelected(_tab);
    for (int i = 0; i < 3; ++i) {
        _tabHeader->setTitle(i, tabText(i));
        _chips[i]->setText(chipText(i));
        _chips[i]->setChecked(i == _subTab);
    }
    _chipRow->setVisible(_tab == 2);

    const QString me = _me();
    for (const Kind kind : {Kind::receivedRequest, Kind::sentRequest, Kind::pendingInvite}) {
        const PagedList *l = _paged(kind);
        // The flag asks for the further row at the end while records are missing: 20 of 45 shows
        // it, 45 of 45 does not.
        model(kind)->setRecords(l->records, l->records.size() < l->total);
    }
    model(Kind::receivedInvite)->setRecords(receivedInvites(_invites, me), false);
    model(Kind::sentInvite)->setRecords(sentInvites(_invites, me), false);

    const Kind kind = shownKind();
    const PagedList *paged = _paged(kind);
    // The spinner is for a load with nothing to show yet; fetching a further page keeps the list
    // and its scroll position on screen.
    if (paged && paged->loading && paged->records.isEmpty()) {
        _stack->setCurrentWidget(_spinner);
        return;
    }
    if (model(kind)->recordCount() > 0) {
        _stack->setCurrentWidget(listView(kind));
        return;
    }
    static const char *const empties[] = {"您还未收到群申请", "您还未发起群申请", "暂无收到的邀请", "暂无待审核的邀请",
                                          "暂无发起的邀请"};
    _empty->setText(QString::fromUtf8(empties[indexOf(kind)]));
    _stack->setCurrentWidget(_empty);
}

// The colours are written into the style sheets as fixed values, so this must run again whenever
// the palette changes.
void GroupApplicationsPage::_applyTheme()
{
    const QString subtle = isDarkMode(this) ? QStringLiteral("#2A2B36") : QStringLiteral("#F2F3F5");
    const QString text = themeOf(this).ext.subTextColor.name();
    for (QAbstractButton *chip : _chips)
        chip->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 15px; padding: 0 14px; "
                                           "background: %1; color: %2; }"
                                           "QPushButton:checked { background: %3; color: white; }")
                                .arg(subtle, text, kChipGreen.name()));
}

void GroupApplicationsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Margins rather than a maximum width: a box layout leaves a capped widget at its left.
    const int spare = ResponsiveUtil::isDesktop(this) ? qMax(0, width() - kMaxDesktopWidth) : 0;
    // The right margin takes what the left one leaves, so an odd width is not lost: a spare of 101
    // gives 50 and 51. Off the desktop layout both are 0.
    if (QLayout *centred = _column->parentWidget()->layout())
        centred->setContentsMargins(spare / 2, 0, spare - spare / 2, 0);
}

void GroupApplicationsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _column)
        _applyTheme();
}

// Serves the viewports of all lists and both parts of the empty view. Presses and releases are
// only observed and passed on, so the views still get them.
bool GroupApplicationsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        _pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
    // A tap on a button acts; the press position, not the cursor, says which one. A press that travelled
    // (a pull, also one the running reload ignores) is no tap.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Taking the press clears it, so one press yields at most one tap, and a release without a
        // recorded press does nothing.
        const std::optional<QPoint> pressAt = std::exchange(_pressAt, std::nullopt);
        for (const Kind kind : kKinds) {
            QListView *list = listView(kind);
            if (watched != list->viewport() || mouse->button() != Qt::LeftButton)
                continue;
            const QPoint at = mouse->position().toPoint();
            // The distance is the sum of both axes: a move of 3 across and 4 down counts as 7.
            // Beyond the limit the gesture was a drag.
            if (!pressAt || (at - *pressAt).manhattanLength() > ListGestureController::kPullTapSlop)
                break;
            const QModelIndex index = list->indexAt(at);
            // The further row at the end stands for no record, so it has nothing to act on.
            if (!index.isValid() || model(kind)->isMoreRow(index.row()))
                break;
            if (const auto action = GroupApplicationDelegate::actionAt(kind, list->visualRect(index), at))
                act(kind, index.row(), *action);
            break;
        }
    }
    // A pull past the top with the wheel or touchpad reloads the shown tab.
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QListView *list = listView(shownKind());
        const QScrollBar *bar = list->verticalScrollBar();
        // The empty view is always at its top; a list only while its bar stands at the minimum, so
        // ordinary scrolling up through the rows does not count as a pull.
        const bool atTop = watched == _empty || watched == _empty->viewport()
                           || (watched == list->viewport() && bar->value() == bar->minimum());
        const int dy = wheel->angleDelta().y();
        if (atTop && dy > 0) {
            // Upward turns add up across events until they reach the trigger distance. A usual
            // wheel notch reports 120 and so adds 30. Turning down, or a wheel event away from the
            // top, starts the sum again from 0.
            _wheelPull += dy / 4;
            if (_wheelPull >= BallPulseIndicator::kTriggerDistance) {
                // Reset before the refresh starts, so turning on has to cover the whole distance
                // again.
                _wheelPull = 0;
                _startRefresh();
            }
        } else {
            _wheelPull = 0;
        }
        // The empty state has nothing to scroll; kept here, the wheel does not reach it a second time.
        if (watched == _empty->viewport())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
