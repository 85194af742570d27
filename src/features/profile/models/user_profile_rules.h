#pragma once

#include "core/database/tables.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What the user profile page reads from a profile map, without widgets.
namespace UserProfileRules {

inline constexpr int kStripPictures = 4;

// Writes source into target: a null value never; a value whose text is empty only where the
// key is not there yet; anything else over what is there.
void safeMerge(QJsonObject &target, const QJsonObject &source);
// A lookup's reply with its nested "data", "user" and "friend" maps folded into the top level.
[[nodiscard]] QJsonObject mergedProfile(const QJsonObject &reply);
// The local friend row's VIP status and premium number over the service's.
void applyFriendRow(QJsonObject &profile, const FriendEntity &row);

// "remarkNickName" for a friend, then "showNickName", "nickName", "userName"; "加载中..." without.
[[nodiscard]] QString shownName(const QJsonObject &profile, bool isFriend);
// "TA还没有个性签名" only when absent: an empty signature stays empty.
[[nodiscard]] QString signatureText(const QJsonObject &profile);
// "id", else the page's id, else empty.
[[nodiscard]] QString targetId(const QJsonObject &profile, const QString &pageId);
// The premium number when there is one, else the target id.
[[nodiscard]] QString shownId(const QJsonObject &profile, const QString &target);
[[nodiscard]] QString avatarOf(const QJsonObject &profile);
// The first present of the frame keys, as text.
[[nodiscard]] QString frameOf(const QJsonObject &profile);
// The first present of "memberLevel", "vipStatus", "vipLevel"; from "memberLevelName" when that gives 0.
[[nodiscard]] int vipLevel(const QJsonObject &profile);
// Whether the strip of recent pictures may show: always on one's own profile; a friend's unless
// "noAllowHimLook" is the boolean true; a stranger's only when "allowStrangerViewRecentTen" is.
[[nodiscard]] bool stripAllowed(bool isSelf, bool isFriend, const QJsonObject &profile);
// The first picture of each post with pictures, up to four; a video's with the storage's still.
[[nodiscard]] QStringList stripPictures(const QJsonArray &records);
// "p2p_<smaller>_<larger>" of two positive decimal ids; nothing otherwise.
[[nodiscard]] std::optional<QString> privateSessionId(const QString &me, const QString &target);
// The reserved team account only: a name anyone may pick never makes a profile official.
[[nodiscard]] bool isOfficial(const QString &targetId);
// An add-friend source code: 1 search, 2 group member, 3 QR scan, 4 contact card; else 1.
[[nodiscard]] int addFriendSource(int source);

} // namespace UserProfileRules
