#pragma once

#include "core/database/tables.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How the chat screen reads the service's history items and member records
// into stored rows. Pure functions; the controller filters and saves.
class ChatHistoryRows final {
public:
    // The id an item is stored and checked under. An item without one gets an id
    // from its sender, type, content and time, so reloading it never adds a copy.
    [[nodiscard]] static QString itemId(const QJsonObject &item, const QString &sessionId);

    // The item's time as rows take it (now when it names none).
    [[nodiscard]] static qint64 itemTime(const QJsonObject &item);

    // A text message whose content is only white space.
    [[nodiscard]] static bool isBlankText(const QJsonObject &item);

    // A missed message fetched by sequence number: it keeps that number.
    [[nodiscard]] static MessageEntity gapRepairRow(const QJsonObject &item, const QString &me,
                                                    const QString &sessionId);

    // A message of a history page: no sequence number, the service's status and extra JSON.
    [[nodiscard]] static MessageEntity historyRow(const QJsonObject &item, const QString &me,
                                                  const QString &sessionId);

    // A sender of a history page with senders; its map key names the member when nothing else does.
    [[nodiscard]] static GroupMemberEntity senderMember(const QString &key, const QJsonObject &sender,
                                                        const QString &me, const QString &groupId);

    // A member record of the group's member list.
    [[nodiscard]] static GroupMemberEntity syncedMember(const QJsonObject &item, const QString &me,
                                                        const QString &groupId);
};
