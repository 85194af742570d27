#include "app/my_app.h"

#include "app/app_lifecycle_manager.h"
#include "app/main_window.h"
#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/network/http_transport.h"
#include "features/auth/providers/current_user_notifier.h"

MyApp::MyApp(ProviderContainer &container, MainWindow &window, QObject *parent)
    : QObject(parent)
    , _container(container)
    , _window(&window)
{
}

void MyApp::start()
{
    QPointer<MyApp> self(this);
    runDetached(
        [](QPointer<MyApp> self) -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await self->_initApp();
            // The ready flag is set whatever the initialisation met, while the window is still there.
            if (!self || !self->_window)
                co_return;
            self->_ready = true;
            self->_build();
            emit self->ready();
        }(self),
        QStringLiteral("MyApp.start"));
}

QCoro::Task<> MyApp::_initApp()
{
    try {
        HttpTransport::init();
        AppLifecycleManager::instance().init();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== MyApp initialization error: %1 ======").arg(QString::fromUtf8(e.what())));
    }
    co_return;
}

void MyApp::_build()
{
    // Creating the session notifier restores the stored session.
    (void)currentUserProvider(_container);
}
