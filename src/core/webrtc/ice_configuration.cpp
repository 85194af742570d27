#include "core/webrtc/ice_configuration.h"

#include <QJsonArray>
#include <QUrl>

namespace webrtc {

namespace {

QStringList urlsOf(const QJsonValue &value)
{
    if (value.isString())
        return {value.toString()};
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        if (v.isString())
            out << v.toString();
    return out;
}

// "scheme:host:port?query" (the form of RFC 7064/7065) or an already slashed "scheme://host...":
// the part after the scheme, without slashes.
QString afterScheme(const QString &url, qsizetype colon)
{
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest;
}

QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

PeerConfiguration PeerConfiguration::fromJson(const QJsonObject &configuration)
{
    PeerConfiguration out;
    for (const QJsonValue &entry : configuration.value(QStringLiteral("iceServers")).toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject o = entry.toObject();
        IceServer server;
        server.urls = urlsOf(o.value(QStringLiteral("urls")));
        server.username = o.value(QStringLiteral("username")).toString();
        server.credential = o.value(QStringLiteral("credential")).toString();
        if (!server.urls.isEmpty())
            out.iceServers << server;
    }
    const QString semantics = configuration.value(QStringLiteral("sdpSemantics")).toString();
    if (!semantics.isEmpty())
        out.sdpSemantics = semantics;
    return out;
}

IceAgentSettings iceAgentSettings(const PeerConfiguration &configuration)
{
    IceAgentSettings out;
    for (const IceServer &server : configuration.iceServers) {
        for (const QString &url : server.urls) {
            const qsizetype colon = url.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            const QString scheme = url.left(colon).toLower();
            const QString rest = afterScheme(url, colon);
            if (rest.isEmpty())
                continue;
            if (scheme == QLatin1String("stun")) {
                if (out.stunServer.isEmpty())
                    out.stunServer = QStringLiteral("stun://") + rest;
            } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                QString userInfo;
                if (!server.username.isEmpty() || !server.credential.isEmpty())
                    userInfo = encoded(server.username) + QLatin1Char(':') + encoded(server.credential) + QLatin1Char('@');
                out.turnServers << scheme + QStringLiteral("://") + userInfo + rest;
            }
        }
    }
    return out;
}

QJsonValue maskedForLog(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(maskedForLog(v));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), it.key() == QLatin1String("credential") ? QJsonValue(QStringLiteral("******"))
                                                                     : maskedForLog(it.value()));
    return out;
}

} // namespace webrtc
