#pragma once

#include "core/database/tables.h"
#include "features/discover/models/moment_tile_rules.h"
#include "features/discover/models/poster_records.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The moments feed's choices apart from its widgets: which posts it shows, the header, and
// how an answer of the service changes the posts. Answers name their post by id, so they
// land on the right one whatever happened to the list meanwhile.
namespace ZorvinFeedRules {

inline constexpr int kPageSize = 15;
// The paging trigger: this close to the end of the list.
inline constexpr int kPagingDistance = 200;
inline constexpr int kHeaderHeight = 280;
inline constexpr int kBarHeight = 56;
// The header opacity is offset / kOpacityDistance; redrawn on steps of kOpacityStep.
inline constexpr double kOpacityDistance = 150;
inline constexpr double kOpacityStep = 0.05;
inline constexpr const char *kFallbackName = "Orvane用户";

enum class Mode { friendsFeed, myPosts, oneUser };
[[nodiscard]] Mode modeOf(bool isSelf, const std::optional<QString> &userId);

// The user whose posts the page asks for: me in my-posts mode, the given user, else nobody.
[[nodiscard]] std::optional<QString> friendUserIdOf(Mode mode, const QString &myId, const std::optional<QString> &userId);
// The user the header shows, "" in the friends' feed without anyone signed in.
[[nodiscard]] QString shownUserIdOf(Mode mode, const QString &myId, const std::optional<QString> &userId);

[[nodiscard]] bool isMobileNumber(const QString &name);

struct Header {
    QString userId;
    QString name;
    QString avatar;
    QString cover;
    QString frame;
    MomentAuthorStyle style;
    bool operator==(const Header &) const = default;
};

// One-user mode, from the user's profile (none while it loads) and the friend row of that
// user when there is one.
[[nodiscard]] Header targetHeader(const QString &userId, const std::optional<QJsonObject> &target,
                                  const std::optional<FriendEntity> &friendRow);
// The other two modes, from the signed-in user's raw profile and row; the frame only in
// my-posts mode.
[[nodiscard]] Header selfHeader(Mode mode, const QString &myId, const std::optional<QJsonObject> &raw,
                                const std::optional<UserEntity> &row);

// A tile's author: one's own post from the raw profile and row, another's from the friend
// row when the author is a friend, else from the post.
[[nodiscard]] MomentAuthorStyle authorStyleOf(const PosterDTO &post, const QString &myId,
                                              const std::optional<QJsonObject> &raw, const std::optional<UserEntity> &row,
                                              const QList<FriendEntity> &friends);

[[nodiscard]] double opacityFor(qint64 offset);
// The opacity for the offset, or nothing when it moved less than a step from the current one.
[[nodiscard]] std::optional<double> nextOpacity(double current, qint64 offset);

// The service's like answer for the post; false when the post is gone.
bool applyLike(QList<PosterDTO> &posts, const QString &postId, bool liked, const QString &myId, const QString &myName,
               const QString &myAvatar);
// Appended last, replies too: the list is flat.
bool appendComment(QList<PosterDTO> &posts, const QString &postId, const PosterComment &comment);
bool removePost(QList<PosterDTO> &posts, const QString &postId);
bool removeComment(QList<PosterDTO> &posts, const QString &postId, const QString &commentId);

} // namespace ZorvinFeedRules
