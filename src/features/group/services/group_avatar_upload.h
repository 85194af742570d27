#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// The group avatar's upload, shared by the create and edit forms.
namespace GroupAvatarUpload {

struct Avatar {
    QString headImage;
    QString headImageThumb;
};

// The addresses in an upload answer (its "data" or the answer itself); nothing without a full-size one.
[[nodiscard]] std::optional<Avatar> fromReply(const QJsonObject &reply);

// Picks one picture and uploads it for good, toasting each outcome; nothing when the pick was
// cancelled or the upload gave no usable address.
QCoro::Task<std::optional<Avatar>> pickAndUpload();

} // namespace GroupAvatarUpload
