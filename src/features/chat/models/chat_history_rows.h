#pragma once

#include "core/database/tables.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How the chat screen reads the service's member records into stored rows; its
// messages are read by MessageRowMapper like every other history. Pure functions.
class ChatHistoryRows final {
public:
    // A sender of a history page with senders; its map key names the member when nothing else does.
    [[nodiscard]] static GroupMemberEntity senderMember(const QString &key, const QJsonObject &sender,
                                                        const QString &me, const QString &groupId);

    // A member record of the group's member list.
    [[nodiscard]] static GroupMemberEntity syncedMember(const QJsonObject &item, const QString &me,
                                                        const QString &groupId);
};
