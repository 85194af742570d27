/*
 * Stores the latest pinned-message change before signalling it, so a handler can already read the
 * new value from the getters.
 */
#include "features/message/providers/group_top_message_notifier.h"

GroupTopMessageNotifier &GroupTopMessageNotifier::instance()
{
    static GroupTopMessageNotifier notifier;
    return notifier;
}

void GroupTopMessageNotifier::notifyTopMessageChanged(const QString &groupId, std::optional<QJsonObject> topMessage)
{
    _groupId = groupId;
    _topMessage = std::move(topMessage);
    emit topMessageChanged(groupId);
}
