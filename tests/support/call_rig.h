#pragma once

#include "features/auth/providers/current_user_notifier.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/services/call_engine.h"
#include "shared/widgets/overlay_layer.h"
#include "support/call_signals.h"
#include "support/fake_webrtc_engine.h"
#include "support/manual_clock.h"
#include "support/session_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>

namespace testing {

// One call test's world: the clock by hand, a session signed in as `me` on the fake service,
// which answers every call request, and the fake engine in place of the real one. Going, it
// empties the call layer and lets what the call left running end first.
struct CallRig {
    explicit CallRig(const QString &me)
    {
        OverlayLayer::setAnimationsEnabled(false);
        f.rest.window.resize(1000, 760);
        CurrentUserNotifier::setActiveUserId(me);
        CallEngine::installInstance(&engine);
        answerCallRequests(f.rest.service);
    }
    ~CallRig()
    {
        CallPipManager::instance().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.settle();
        CallEngine::installInstance(nullptr);
    }
    CallRig(const CallRig &) = delete;
    CallRig &operator=(const CallRig &) = delete;

    ManualClock clock;
    FakeWebRtcEngine engine;
    SessionFixture f;
};

} // namespace testing
