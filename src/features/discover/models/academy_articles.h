#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// One safety article as the security academy shows it.
struct AcademyArticle {
    QJsonValue id; // as the service sent it
    QString headline;
    QString richText;
    QString createTime; // already the friendly time; "" for none

    // The id as one text, so ids of different kinds ("1" and 1) stay apart.
    [[nodiscard]] QString key() const;
    bool operator==(const AcademyArticle &) const = default;
};

// The security academy's reading of the service's answers, apart from its widgets.
namespace AcademyArticles {

inline constexpr int kPageSize = 10;

// Surrogate code units dropped (anything outside the basic plane, emoji among them),
// then "·" as "-" and 【】 as [].
[[nodiscard]] QString cleanHeadline(const QString &headline);

// The records of a reply: a bare list, {"records": [...]} or {"data": {"records": [...]}};
// anything else has none.
[[nodiscard]] QJsonArray recordsOf(const QJsonValue &reply);

[[nodiscard]] AcademyArticle articleOf(const QJsonObject &record);

struct Page {
    QList<AcademyArticle> articles; // the object records, in order
    int recordCount = 0;            // every record, skipped ones included
    // A full page means there may be another.
    [[nodiscard]] bool hasMore() const { return recordCount >= kPageSize; }
};
[[nodiscard]] Page pageOf(const QJsonValue &reply);

} // namespace AcademyArticles
