/*
 * Builds the page for creating or joining a meeting and runs both flows as detached coroutines.
 * Each flow first passes the shared busy checks, then awaits its requests under a cover that dims
 * the page, and finally takes a join URL from the reply. That URL goes to a separate meeting
 * window, or to the system browser when no window can be made. The page can be destroyed during an
 * await, so the coroutines hold a guarded pointer and test it before touching members again.
 */
#include "features/call/pages/orvane_meeting_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/network/api_client.h"
#include "core/theme/app_icon.h"
#include "features/call/models/meeting_home_rules.h"
#include "features/call/models/meeting_host_rules.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/call/services/meeting_api_service.h"
#include "shared/dialogs/modal_util.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/multi_window_launcher.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

// Judges by the widget's own palette, not by a global theme setting. Lightness runs from 0 to 255,
// so a window colour of #202020 (32) counts as dark and #F0F0F0 (240) as light.
bool isDark(const QWidget *w)
{
    return w->palette().color(QPalette::Window).lightness() < 128;
}

// One of the page's cards: a rounded panel with an icon over its caption; a tap runs onTap.
class MeetingCard final : public QWidget {
public:
    // An invalid fill, QColor(), means theme colours chosen at paint time; an empty onTap makes a
    // card that cannot be tapped.
    MeetingCard(QString icon, QString caption, QColor fill, int height, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _icon(std::move(icon))
        , _caption(std::move(caption))
        , _fill(fill)
        , _onTap(std::move(onTap))
    {
        setFixedHeight(height);
        // Tests the member, because the onTap parameter has already been moved from.
        setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDark(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        // A given fill stays the same in light and dark themes, which is why its ink is a fixed
        // blue instead of following the theme.
        p.fillPath(path, _fill.isValid() ? _fill : (dark ? QColor(0x26, 0x29, 0x33) : QColor(0xF2, 0xF4, 0xF8)));
        const QColor ink = _fill.isValid() ? QColor(0x1E, 0x60, 0xC8) : (dark ? QColor(Qt::white) : QColor(0x22, 0x22, 0x22));
        // The 28 below is a 6 px gap plus the 22 px caption line, so icon and caption are centred
        // as one block. At height 150 the icon is 48, top is (150 - 48 - 28) / 2 = 37 and the
        // caption starts at 91; at height 96 top is 10 and the caption starts at 64.
        const int iconSize = std::min(48, height() / 2);
        const bool withCaption = !_caption.isEmpty();
        const int top = withCaption ? (height() - iconSize - 28) / 2 : (height() - iconSize) / 2;
        AppIcon::paint(p, _icon, QRectF((width() - iconSize) / 2.0, top, iconSize, iconSize), ink);
        if (withCaption) {
            QFont f = font();
            f.setPixelSize(16);
            f.setBold(true);
            p.setFont(f);
            p.setPen(ink);
            p.drawText(QRect(0, top + iconSize + 6, width(), 22), Qt::AlignHCenter | Qt::AlignTop, _caption);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the rect test lets the user cancel a tap by dragging off the card.
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    QString _icon;
    QString _caption;
    QColor _fill;
    std::function<void()> _onTap;
};

} // namespace

OrvaneMeetingPage::OrvaneMeetingPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _nav(std::move(navigation))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("Orvane会议"), _nav));

    auto *scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *cards = new QWidget;
    cards->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(cards);
    rows->setContentsMargins(16, 12, 16, 24);
    rows->setSpacing(16);

    // The card callbacks capture this guarded pointer, which turns null when the page is
    // destroyed, so a late call does nothing.
    QPointer<OrvaneMeetingPage> self(this);
    // The service's pictures are not bundled: the cards draw their own.
    _banner = new MeetingCard(QStringLiteral("card_membership"), QStringLiteral("会议会员"), QColor(0xE3, 0xF0, 0xFF), 96,
                              [self] {
                                  if (self)
                                      self->_openMembership();
                              },
                              cards);
    _banner->setObjectName(QStringLiteral("meetingMemberBanner"));
    rows->addWidget(_banner);
    _createCard = new MeetingCard(QStringLiteral("video_call"), QStringLiteral("创建会议"), QColor(), 150,
                                  [self] {
                                      if (self)
                                          self->handleCreateMeeting();
                                  },
                                  cards);
    _createCard->setObjectName(QStringLiteral("meetingCreateCard"));
    rows->addWidget(_createCard);

    auto *joinCard = new QWidget(cards);
    joinCard->setObjectName(QStringLiteral("meetingJoinCard"));
    auto *join = new QVBoxLayout(joinCard);
    join->setContentsMargins(0, 0, 0, 0);
    join->setSpacing(12);
    // The empty callback makes this card a plain heading; joining goes through the field and
    // button below it.
    join->addWidget(new MeetingCard(QStringLiteral("login"), QStringLiteral("加入会议"), QColor(), 120, {}, joinCard));
    auto *roomRow = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("会议号"), joinCard);
    label->setMinimumWidth(56);
    _room = new QLineEdit(joinCard);
    _room->setObjectName(QStringLiteral("meetingRoomField"));
    _room->setPlaceholderText(QStringLiteral("请输入会议号"));
    // A hint for on-screen keyboards, not a validator: letters from a hardware keyboard still
    // reach joinMeeting.
    _room->setInputMethodHints(Qt::ImhDigitsOnly);
    _room->setFixedHeight(44);
    connect(_room, &QLineEdit::returnPressed, this, &OrvaneMeetingPage::joinMeeting);
    roomRow->addWidget(label);
    roomRow->addWidget(_room, 1);
    join->addLayout(roomRow);
    _join = new QPushButton(QStringLiteral("立即加入"), joinCard);
    _join->setObjectName(QStringLiteral("meetingJoinButton"));
    _join->setFixedHeight(46);
    _join->setCursor(Qt::PointingHandCursor);
    _join->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; border: none; border-radius: 23px;"
                                        " font-size: 16px; font-weight: bold; }"));
    connect(_join, &QPushButton::clicked, this, &OrvaneMeetingPage::joinMeeting);
    join->addWidget(_join);
    rows->addWidget(joinCard);
    rows->addStretch(1);
    scroll->setWidget(cards);
    column->addWidget(scroll, 1);

    AppScaffold::Options options;
    options.showTopBackground = true;
    options.topBackgroundHeightFactor = 0.22;
    auto *scaffold = new AppScaffold(body, nullptr, options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    // The cover is a direct child of the page and in no layout, so it can lie over everything;
    // resizeEvent has to size it. The object name in its style keeps the tint from also applying
    // to the spinner inside.
    _busyCover = new QWidget(this);
    _busyCover->setObjectName(QStringLiteral("meetingBusyCover"));
    _busyCover->setAttribute(Qt::WA_StyledBackground);
    _busyCover->setStyleSheet(QStringLiteral("QWidget#meetingBusyCover { background: rgba(0, 0, 0, 89); }"));
    auto *coverLayout = new QVBoxLayout(_busyCover);
    coverLayout->addWidget(new Spinner(Spinner::Look{}, _busyCover), 0, Qt::AlignCenter);
    _busyCover->hide();

    // The banner sells membership, which the review build does not.
    _ref.isLaunchProvider.observe(this, [this](int flag) { _banner->setVisible(flag == 0); });
}

OrvaneMeetingPage::~OrvaneMeetingPage() = default;

void OrvaneMeetingPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _busyCover->setGeometry(rect());
}

void OrvaneMeetingPage::_setBusy(bool busy)
{
    _busy = busy;
    _busyCover->setVisible(busy);
    // Raised on each show, so that a sibling stacked above it since then cannot stay uncovered.
    if (busy)
        _busyCover->raise();
}

bool OrvaneMeetingPage::_passesBusyChecks()
{
    // The cover stops clicks but not keys: Enter in the room field still gets here during a
    // request, and this test drops it without a message.
    if (_busy)
        return false;
    if (CallPipManager::instance().hasOverlay()) {
        ToastUtil::show(QStringLiteral("正在通话中，请结束通话后再操作"));
        return false;
    }
    MeetingPipManager &meetings = MeetingPipManager::instance();
    if (meetings.hasOverlay()) {
        if (meetings.isMinimized())
            meetings.maximize(this);
        else
            ToastUtil::show(QStringLiteral("您已在会议中"));
        // Also false after a minimised meeting was restored: that tap is spent on bringing it
        // back, and no second meeting is started.
        return false;
    }
    return true;
}

void OrvaneMeetingPage::handleCreateMeeting()
{
    if (!_passesBusyChecks())
        return;
    runDetached(_create(), QStringLiteral("meeting.create"));
}

// The task handed in has already started, since QCoro tasks run eagerly; the cover goes up in the
// same turn of the event loop, before the reply is awaited.
QCoro::Task<std::optional<QJsonValue>> OrvaneMeetingPage::_busyRequest(QCoro::Task<QJsonValue> request, QString noData)
{
    QPointer<OrvaneMeetingPage> self(this);
    _setBusy(true);
    std::optional<QJsonValue> data;
    try {
        data = co_await std::move(request);
    } catch (const std::exception &) {
        // The HTTP layer has told the user.
    }
    // The page may have been destroyed during the await; _setBusy would then write to freed
    // members, so this test must come first.
    if (!self)
        co_return std::nullopt;
    // Lifted before returning, so a dialog the caller opens next is not under the cover. It also
    // means _busy is false while that dialog is up.
    _setBusy(false);
    if (data && ApiClient::hasNoData(*data)) {
        ToastUtil::show(noData);
        // Gives a reply without data the same empty result as a failed request, so callers need a
        // single test.
        data.reset();
    }
    co_return data;
}

// Two requests with a dialog between them: the profile gives the allowed size, the user confirms,
// then the meeting is created. The busy state covers each request, not the whole flow.
QCoro::Task<> OrvaneMeetingPage::_create()
{
    QPointer<OrvaneMeetingPage> self(this);
    const QString noProfile = QStringLiteral("获取用户信息失败，请重试");
    const std::optional<QJsonValue> data = co_await _busyRequest(MeetingApiService::userSelf(), noProfile);
    if (!self || !data)
        co_return;
    const std::optional<qint64> maximum = meeting_home::maximumOf(*data);
    // A missing maximum is treated like one below 1: with 0 the user is offered the upgrade, with
    // 1 the flow goes on to the confirmation.
    if (!maximum || *maximum < 1) {
        const QString upgradeTitle = QStringLiteral("开通会议");
        const QString upgradeText = QString::fromUtf16(meeting_home::kUpgradeText);
        const QString go = QStringLiteral("去开通");
        const QString cancel = QStringLiteral("取消");
        const std::optional<bool> upgrade = co_await ModalUtil::showConfirmDialog(this, upgradeTitle, upgradeText, go, cancel);
        // An empty answer counts as a refusal, so membership opens on an explicit yes.
        if (self && upgrade.value_or(false))
            _openMembership();
        co_return;
    }
    const QString title = QStringLiteral("创建会议");
    const QString text = meeting_home::confirmText(*maximum);
    const QString confirm = QStringLiteral("确认创建");
    const QString cancel = QStringLiteral("取消");
    // Only the buttons answer: a tap beside the dialog could not have meant to create.
    const std::optional<bool> create = co_await ModalUtil::showConfirmDialog(this, title, text, confirm, cancel, false, false);
    if (!self || !create.value_or(false))
        co_return;
    // The dialog was up: someone may have started something meanwhile.
    if (_busy)
        co_return;
    const QString noMeeting = QStringLiteral("创建会议失败，服务器未返回有效数据");
    // Sends the same number that was given to confirmText; the profile is not fetched again after
    // the dialog.
    const std::optional<QJsonValue> reply = co_await _busyRequest(MeetingApiService::createMeeting(*maximum), noMeeting);
    if (self && reply)
        _openFromReply(reply->toObject(), meeting_home::roomIdOf(reply->toObject()));
}

// Both flows end here. They differ in the room: creating reads it from the reply, joining passes
// on what was typed.
void OrvaneMeetingPage::_openFromReply(const QJsonObject &reply, const QString &room)
{
    const QString url = meeting_home::joinUrlOf(reply);
    if (url.isEmpty()) {
        ToastUtil::show(QStringLiteral("未能获取到会议入会链接"));
        return;
    }
    _openMeetingWindow(url, room);
}

void OrvaneMeetingPage::joinMeeting()
{
    // Trimming removes outer spaces only: " 123 456 " becomes "123 456". The empty test comes
    // before the busy checks, so an empty field gets its own message even during a call.
    const QString room = _room->text().trimmed();
    if (room.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入会议号"));
        return;
    }
    if (!_passesBusyChecks())
        return;
    runDetached(_joinRoom(room), QStringLiteral("meeting.join"));
}

// The room is taken by value because joinMeeting returns, and its local string dies, while this
// coroutine is still waiting for the reply.
QCoro::Task<> OrvaneMeetingPage::_joinRoom(QString room)
{
    QPointer<OrvaneMeetingPage> self(this);
    // A room number the join reply names is not read: the one typed is the one joined.
    const QString noMeeting = QStringLiteral("加入会议失败，服务器未返回有效数据");
    const std::optional<QJsonValue> reply = co_await _busyRequest(MeetingApiService::joinMeeting(room), noMeeting);
    if (self && reply)
        _openFromReply(reply->toObject(), room);
}

void OrvaneMeetingPage::_openMeetingWindow(const QString &url, const QString &room)
{
    if (MultiWindowLauncher::instance().createWindow(meeting_host::windowArgumentsText(url, room)))
        return;
    // The join URL may carry a token: it is never written down.
    debugPrint(QStringLiteral("[OrvaneMeetingPage] the meeting window could not be opened"));
    // The browser gets the URL alone; the room number goes just to the meeting window's arguments.
    _openUrlInSystemBrowser(url);
}

void OrvaneMeetingPage::_openUrlInSystemBrowser(const QString &url)
{
    // The test below short-circuits: a URL that isLoadableJoinUrl rejects never reaches openUrl,
    // and both a rejected URL and a failed opening end in the same message.
    const QUrl target(url);
    // Only a web page goes to the browser; the platform's opener runs no shell.
    if (!meeting_host::isLoadableJoinUrl(target) || !QDesktopServices::openUrl(target))
        ToastUtil::show(QStringLiteral("无法打开系统浏览器，请手动复制链接"));
}

// Reached from the banner and from the upgrade dialog. It skips _passesBusyChecks, so an ongoing
// call or meeting does not keep the user from the membership page.
void OrvaneMeetingPage::_openMembership()
{
    runDetached(ResponsiveUtil::push(this, QStringLiteral("/orvane_meeting_member")), QStringLiteral("meeting.member"));
}
