/*
 * Turns a sample's path into its bytes, its JSON object or its JSON list. A file that won't open,
 * JSON that won't parse and an outermost value of the wrong kind each end in qFatal, so callers
 * have no error result to check.
 */
#include "support/wire_samples.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace wire {

namespace {

QJsonDocument parsed(const QString &path)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text(path), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("wire sample %s: %s", qPrintable(path), qPrintable(error.errorString()));
    return doc;
}

} // namespace

QByteArray text(const QString &path)
{
    // The macro must expand to a string literal, because the slash is joined to it at compile
    // time.
    QFile f(QStringLiteral(ORVANE_WIRE_SAMPLES "/") + path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("wire sample %s: %s", qPrintable(path), qPrintable(f.errorString()));
    return f.readAll();
}

QJsonObject object(const QString &path)
{
    const QJsonDocument doc = parsed(path);
    if (!doc.isObject())
        qFatal("wire sample %s is no object", qPrintable(path));
    return doc.object();
}

QJsonArray array(const QString &path)
{
    const QJsonDocument doc = parsed(path);
    if (!doc.isArray())
        qFatal("wire sample %s is no list", qPrintable(path));
    return doc.array();
}

} // namespace wire
