#pragma once

#include "core/database/conversation_store.h"
#include "core/database/tables.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the private chat settings page shows, from the peer's own friend row,
// his conversation row, the friend groups and the service's record; the
// first non-empty source wins. Widget-free.
namespace ChatSettingsRules {

struct Sources {
    std::optional<FriendEntity> friendRow;
    std::optional<SessionWithDetail> session;
    QList<FriendGroupEntity> groups;
    std::optional<QJsonObject> record;
};

inline const QString kUnknownUser = QStringLiteral("未知用户");
inline const QString kDefaultGroup = QStringLiteral("默认分组");

// "p2p_" and the two ids, smaller first, when both are positive integers; else my id, then the peer's.
[[nodiscard]] QString p2pSessionId(const QString &me, const QString &peer);

[[nodiscard]] QString displayName(const Sources &s);
[[nodiscard]] QString avatar(const Sources &s);
[[nodiscard]] QString shownNumber(const Sources &s, const QString &peerId);
[[nodiscard]] bool isLiang(const Sources &s);
[[nodiscard]] int vipLevel(const Sources &s);
// The reserved id only: names are chosen by users.
[[nodiscard]] bool isOfficial(const QString &peerId);

// A value set on the page wins; then the conversation, then the friend row.
[[nodiscard]] bool topSwitch(std::optional<bool> shown, const Sources &s);
[[nodiscard]] bool dndSwitch(std::optional<bool> shown, const Sources &s);
[[nodiscard]] bool specialCareSwitch(std::optional<bool> shown, const Sources &s);
[[nodiscard]] QString friendGroupName(const Sources &s);

// The record's flags that the service sends as true, 1 or "1".
[[nodiscard]] bool recordFlag(const QJsonObject &record, const char *key);

} // namespace ChatSettingsRules
