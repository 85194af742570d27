#pragma once

#include "features/call/providers/call_pip_manager.h"

#include <QString>
#include <QWidget>

// A call made active the way the call screens make it: a screen (here a bare widget) handed
// to the call layer of the context's window, or of the navigator's window without a context.
namespace testing {

inline void startCall(const QString &targetId, const QString &mode = QStringLiteral("voice"),
                      QWidget *context = nullptr)
{
    CallPipManager::instance().showPrivateCall(new QWidget, context, true, mode, targetId);
}

inline void startGroupCall(const QString &groupId, QWidget *context = nullptr)
{
    CallPipManager::instance().showGroupCall(new QWidget, context, groupId);
}

} // namespace testing
