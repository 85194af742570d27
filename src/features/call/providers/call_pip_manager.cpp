#include "features/call/providers/call_pip_manager.h"

#include "core/common/debug_print.h"
#include "core/network/api_client.h"

CallPipManager &CallPipManager::instance()
{
    static CallPipManager manager;
    return manager;
}

void CallPipManager::show(ActiveCall call)
{
    if (_active)
        return;
    _active = std::move(call);
    emit changed();
}

void CallPipManager::close()
{
    if (!_active)
        return;
    _active.reset();
    emit changed();
}

QCoro::Task<> CallPipManager::hangup()
{
    if (!_active)
        co_return;
    const ActiveCall call = *_active;
    QueryParams query;
    QString path;
    if (call.isGroupCall) {
        path = QStringLiteral("/webrtc/group/quit");
        query.append({QStringLiteral("groupId"), call.targetId});
    } else if (!call.targetId.isEmpty()) {
        path = QStringLiteral("/webrtc/private/handup");
        query.append({QStringLiteral("uid"), call.targetId});
    }
    if (!path.isEmpty()) {
        try {
            co_await ApiClient::instance().post(path, std::nullopt, query);
        } catch (const std::exception &) {
            // Leaving locally matters more than the service's answer.
            debugPrint(QStringLiteral("====== [CallPipManager] hangup request failed ======"));
        }
    }
    close();
}
