/*
 * Turns a scanned text into a user, group, sign-in or web link target. Parsing gathers a user id,
 * a group id and a code by reading the text as a link, then as a JSON object, then as a tagged
 * text, with the tag tried only if no code was found. The ids are judged before the code when the
 * kind is chosen, and location() gives a route only for the two id kinds.
 */
#include "shared/services/qr_payload_parser.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "shared/navigation/route_builder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool isLink(const QString &raw)
{
    return raw.startsWith(QLatin1String("http://")) || raw.startsWith(QLatin1String("https://"));
}

// The first key present wins, even with an empty value: "qrCode=&token=5" gives an empty text with
// found set to true.
QString firstQueryValue(const QUrlQuery &query, std::initializer_list<const char *> keys, bool &found)
{
    for (const char *key : keys) {
        if (query.hasQueryItem(QLatin1String(key))) {
            found = true;
            return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        }
    }
    found = false;
    return {};
}

} // namespace

QString QrScanTarget::location() const
{
    if (kind == Kind::user)
        return RouteBuilder::build(QStringLiteral("/user_profile"),
                                   {{QStringLiteral("id"), userId}, {QStringLiteral("source"), QStringLiteral("3")}});
    if (kind == Kind::group)
        return RouteBuilder::build(QStringLiteral("/group_info"), {{QStringLiteral("id"), groupId}});
    return {};
}

QrScanTarget QrPayloadParser::parse(const QString &raw)
{
    QString userId;
    QString groupId;
    QString code;

    if (isLink(raw)) {
        const QUrl url(raw, QUrl::TolerantMode);
        if (url.isValid()) {
            const QUrlQuery query(url);
            bool found = false;
            userId = firstQueryValue(query, {"userId"}, found);
            groupId = firstQueryValue(query, {"groupId", "group_id"}, found);
            code = firstQueryValue(query, {"qrCode", "token", "code"}, found);
            // Without a code in the query, the last path segment serves as one: "/join/abc" gives
            // "abc". A trailing slash leaves an empty segment and so no code, and the three page
            // names below are not taken for codes.
            if (code.isEmpty()) {
                const QString path = url.path();
                if (!path.isEmpty()) {
                    const QString last = path.section(QLatin1Char('/'), -1);
                    if (!last.isEmpty() && last != QLatin1String("scan") && last != QLatin1String("login")
                        && last != QLatin1String("qrLogin"))
                        code = last;
                }
            }
        }
    }

    // Text that is not JSON gives a null document, and a bare number or array is no object, so
    // such payloads pass on unchanged.
    const QJsonDocument doc = QJsonDocument::fromJson(raw.toUtf8());
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        const QJsonValue codeValue = json::firstPresent(o, {"qrCode", "token", "code"});
        if (o.contains(QLatin1String("qrCode")) || o.contains(QLatin1String("token")) || o.contains(QLatin1String("code")))
            code = json::text(codeValue);
        const QString type = json::text(o.value(QLatin1String("type")));
        if (userId.isEmpty() && (type == QLatin1String("user") || o.contains(QLatin1String("userId"))))
            userId = json::text(o.value(QLatin1String("userId")));
        if (groupId.isEmpty() && (type == QLatin1String("group") || o.contains(QLatin1String("groupId"))))
            groupId = json::text(o.value(QLatin1String("groupId")));
    }

    if (code.isEmpty()) {
        // This also reaches a tag in a link's fragment, which the query reading does not see. The
        // last tag counts, and the colon form goes first.
        const int colon = raw.lastIndexOf(QLatin1String("qrCode:"));
        const int equals = raw.lastIndexOf(QLatin1String("qrCode="));
        if (colon >= 0) {
            // Both tags are 7 characters long. In "login qrCode: ab12" the tag is at 6, so the
            // text from 13 on, trimmed, gives "ab12".
            code = raw.mid(colon + 7).trimmed();
        } else if (equals >= 0) {
            // The equals form may be followed by more parameters, so the value ends at the first
            // "&": "qrCode=ab&t=1" gives "ab".
            code = raw.mid(equals + 7).section(QLatin1Char('&'), 0, 0).trimmed();
        }
    }

    QrScanTarget target;
    // Filled for every kind, so a user, group or web link target also carries a text here.
    target.signInCode = code.isEmpty() ? raw.trimmed() : code;
    // A non-numeric id is not an id of ours: it never reaches a location.
    if (SessionIdUtil::isDecimalDigits(userId)) {
        target.kind = QrScanTarget::Kind::user;
        target.userId = userId;
    } else if (SessionIdUtil::isDecimalDigits(groupId)) {
        target.kind = QrScanTarget::Kind::group;
        target.groupId = groupId;
    } else if (!isLink(raw) || !code.isEmpty()) {
        // A user id wins over a group id when both are numeric. Without either, plain text or a
        // link with a code means sign-in; a link ending in "/scan" with no code is a web link.
        target.kind = QrScanTarget::Kind::signIn;
    } else {
        target.kind = QrScanTarget::Kind::webLink;
    }
    return target;
}
