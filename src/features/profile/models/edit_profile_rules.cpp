/*
 * Converts between the profile's JSON and the editor's form, and holds the checks and fallback
 * texts that go with it. Loading reads fields tolerantly, as text or numbers, while saving lays
 * the edits over a copy of the loaded object. The functions keep no state, so the caller must hold
 * on to the loaded profile until it saves.
 */
#include "features/profile/models/edit_profile_rules.h"

namespace EditProfileRules {

namespace {

QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    // Sixteen significant digits keep a long whole number free of an exponent: 13800138000 becomes
    // "13800138000". Booleans, objects, arrays and null end as an empty string.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 16);
    return {};
}

QString firstText(const QJsonObject &o, const char *a, const char *b = nullptr)
{
    const QJsonValue first = o.value(QLatin1String(a));
    // The second name is tried only when the first is missing or null. An empty first value is
    // kept: "nickName" as "" yields "" even if "userName" is set.
    if (!first.isNull() && !first.isUndefined())
        return text(first);
    return b ? text(o.value(QLatin1String(b))) : QString();
}

bool isMale(const QJsonValue &sex)
{
    return (sex.isDouble() && sex.toDouble() == 1) || (sex.isString() && sex.toString().trimmed() == QLatin1String("1"));
}

} // namespace

Form formOf(const QJsonObject &profile)
{
    Form f;
    f.nickname = firstText(profile, "nickName", "userName");
    f.signature = firstText(profile, "signature");
    f.gender = isMale(profile.value(QLatin1String("sex"))) ? QStringLiteral("男") : QStringLiteral("女");
    f.headImage = firstText(profile, "headImage");
    f.headImageThumb = firstText(profile, "headImageThumb", "headImage");
    f.background = firstText(profile, "background");
    return f;
}

QString authStatusText(const QJsonObject &profile)
{
    const QJsonValue status = profile.value(QLatin1String("authStatus"));
    // Only a JSON number counts here, so the text "2" falls through to the last answer.
    if (status.isDouble() && status.toDouble() == 2)
        return QStringLiteral("已认证");
    if (status.isDouble() && status.toDouble() == 1)
        return QStringLiteral("审核中");
    return QStringLiteral("未认证");
}

QString phoneText(const QJsonObject &profile)
{
    const QString phone = firstText(profile, "phone", "userName");
    return phone.isEmpty() ? QStringLiteral("未绑定") : phone;
}

std::optional<QString> nicknameRefusal(const QString &nickname)
{
    if (nickname.isEmpty())
        return QStringLiteral("昵称不能为空");
    // Exactly 20 units pass and 21 are refused. A character outside the basic plane, such as many
    // emoji, counts as two.
    if (nickname.size() > kMaxNickname)
        return QStringLiteral("昵称长度不能超过20个字符");
    return std::nullopt;
}

QJsonObject saveBody(const QJsonObject &loaded, const Form &form)
{
    // Starting from the copy sends back fields the form does not know about.
    QJsonObject body = loaded;
    body.insert(QStringLiteral("nickName"), form.nickname);
    if (form.genderPicked)
        body.insert(QStringLiteral("sex"), form.gender == QStringLiteral("男") ? 1 : 0);
    // Written even when empty, so a user can clear the signature, unlike the picture addresses
    // below.
    body.insert(QStringLiteral("signature"), form.signature);
    if (!form.headImage.isEmpty())
        body.insert(QStringLiteral("headImage"), form.headImage);
    if (!form.headImageThumb.isEmpty())
        body.insert(QStringLiteral("headImageThumb"), form.headImageThumb);
    if (!form.background.isEmpty())
        body.insert(QStringLiteral("background"), form.background);
    return body;
}

std::optional<Uploaded> uploadedOf(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1String("data"));
    const QJsonObject o = data.isObject() ? data.toObject() : reply;
    QString full = text(o.value(QLatin1String("originUrl")));
    // An empty address counts as missing here, so "originUrl" as "" still leads to "url".
    if (full.isEmpty())
        full = text(o.value(QLatin1String("url")));
    if (full.isEmpty())
        return std::nullopt;
    QString thumb = text(o.value(QLatin1String("thumbUrl")));
    return Uploaded{full, thumb.isEmpty() ? full : thumb};
}

} // namespace EditProfileRules
