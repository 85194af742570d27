/*
 * Sets up the top-level window and delays its closing until an asynchronous clean-up has finished.
 * The first close request is refused and starts the clean-up; when that ends, the window closes
 * itself and the second request passes. The exit state tells these requests apart.
 */
#include "app/main_window.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "shared/navigation/back_gesture.h"

#include <QCloseEvent>
#include <QPointer>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

void centerOnCursorScreen(QWidget &window)
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out space taken by task bars. On an area of 1920 by 1040 at the
    // origin, a 1000 by 700 window lands at 460, 170; on one 800 wide the left edge would be -100
    // and is held at 0.
    const QRect area = screen->availableGeometry();
    QRect frame(QPoint(), window.size());
    frame.moveCenter(area.center());
    // A window larger than the screen keeps its title bar reachable.
    window.move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
}

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
    , _pages(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("Orvane"));
    setMinimumSize(800, 600);
    resize(1000, 700);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);
    _pages->addWidget(new QWidget(_pages));

    centerOnCursorScreen(*this);
    ToastUtil::navigatorKey().attach(this);
    new BackGesture(*this);
}

MainWindow::~MainWindow()
{
    // Detaches only if this window is still the registered one, so a window attached later keeps
    // its place.
    if (ToastUtil::navigatorKey().currentContext() == this)
        ToastUtil::navigatorKey().detach();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (_exitState == ExitState::Done || !_exitCleanup) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (_exitState == ExitState::CleaningUp)
        return;
    _exitState = ExitState::CleaningUp;
    QPointer<MainWindow> self(this);
    // Pointer and clean-up are passed by value, so the coroutine can finish even if the window is
    // destroyed meanwhile.
    runDetached(
        [](QPointer<MainWindow> self, ExitCleanup cleanup) -> QCoro::Task<> {
            try {
                co_await cleanup();
            } catch (...) {
                // The exit always goes ahead.
            }
            if (!self)
                co_return;
            self->_exitState = ExitState::Done;
            // A clean-up with nothing to wait for ends inside this close event, where
            // a second close() is ignored as already under way: close on the next turn.
            QMetaObject::invokeMethod(
                self, [self]() {
                    if (self)
                        self->close();
                },
                Qt::QueuedConnection);
        }(self, _exitCleanup),
        QStringLiteral("MainWindow.exitCleanup"));
}
