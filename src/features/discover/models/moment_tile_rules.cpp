/*
 * Answers a tile's questions about a post from plain values: which media to draw, how large the
 * grid is, whose comment a reply answers and where a tap leads. The functions keep no state. The
 * grid figures build on each other, gridColumns() feeding gridCell() and both feeding gridSize(),
 * so a change to the column rule moves all three.
 */
#include "features/discover/models/moment_tile_rules.h"

#include "core/common/session_id_util.h"
#include "shared/navigation/route_builder.h"

namespace MomentTileRules {

Media mediaOf(const PosterDTO &post)
{
    if (!post.invitationVideo.isEmpty())
        return Media::video;
    return post.images().isEmpty() ? Media::none : Media::images;
}

QString videoCover(const QString &video, const QString &cover)
{
    if (cover.isEmpty() && video.startsWith(QLatin1String("http")))
        return video + QLatin1String(kSnapshotQuery);
    // The appended width brings its own "w_", so a cover passed through again stays as it is.
    if (cover.contains(QLatin1String("video/snapshot")) && !cover.contains(QLatin1String("w_")))
        return cover + QLatin1String(kSnapshotWidth);
    return cover;
}

int gridColumns(int count)
{
    if (count <= 1)
        return 1;
    return count == 4 ? 2 : 3;
}

int gridCell(int count, int width)
{
    const int columns = gridColumns(count);
    // Three columns in a width of 300 give (300 - 12) / 3 = 96 a cell. The division can leave a
    // pixel or two unused, and a width smaller than the gaps gives 0.
    return std::max(0, (width - (columns - 1) * kGridSpacing) / columns);
}

QSize gridSize(int count, int width)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return kSingleImage;
    const int columns = gridColumns(count);
    // Rounds up: 5 pictures in 3 columns make (5 + 2) / 3 = 2 rows, so at width 300 the grid is
    // 300 by 198.
    const int rows = (count + columns - 1) / columns;
    const int cell = gridCell(count, width);
    return {columns * cell + (columns - 1) * kGridSpacing, rows * cell + (rows - 1) * kGridSpacing};
}

std::optional<QString> replyTargetName(const QList<PosterComment> &comments, const QString &superiorId)
{
    if (superiorId.isEmpty() || superiorId == QLatin1String("0"))
        return std::nullopt;
    for (const PosterComment &c : comments) {
        // A match with an empty name still ends the search: the optional then holds an empty text,
        // not nothing.
        if (c.id == superiorId)
            return c.nickName;
        if (std::optional<QString> nested = replyTargetName(c.children, superiorId))
            return nested;
    }
    return std::nullopt;
}

bool showsDelete(const PosterDTO &post, const QString &currentUserId)
{
    // Without the first test an empty user id would match a post whose posterId is empty.
    return !currentUserId.isEmpty() && post.posterId == currentUserId;
}

CommentTap commentTapOf(const PosterComment &comment, const QString &currentUserId)
{
    return !currentUserId.isEmpty() && comment.discussantId == currentUserId ? CommentTap::deleteOwn : CommentTap::reply;
}

bool isOfficial(const PosterDTO &post)
{
    return post.posterId == QLatin1String(kOfficialUserId);
}

std::optional<QString> profileLocation(const QString &userId, const QString &currentUserId)
{
    const std::optional<qint64> id = SessionIdUtil::positiveId(userId);
    // The number must read back as the same text, so "007" is refused, being unequal to "7".
    if (!id || QString::number(*id) != userId)
        return std::nullopt;
    const bool self = !currentUserId.isEmpty() && userId == currentUserId;
    return RouteBuilder::build(QStringLiteral("/user_profile"),
                               {{QStringLiteral("id"), userId},
                                {QStringLiteral("isSelf"), self ? QStringLiteral("true") : QStringLiteral("false")}});
}

QString videoPlayerLocation(const QString &video)
{
    return RouteBuilder::build(QStringLiteral("/video_player"), {{QStringLiteral("url"), video}});
}

} // namespace MomentTileRules
