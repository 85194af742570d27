/*
 * Turns stored message fields into what the chat shows: a canonical type name, the text and
 * thumbnail of a quote, a time label. The functions hold no changing state of their own; both
 * quote functions decode through MessageParseCache, so one content is normally parsed once for its
 * text and its picture. Types arrive as names or as digits, and the quote functions compare both
 * spellings themselves instead of calling normalizeMessageType. Content that does not decode leads
 * to a fallback, not an error.
 */
#include "features/chat/utils/chat_page_utils.h"

#include "core/common/bidi_controls.h"
#include "core/common/json_read.h"
#include "core/common/message_kind.h"
#include "features/chat/utils/message_parse_cache.h"

#include <QHash>

namespace {

// Keys must be lower case, because normalizeMessageType lowers the type before looking it up. A
// digit text listed here, such as "72", is settled by this table and never reaches
// messageKindOfCode.
const QHash<QString, QString> &namedTypes()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("text"), QStringLiteral("text")},
        {QStringLiteral("image"), QStringLiteral("image")},
        {QStringLiteral("file"), QStringLiteral("file")},
        {QStringLiteral("audio"), QStringLiteral("audio")},
        {QStringLiteral("voice"), QStringLiteral("audio")},
        {QStringLiteral("video"), QStringLiteral("video")},
        {QStringLiteral("user_card"), QStringLiteral("user_card")},
        {QStringLiteral("group_card"), QStringLiteral("group_card")},
        {QStringLiteral("sticker"), QStringLiteral("sticker")},
        {QStringLiteral("vip_card"), QStringLiteral("vip_card")},
        {QStringLiteral("number_card"), QStringLiteral("number_card")},
        {QStringLiteral("recharge_card"), QStringLiteral("recharge_card")},
        {QStringLiteral("group_invite_card"), QStringLiteral("group_invite_card")},
        {QStringLiteral("22"), QStringLiteral("group_invite_card")},
        {QStringLiteral("72"), QStringLiteral("group_invite_card")},
        {QStringLiteral("77"), QStringLiteral("group_invite_card")},
        {QStringLiteral("forward_record"), QStringLiteral("forward_record")},
        {QStringLiteral("23"), QStringLiteral("forward_record")},
        {QStringLiteral("recall"), QStringLiteral("recall")},
        {QStringLiteral("system"), QStringLiteral("system")},
        {QStringLiteral("system_message"), QStringLiteral("system")},
    };
    return names;
}

// A missing key reads as an empty text.
QString member(const QJsonObject &object, const char *key)
{
    return json::text(object.value(QLatin1String(key)));
}

bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

// Guards the snapshot parameter: a local path or a raw JSON text is no web address and gives no
// picture instead of a broken one.
std::optional<QString> videoSnapshot(const QString &address)
{
    if (isWebAddress(address))
        return ChatPageUtils::videoSnapshotAddress(address);
    return std::nullopt;
}

} // namespace

QString ChatPageUtils::videoSnapshotAddress(const QString &videoUrl)
{
    QString suffix = QString::fromLatin1(kVideoSnapshotSuffix);
    // The suffix starts with "?", which may open a query only once. For "a.mp4?x=1" that first
    // character becomes "&", giving "a.mp4?x=1&x-oss-process=...".
    if (videoUrl.contains(u'?'))
        suffix[0] = u'&';
    return videoUrl + suffix;
}

// Tries the name, then the number written in the text, then the separate code. With type "2" and
// code 5 the lookup uses 2; the code counts only when the text is not a number. An unknown type
// comes back as it was given, its case kept, and an empty one as "unknown".
QString ChatPageUtils::normalizeMessageType(const QString &type, qint64 code)
{
    if (const auto named = namedTypes().constFind(type.toLower()); named != namedTypes().constEnd())
        return named.value();
    const qint64 n = json::parseInt(type).value_or(code);
    if (const auto numbered = messageKindOfCode(n))
        return *numbered;
    return type.isEmpty() ? QStringLiteral("unknown") : type;
}

QString ChatPageUtils::getQuoteText(const QString &type, const QString &content)
{
    if (type == QLatin1String("0") || type == QLatin1String("text"))
        return content;
    if (type == QLatin1String("1") || type == QLatin1String("image"))
        return QStringLiteral("[图片]");
    if (type == QLatin1String("4") || type == QLatin1String("video"))
        return QStringLiteral("[视频]");

    // Each kind below shows one member of its JSON content between a label and an optional suffix:
    // type "2" with the name "a.pdf" gives "[文件] a.pdf".
    const char *prefix = nullptr;
    const char *key = nullptr;
    const char *suffix = "";
    if (type == QLatin1String("2") || type == QLatin1String("file")) {
        prefix = "[文件] ";
        key = "name";
    } else if (type == QLatin1String("3") || type == QLatin1String("audio")) {
        prefix = "[语音] ";
        key = "duration";
        suffix = "\"";
    } else if (type == QLatin1String("5") || type == QLatin1String("user_card")) {
        prefix = "[个人名片] ";
        key = "nickName";
    } else if (type == QLatin1String("6") || type == QLatin1String("group_card")) {
        prefix = "[群名片] ";
        key = "groupName";
    } else if (type == QLatin1String("7") || type == QLatin1String("sticker")) {
        prefix = "[动画表情] ";
        key = "name";
    } else {
        return QStringLiteral("[消息]");
    }
    // Content that is no JSON object gives the general label, while an object without the wanted
    // key still gets the label of its kind with nothing after it.
    const auto decoded = MessageParseCache::decodeMap(content);
    if (!decoded)
        return QStringLiteral("[消息]");
    // Direction controls inside a name could reorder the whole line, label included, so they are
    // dropped before the parts are joined.
    return QString::fromUtf8(prefix) + withoutBidiControls(member(*decoded, key)) + QString::fromUtf8(suffix);
}

std::optional<QString> ChatPageUtils::getQuoteMediaUrl(const QString &type, const QString &content)
{
    const bool image = type == QLatin1String("1") || type == QLatin1String("image") || type == QLatin1String("7")
        || type == QLatin1String("sticker");
    const bool video = type == QLatin1String("4") || type == QLatin1String("video");
    if (!image && !video)
        return std::nullopt;

    // Content that is not a JSON object is taken as the address itself: an image returns it
    // unchanged, a video only as the snapshot of a web address.
    const auto decoded = MessageParseCache::decodeMap(content);
    if (!decoded)
        return video ? videoSnapshot(content) : std::optional<QString>(content);

    if (image) {
        // The order is the preference, thumbnail first. The first key present settles the result,
        // and later ones are not tried.
        for (const char *key : {"thumbUrl", "imageUrl", "originUrl", "coverUrl", "url"}) {
            if (!json::isPresent(decoded->value(QLatin1String(key))))
                continue;
            const QJsonValue chosen = decoded->value(QLatin1String(key));
            return chosen.isString() ? chosen.toString() : content;
        }
        return content;
    }

    // Stays the whole content when neither key is present. That is JSON text, not a web address,
    // so the snapshot at the end then gives nothing.
    QString address = content;
    for (const char *key : {"videoUrl", "url"}) {
        if (json::isPresent(decoded->value(QLatin1String(key)))) {
            address = member(*decoded, key);
            break;
        }
    }
    // A cover sent with the video wins over a snapshot made from it. An empty cover text ends the
    // search and falls through to the snapshot of the address found above.
    for (const char *key : {"poster", "coverUrl", "cover", "thumbUrl"}) {
        if (!json::isPresent(decoded->value(QLatin1String(key))))
            continue;
        const QJsonValue cover = decoded->value(QLatin1String(key));
        if (!cover.isString())
            return videoSnapshot(content);
        if (!cover.toString().isEmpty())
            return cover.toString();
        break;
    }
    return videoSnapshot(address);
}

// Zero stands for no time and gives an empty label. Days are compared by local calendar date, not
// by elapsed hours: a message of 23:59 read at 00:01 already shows "昨天 23:59". Month and day are
// not padded, as in "3/7 09:05".
QString ChatPageUtils::formatTime(qint64 epochMs, const QDateTime &now)
{
    if (epochMs == 0)
        return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(epochMs).toLocalTime();
    const QString clock = at.toString(QStringLiteral("HH:mm"));
    const QDate day = at.date();
    const QDateTime localNow = now.toLocalTime();
    if (day == localNow.date())
        return clock;
    if (day == localNow.addSecs(-86400).date())
        return QStringLiteral("昨天 ") + clock;
    return QStringLiteral("%1/%2 %3").arg(day.month()).arg(day.day()).arg(clock);
}

// A value that can be read neither as a number nor as an ISO time leaves the result at nowMs, the
// same as a missing one.
qint64 ChatPageUtils::parseTimestamp(const QJsonValue &value, qint64 nowMs)
{
    if (value.isUndefined() || value.isNull())
        return nowMs;
    qint64 result = nowMs;
    if (const auto n = json::intOf(value)) {
        result = *n;
    } else if (value.isString()) {
        const QString text = value.toString().trimmed();
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        // Second attempt for texts that separate date and time with a space, where ISO has a "T".
        if (!parsed.isValid())
            parsed = QDateTime::fromString(QString(text).replace(u' ', u'T'), Qt::ISODateWithMs);
        if (parsed.isValid())
            result = parsed.toMSecsSinceEpoch();
    }
    // A positive value below 100000000000 is taken as seconds: 1700000000 becomes 1700000000000.
    // Zero and negative values pass unchanged, so a zero still reaches formatTime as no time.
    if (result > 0 && result < 100000000000LL)
        return result * 1000;
    return result;
}
