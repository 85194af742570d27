/*
 * Holds the decisions of publishing a post as functions that depend on their arguments alone. The
 * picker functions keep pictures and video apart and cap the pictures, the address functions pull
 * one URL out of an upload reply, and the rest builds the text and numbers shown or sent. No state
 * is kept, so the caller passes the current selection each time.
 */
#include "features/discover/models/publish_post_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <initializer_list>

namespace PublishPostRules {

namespace {

// A value that is not a string, such as a number or null, counts as missing, just like an empty
// text, and the next key is tried.
std::optional<QString> firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        const QString text = v.isString() ? v.toString() : QString();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> imagePickRefusal(int selectedImages, bool hasVideo)
{
    if (hasVideo)
        return QStringLiteral("已选择视频，不能同时添加图片");
    if (selectedImages >= kMaxImages)
        return QStringLiteral("最多选择9张图片");
    return std::nullopt;
}

std::optional<QString> videoPickRefusal(int selectedImages, bool hasVideo)
{
    if (selectedImages > 0)
        return QStringLiteral("已选择图片，不能同时添加视频");
    if (hasVideo)
        return QStringLiteral("只能发布一个视频");
    return std::nullopt;
}

int imagePickLimit(int selectedImages)
{
    // With 7 pictures chosen this gives 2; a count above the limit gives 0, not a negative number.
    return std::max(0, kMaxImages - selectedImages);
}

std::optional<QString> videoAddress(const QJsonObject &reply)
{
    if (auto url = firstText(reply, {"videoUrl", "originUrl", "url"}))
        return url;
    return firstText(reply.value(QLatin1String("data")).toObject(), {"originUrl", "url"});
}

QString coverAddress(const QJsonObject &reply)
{
    if (auto url = firstText(reply, {"coverUrl"}))
        return *url;
    return firstText(reply.value(QLatin1String("data")).toObject(), {"coverUrl"}).value_or(QString());
}

std::optional<QString> imageAddress(const QJsonObject &reply)
{
    if (auto url = firstText(reply, {"originUrl", "url"}))
        return url;
    return firstText(reply.value(QLatin1String("data")).toObject(), {"originUrl", "url"});
}

QString addressArray(const QStringList &addresses)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(addresses)).toJson(QJsonDocument::Compact));
}

double imageProgress(int index, int count, qint64 sent, qint64 total)
{
    // Avoids dividing by zero. For index 1 of 4 with 50 of 100 bytes sent, the result is (1 + 0.5)
    // / 4 = 0.375.
    if (count <= 0 || total <= 0)
        return 0;
    return (index + double(sent) / double(total)) / count;
}

QString progressText(bool hasVideo, double progress)
{
    // The percentage is rounded down: 0.999 shows 99%, and 100% waits for full progress.
    if (!hasVideo)
        return QStringLiteral("正在发布...");
    return QStringLiteral("正在上传视频 %1%").arg(int(std::floor(progress * 100)));
}

} // namespace PublishPostRules
