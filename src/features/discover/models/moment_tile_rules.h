#pragma once

#include "features/discover/models/poster_records.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// How the author's name is styled. The feed works it out once from who is signed in and
// the friend rows, instead of every tile watching them.
struct MomentAuthorStyle {
    int vipLevel = 0;
    bool isLiang = false;
    bool isOfficial = false;
    bool operator==(const MomentAuthorStyle &) const = default;
};

// What one post of the moments feed draws and where its taps lead, apart from any widget.
namespace MomentTileRules {

inline constexpr int kMaxFoldedLines = 4;
inline constexpr int kGridSpacing = 6;
inline constexpr QSize kSingleImage{160, 200};
inline constexpr const char *kSnapshotQuery = "?x-oss-process=video/snapshot,t_1000,f_jpg,w_1080,m_fast";
inline constexpr const char *kSnapshotWidth = ",w_1080,m_fast";
// The service's own account; its posts carry the official mark whatever their name.
inline constexpr const char *kOfficialUserId = "2";

// A video suppresses the grid; its cover is the post's first image.
enum class Media { none, video, images };
[[nodiscard]] Media mediaOf(const PosterDTO &post);

// The cover of a video: the given one, or the storage's snapshot of a web video; a snapshot
// cover without a width gets one. Empty when there is nothing to load (the film box shows).
[[nodiscard]] QString videoCover(const QString &video, const QString &cover);

// Columns of the grid: one picture stands alone, four make two columns, any other count three.
[[nodiscard]] int gridColumns(int count);
// The side of a square cell in a grid of that many pictures across the width.
[[nodiscard]] int gridCell(int count, int width);
// The grid's whole size; the lone picture keeps its fixed size.
[[nodiscard]] QSize gridSize(int count, int width);

// The name of the comment a reply answers, searched depth first through the replies' children;
// nothing for a comment on the post or a target no longer there.
[[nodiscard]] std::optional<QString> replyTargetName(const QList<PosterComment> &comments, const QString &superiorId);

// The delete icon: only on the signed-in user's own post, never when either id is empty.
[[nodiscard]] bool showsDelete(const PosterDTO &post, const QString &currentUserId);
// A tap on one's own comment offers to delete it; on anyone else's, to reply.
enum class CommentTap { reply, deleteOwn };
[[nodiscard]] CommentTap commentTapOf(const PosterComment &comment, const QString &currentUserId);

[[nodiscard]] bool isOfficial(const PosterDTO &post);

// "/user_profile?id=..&isSelf=..", only for a decimal user id; nothing otherwise.
[[nodiscard]] std::optional<QString> profileLocation(const QString &userId, const QString &currentUserId);
[[nodiscard]] QString videoPlayerLocation(const QString &video);

} // namespace MomentTileRules
