/*
 * Holds the meeting host's decisions as pure functions: text, URLs and variants go in, plain
 * values come out, and no state is kept. A page can report an action in two ways, as an exact type
 * word or inside a URL, and both end in the same Action.
 */
#include "features/call/models/meeting_host_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace meeting_host {

QString userAgentFrom(const QString &engineDefault)
{
    if (engineDefault.trimmed().isEmpty())
        return QString::fromLatin1(kFallbackUserAgent);
    // An engine default that already carries the mark is returned as it is, so passing a result in
    // again does not add a second one.
    if (engineDefault.contains(QLatin1String(kUserAgentMark)))
        return engineDefault;
    return engineDefault + QLatin1Char(' ') + QLatin1String(kUserAgentMark);
}

Action actionOfType(const QString &type)
{
    if (type == QLatin1String("MINIMIZE_MEETING"))
        return Action::Minimize;
    if (type == QLatin1String("MEETING_ENDED") || type == QLatin1String("LEFT") || type == QLatin1String("KICKED"))
        return Action::End;
    return Action::None;
}

Action actionOfSchemeUrl(const QString &urlText)
{
    // The order decides when a text holds several words: one with both "MINIMIZE_MEETING" and
    // "LEFT" gives Minimize.
    if (urlText.contains(QLatin1String("MINIMIZE_MEETING")))
        return Action::Minimize;
    for (const char *word : {"MEETING_ENDED", "LEFT", "KICKED"}) {
        if (urlText.contains(QLatin1String(word)))
            return Action::End;
    }
    return Action::None;
}

Argument firstArgument(const QVariantList &args)
{
    Argument a;
    if (args.isEmpty())
        return a;
    a.present = true;
    const QVariant &first = args.first();
    a.isObject = first.typeId() == QMetaType::QVariantMap;
    if (a.isObject)
        a.object = first.toMap();
    return a;
}

SdpRequest sdpRequestOf(const QVariantMap &object)
{
    const QVariant type = object.value(QStringLiteral("type"));
    return {object.value(QStringLiteral("sdp")).toString(),
            type.isNull() ? QStringLiteral("offer") : type.toString()};
}

QString originOf(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(defaultPort));
}

namespace {

// A JSON string literal, quotes included.
QString quoted(const QString &text)
{
    // The text goes through a one-element array so that Qt does the escaping; dropping the first
    // and last byte then removes the brackets, as in ["a"] to "a".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString windowArgumentsText(const QString &joinUrl, const QString &roomId)
{
    // Written by hand: a JSON object of Qt's keeps its keys sorted, and "url" comes first.
    return QStringLiteral("{\"url\":") + quoted(joinUrl) + QStringLiteral(",\"roomId\":") + quoted(roomId)
        + QLatin1Char('}');
}

bool isLoadableJoinUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace meeting_host
