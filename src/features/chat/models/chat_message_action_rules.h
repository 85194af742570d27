#pragma once

#include "core/database/tables.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// What the chat screen's message actions read and write, without a widget.
namespace ChatMessageActionRules {

// The invitation card's id: "id", else "requestId", else "inviteId"; nothing when none holds a value.
[[nodiscard]] std::optional<QJsonValue> invitationId(const QJsonObject &card);

// The card's stored status fields after an answer; an absent value stays as it is.
struct InviteStatus {
    qint64 status = 0;
    std::optional<qint64> inviteeStatus;
    std::optional<qint64> adminStatus;
    bool operator==(const InviteStatus &) const = default;
};
enum class InviteAnswer { accept, refuse, withdraw };
[[nodiscard]] InviteStatus inviteStatusAfter(InviteAnswer answer, bool needAdminApprove);

// The pinned-message map the banner and the group's notifier take; every value is text.
[[nodiscard]] QJsonObject pinnedMessageMap(const MessageEntity &row, const QString &senderName);

// The name an @-mention of a member writes.
[[nodiscard]] QString mentionName(const QString &userId, const QHash<QString, GroupMemberEntity> &members);

// The profile a user lookup answers with, taken out of its "data", "user" and "friend" wrappers.
[[nodiscard]] QJsonObject narrowUserRecord(QJsonObject answer);
[[nodiscard]] QString avatarOf(const QJsonObject &record);

// One stored message as the forward selector takes it.
[[nodiscard]] QVariantMap forwardItem(const MessageEntity &row);

// "/user_profile" for a sender; source 2 marks a profile met in a group.
[[nodiscard]] QString profileLocation(const QString &userId, bool isSelf, bool fromGroup);

} // namespace ChatMessageActionRules
