#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// What the profile editor decides without widgets.
namespace EditProfileRules {

inline constexpr int kMaxNickname = 20; // UTF-16 units, as the client's other names

struct Form {
    QString nickname;
    QString signature;
    QString gender; // "男", "女", or "保密" before a load
    bool genderPicked = false;
    QString headImage;
    QString headImageThumb;
    QString background;
};

// The form as a loaded profile fills it. "sex" 1, or the text "1", is "男"; anything else "女".
[[nodiscard]] Form formOf(const QJsonObject &profile);
[[nodiscard]] QString authStatusText(const QJsonObject &profile);
[[nodiscard]] QString phoneText(const QJsonObject &profile);
// Why the nickname (already trimmed) cannot be saved; nothing when it can.
[[nodiscard]] std::optional<QString> nicknameRefusal(const QString &nickname);
// The update's body: the loaded profile with the edits over it. "sex" changes only when the
// user picked a gender, so a save of the signature alone never rewrites it; empty picture
// addresses leave the loaded ones.
[[nodiscard]] QJsonObject saveBody(const QJsonObject &loaded, const Form &form);

struct Uploaded {
    QString full;
    QString thumb;
};
// The addresses in an upload reply ("data", else the reply itself): "originUrl", else "url",
// and "thumbUrl", else the full one. Nothing without a full address.
[[nodiscard]] std::optional<Uploaded> uploadedOf(const QJsonObject &reply);

} // namespace EditProfileRules
