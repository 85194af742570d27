#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What publishing a post decides without widgets: the limits, the refusals of the media
// pickers, the addresses read from the upload replies and the progress text.
namespace PublishPostRules {

inline constexpr int kMaxTextLength = 1500; // UTF-16 units
inline constexpr int kMaxImages = 9;

// Why "选择图片" is refused, or nothing when the picker may open.
[[nodiscard]] std::optional<QString> imagePickRefusal(int selectedImages, bool hasVideo);
// Why "选择视频" is refused, or nothing when the picker may open.
[[nodiscard]] std::optional<QString> videoPickRefusal(int selectedImages, bool hasVideo);
// How many more pictures the picker may hand back.
[[nodiscard]] int imagePickLimit(int selectedImages);

// The uploaded video's address: "videoUrl", "originUrl", "url", then "originUrl" and "url" of
// "data". An empty text counts as absent: a post cannot point at no video.
[[nodiscard]] std::optional<QString> videoAddress(const QJsonObject &reply);
// The video's cover: "coverUrl", else that of "data"; empty when there is none.
[[nodiscard]] QString coverAddress(const QJsonObject &reply);
// An uploaded picture's address: "originUrl", "url", then those of "data".
[[nodiscard]] std::optional<QString> imageAddress(const QJsonObject &reply);

// The addresses as the compact JSON array text the service takes in "invitationVp".
[[nodiscard]] QString addressArray(const QStringList &addresses);
// The combined progress while picture `index` of `count` has sent `sent` of `total` bytes.
[[nodiscard]] double imageProgress(int index, int count, qint64 sent, qint64 total);
// The progress layer's line: the video's upload in whole per cent, else "正在发布...".
[[nodiscard]] QString progressText(bool hasVideo, double progress);

} // namespace PublishPostRules
