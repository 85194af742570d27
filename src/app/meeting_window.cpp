/*
 * Gives the meeting a window of its own whose close is held back until the screen share has
 * stopped. The arguments are parsed first, then the process and the application are set up, and
 * create() fills the window with the web host or a label standing in for it. A first close request
 * is refused and starts stopShareThenClose; when that finishes it sets _stopped and queues a
 * second close, which is accepted.
 */
#include "app/meeting_window.h"

#include "app/main_window.h"
#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/call/models/meeting_host_rules.h"
#include "features/call/services/meeting_helper_peer_service.h"
#include "features/call/widgets/meeting_host_module.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPalette>
#include <QPointer>

namespace {

// The window can be destroyed while the stop is awaited, and done captures it as a bare pointer,
// so done may run only after the QPointer has been checked.
QCoro::Task<> stopShareThenClose(QPointer<MeetingWindow> window, std::function<void()> done)
{
    co_await MeetingHelperPeerService::instance().stopScreenShare();
    if (window)
        done();
}

} // namespace

MeetingWindow::MeetingWindow(QWidget *parent)
    : QWidget(parent)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(meeting_host::kDarkBackground));
    setPalette(palette);
    setAutoFillBackground(true);
}

// No layout manages the host: it is sized here once and again on each resize. Null is allowed and
// leaves the window bare.
void MeetingWindow::setHost(QWidget *host)
{
    _host = host;
    if (_host)
        _host->setGeometry(rect());
}

void MeetingWindow::resizeEvent(QResizeEvent *)
{
    if (_host)
        _host->setGeometry(rect());
}

void MeetingWindow::closeEvent(QCloseEvent *event)
{
    if (_stopped) {
        event->accept();
        return;
    }
    event->ignore();
    _stopThenClose();
}

void MeetingWindow::_stopThenClose()
{
    // Further close requests during the stop are refused without starting another one.
    if (_stopping)
        return;
    _stopping = true;
    runDetached(stopShareThenClose(this,
                                   [this]() {
                                       _stopped = true;
                                       // Not from inside the close being refused: that one would swallow it.
                                       QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
                                   }),
                QStringLiteral("meeting.close"));
}

std::optional<QJsonObject> MeetingWindowApp::parseArguments(const QByteArray &text)
{
    // Malformed text gives a null document, so this one test turns away both broken JSON and a
    // top-level array.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString MeetingWindowApp::titleFor(const QJsonObject &arguments)
{
    return QStringLiteral("Orvane会议 - 会议号: ") + json::text(arguments.value(QLatin1String("roomId")));
}

void MeetingWindowApp::prepareProcess()
{
    meeting_host_module::registerScheme();
}

void MeetingWindowApp::setUpApplication(QApplication &app)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvane会议"));
    AppThemes::apply(app, AppThemes::darkTheme());
}

std::unique_ptr<MeetingWindow> MeetingWindowApp::create(const QJsonObject &arguments)
{
    auto window = std::make_unique<MeetingWindow>();
    window->setWindowTitle(titleFor(arguments));
    window->resize(1200, 800);
    window->setMinimumSize(800, 600);
    centerOnCursorScreen(*window);
    ToastUtil::navigatorKey().attach(window.get());
    const QString url = json::text(arguments.value(QLatin1String("url")));
    QWidget *host = meeting_host_module::create(url, true, window.get());
    if (!host) {
        // The label becomes the host, so it follows the window's size like the real one.
        auto *missing = new QLabel(QStringLiteral("无法加载会议组件"), window.get());
        missing->setAlignment(Qt::AlignCenter);
        missing->setStyleSheet(QStringLiteral("color: white;"));
        host = missing;
    }
    window->setHost(host);
    return window;
}
