#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One like, comment or reply on the signed-in user's posts, as the notices page shows it.
struct ZorvinNoticeItem {
    std::optional<QString> id;
    QString username;
    QString avatar;
    QString time;
    int noticeType = 1;
    QString actionText;
    QString content;
    QString thumbnail;
    QString posterText;
    bool operator==(const ZorvinNoticeItem &) const = default;
};

// One answer of "/dynamic/notice/page".
struct ZorvinNoticePage {
    // False when the answer was empty or carried no "records": paging ends there.
    bool hasRecords = false;
    QList<ZorvinNoticeItem> items;
    // 0 when absent, which ends paging after this page.
    qint64 total = 0;
};

// The notice records of the service read into what the notices page draws.
namespace ZorvinNoticeItems {

inline constexpr int kLike = 1;
inline constexpr int kComment = 2;
inline constexpr int kReply = 3;
// The storage service's JPEG of the frame at 1000 ms, 400 wide.
inline constexpr const char *kSnapshotSuffix = "?x-oss-process=video/snapshot,t_1000,f_jpg,w_400,m_fast";

[[nodiscard]] QString actionTextOf(int noticeType);
// From the record's "poster" object: the video's snapshot, else the first of the JSON list of
// pictures, else "". A comma list of pictures (not JSON) gives "", so the tile shows the text.
[[nodiscard]] QString extractThumbnail(const QJsonObject &poster);
[[nodiscard]] ZorvinNoticeItem itemOf(const QJsonObject &record);
// Throws json::TypeError when "records" is not a list or holds a non-object, so a half-read
// page is never shown.
[[nodiscard]] ZorvinNoticePage pageOf(const std::optional<QJsonObject> &reply);

} // namespace ZorvinNoticeItems
