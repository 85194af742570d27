#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Widget-free rules of the add-friend search hits, the target card and the
// friend-request rows.
namespace add_friend_rows {

// The reserved account of the service's own staff.
inline const QString kOfficialId = QStringLiteral("2");

enum class Relation { none, friendAdded, waiting, joined };

// One search entry as its row shows it.
struct SearchHit {
    bool isUser = true;
    QString name;
    QString avatar;
    QString frame;
    QString premium;
    QString phone;
    QString email;
    QString id;        // as sent, "group_" kept: the avatar seed and the group route
    QString displayId; // without "group_"
    bool banned = false;
    bool deregistered = false;
    bool isLiang = false;
    bool official = false;
    int vipLevel = 0;
    QString vipBadge; // "zhizunvip", "svip", "vip" or empty
    bool operator==(const SearchHit &) const = default;
};

// The map elements of an answer, the signed-in user's own entry left out.
[[nodiscard]] QJsonArray keptEntries(const QJsonArray &answer, const QString &myId);
[[nodiscard]] SearchHit hitOf(const QJsonObject &entry);
// 1 user, 2 group; only an exact integer counts for taps and buttons.
[[nodiscard]] int exactType(const QJsonObject &entry);

// The parsed level, or one read from the level name when that gives 0.
[[nodiscard]] int vipLevelOf(const QJsonObject &user);
[[nodiscard]] QString vipBadgeOf(int level, const QJsonObject &user, bool isUser);
// The second line; searchText is the box's text untrimmed.
[[nodiscard]] QString subtitleOf(const SearchHit &hit, const QString &searchText);
[[nodiscard]] QString noDataTip(bool hasSearched, bool noResult, const QString &lastKeyword);

// The details view's card of a target user.
struct TargetCard {
    QString avatar;
    bool seeded = false; // no "headImage" at all: the placeholder drawn from seed
    QString seed;
    QString frame;
    QString name;
    QString id;
    QString premium;
    bool male = true;
    bool isLiang = false;
    bool official = false;
    int vipLevel = 0;
    QString vipBadge;
    QString level;
    int crowns = 0;
    int suns = 0;
    int moons = 0;
    int stars = 0;
};

inline const QString kDefaultAvatarSeed = QStringLiteral("orvane");

[[nodiscard]] TargetCard cardOf(const QJsonObject &user);
// Icon names in order: "crown", "sun", "moon", "satr"; one star when every count is 0 or below.
[[nodiscard]] QStringList levelIcons(int crowns, int suns, int moons, int stars);

// 1 waiting, 2 agreed, 3 rejected; a "status" number is carried through unchecked.
[[nodiscard]] int requestStatus(const QJsonObject &request);

// One friend request as a row of the received or the sent tab shows it.
struct RequestRow {
    QString requestId; // the text form of "id"
    QString otherId;   // the other party: the requester of a received request, the receiver of a sent one
    QString name;
    QString avatar;
    QString remark;
    int status = 1;
    bool operator==(const RequestRow &) const = default;
};

// What the right-hand side of a request row holds.
enum class RequestSide { approveReject, recall, spinner, agreed, rejected, waiting };

[[nodiscard]] RequestRow requestRowOf(const QJsonObject &request, bool sent);
[[nodiscard]] RequestSide requestSideOf(int status, bool sent, bool processing);
// The label of a side that is a text; empty for buttons and the spinner.
[[nodiscard]] QString requestSideText(RequestSide side);

} // namespace add_friend_rows
