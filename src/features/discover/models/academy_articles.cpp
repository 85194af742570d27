/*
 * Turns the service's replies into articles ready to show. pageOf() finds the record list through
 * recordsOf(), then builds an article from each object in it through articleOf(), which cleans the
 * headline and formats the time. A reply of an unexpected shape yields an empty page, not an
 * error.
 */
#include "features/discover/models/academy_articles.h"

#include "core/common/json_read.h"
#include "shared/utils/time_util.h"

QString AcademyArticle::key() const
{
    return QString::fromUtf8(json::encode(id));
}

namespace AcademyArticles {

QString cleanHeadline(const QString &headline)
{
    QString out;
    out.reserve(headline.size());
    for (const QChar c : headline) {
        // Both halves of a pair are surrogates, so the whole character goes.
        if (c.isSurrogate())
            continue;
        if (c == QChar(0x00B7))
            out.append(QLatin1Char('-'));
        else if (c == QChar(0x3010))
            out.append(QLatin1Char('['));
        else if (c == QChar(0x3011))
            out.append(QLatin1Char(']'));
        else
            out.append(c);
    }
    return out;
}

QJsonArray recordsOf(const QJsonValue &reply)
{
    if (reply.isArray())
        return reply.toArray();
    if (!reply.isObject())
        return {};
    const QJsonObject o = reply.toObject();
    const QJsonValue records = o.value(QLatin1String("records"));
    // A "records" that is not an array does not end the search; "data" is tried next.
    if (records.isArray())
        return records.toArray();
    const QJsonValue inner = o.value(QLatin1String("data"));
    if (inner.isObject()) {
        const QJsonValue nested = inner.toObject().value(QLatin1String("records"));
        if (nested.isArray())
            return nested.toArray();
    }
    return {};
}

AcademyArticle articleOf(const QJsonObject &record)
{
    AcademyArticle a;
    a.id = record.value(QLatin1String("id"));
    a.headline = cleanHeadline(json::text(record.value(QLatin1String("headline"))));
    a.richText = json::text(record.value(QLatin1String("richText")));
    a.createTime = TimeUtil::formatFriendlyTime(json::text(record.value(QLatin1String("createTime"))));
    return a;
}

Page pageOf(const QJsonValue &reply)
{
    const QJsonArray records = recordsOf(reply);
    Page page;
    // Counted before the filter below: 10 records with one null among them give 9 articles, yet
    // hasMore() stays true.
    page.recordCount = int(records.size());
    for (const QJsonValue &r : records) {
        if (r.isObject())
            page.articles.append(articleOf(r.toObject()));
    }
    return page;
}

} // namespace AcademyArticles
