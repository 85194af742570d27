/*
 * Turns a picture picked from the gallery into the two addresses a group form keeps. pickAndUpload
 * picks, uploads and passes the answer to fromReply, which reads the addresses out of it. A
 * standard exception on the way ends as a toast and an empty result, so a caller only has to test
 * the optional.
 */
#include "features/group/services/group_avatar_upload.h"

#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/network/upload_api_service.h"
#include "shared/services/image_picker_util.h"

namespace GroupAvatarUpload {

std::optional<Avatar> fromReply(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1String("data"));
    const QJsonObject body = data.isObject() ? data.toObject() : reply;
    const QString url = json::text(json::firstPresent(body, {"originUrl", "url"}));
    if (url.isEmpty())
        return std::nullopt;
    const QString thumb = json::text(body.value(QLatin1String("thumbUrl")));
    // Without a thumbnail the full-size address serves for both, so headImageThumb is never empty
    // in a returned Avatar.
    return Avatar{url, thumb.isEmpty() ? url : thumb};
}

QCoro::Task<std::optional<Avatar>> pickAndUpload()
{
    try {
        const std::optional<QString> path = co_await ImagePickerUtil::pickImageFromGallery();
        // A cancelled pick ends silently, before the first toast.
        if (!path)
            co_return std::nullopt;
        ToastUtil::show(QStringLiteral("正在上传群头像..."));
        const std::optional<QJsonObject> reply = co_await UploadApiService::uploadImage(*path, true);
        if (!reply || reply->isEmpty()) {
            ToastUtil::show(QStringLiteral("上传失败: 接口无返回"));
            co_return std::nullopt;
        }
        std::optional<Avatar> avatar = fromReply(*reply);
        ToastUtil::show(avatar ? QStringLiteral("群头像上传成功") : QStringLiteral("上传失败: 无法解析返回的图片地址"));
        co_return avatar;
    } catch (const std::exception &e) {
        ToastUtil::show(QStringLiteral("上传异常: ") + errorMessage(e));
    }
    co_return std::nullopt;
}

} // namespace GroupAvatarUpload
