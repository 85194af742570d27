#pragma once

#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

class QTextDocument;

// A system notice's detail: its content as the service sends it, and the small subset of
// HTML it is drawn from (paragraphs, bold, line breaks), read without an HTML parser.
namespace SystemNoticeContent {

struct Span {
    QString text;
    bool bold = false;
    bool operator==(const Span &) const = default;
};

// A paragraph's line group, or the gap a blank paragraph leaves.
struct Block {
    QList<Span> spans; // line breaks inside are "\n"
    bool gap = false;
    bool operator==(const Block &) const = default;
};

struct Rendering {
    // No paragraph at all: the whole text as one block, with no bold.
    bool plain = false;
    QList<Block> blocks;
    bool operator==(const Rendering &) const = default;
};

// Base64 with its white space removed and its padding restored, then UTF-8; the text as it
// came when either is not strictly valid.
[[nodiscard]] QString decodeRichText(const QString &raw);
// "contentType" as an integer; 0 when absent, null or no number.
[[nodiscard]] int contentTypeOf(const QJsonValue &value);
// The page to show in a web view: contentType 1 and an http(s) link with a host; else none.
[[nodiscard]] std::optional<QUrl> webPageOf(int contentType, const QString &link);

[[nodiscard]] Rendering render(const QString &html);
// The rendering laid into a document through its cursor: the base size and colour, lines at
// 1.6 times the font, a gap of 10 for a blank paragraph and 12 after the others.
void fill(QTextDocument &document, const Rendering &rendering, const QColor &ink, int pixelSize = 16);

} // namespace SystemNoticeContent
