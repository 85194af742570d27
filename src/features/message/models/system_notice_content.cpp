/*
 * Turns a notice's stored rich text into a styled QTextDocument in separate steps. decodeRichText
 * undoes the Base64 wrapping, render splits the HTML into blocks of plain and bold spans, and fill
 * writes those blocks into a document with the given ink and size. The caller passes each result
 * on to the next step; the only things kept between calls are the compiled patterns. Markup is
 * reduced to paragraphs, bold and line breaks, and other tags are dropped.
 */
#include "features/message/models/system_notice_content.h"

#include "core/common/json_read.h"
#include "core/common/web_address.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace SystemNoticeContent {

namespace {

QString withoutSurrogates(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSurrogate())
            out += c;
    return out;
}

// A text run's entities; the ampersand's last, so "&amp;lt;" shows as written.
QString decodeEntities(QString text)
{
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Tags go, the three line-break forms become line feeds, and the text runs between the tags
// are decoded: a tag is only ever what the author wrote as one.
QString textOf(const QString &fragment)
{
    // Entities are decoded after the split at the tags, so "&lt;b&gt;" shows as "<b>" and isn't
    // removed as a tag. A "<" with no ">" after it stays as text.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString out;
    qsizetype at = 0;
    for (auto it = tag.globalMatch(fragment); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += decodeEntities(fragment.mid(at, m.capturedStart() - at));
        const QString t = m.captured();
        if (t == QLatin1String("<br>") || t == QLatin1String("<br/>") || t == QLatin1String("<br />"))
            out += QLatin1Char('\n');
        at = m.capturedEnd();
    }
    // The run after the last tag, or the whole fragment when it has no tags.
    return out + decodeEntities(fragment.mid(at));
}

// Line breaks, "&nbsp;" and white space count as nothing. Other tags are kept in the test, so a
// paragraph with just an empty span isn't blank.
bool isBlank(const QString &inner)
{
    QString shown = inner;
    for (const char *lineBreak : {"<br>", "<br/>", "<br />"})
        shown.replace(QLatin1String(lineBreak), QLatin1String("\n"));
    shown.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return shown.trimmed().isEmpty();
}

QList<Span> spansOf(const QString &inner)
{
    // The lazy group ends at the nearest closing tag; a greedy one would join two bold stretches
    // and the plain text between them.
    static const QRegularExpression strong(QStringLiteral("<strong[^>]*>(.*?)</strong>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    QList<Span> spans;
    qsizetype at = 0;
    const auto plain = [&spans](const QString &stretch) {
        if (!stretch.isEmpty())
            spans.append({textOf(stretch), false});
    };
    // Alternates between the text before a match and the match itself: "a<strong>b</strong>c"
    // gives plain "a", bold "b", plain "c".
    for (auto it = strong.globalMatch(inner); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        plain(inner.mid(at, m.capturedStart() - at));
        spans.append({textOf(m.captured(1)), true});
        at = m.capturedEnd();
    }
    plain(inner.mid(at));
    return spans;
}

void insertText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    // A line feed breaks the line inside the paragraph, which keeps its spacing.
    QString lines = text;
    // QTextCursor starts a new block at a line feed, which would add the paragraph's bottom margin
    // at every break.
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(lines, format);
}

} // namespace

// Tries strict Base64 and then strict UTF-8, and returns the input untouched when either fails, so
// a text that was never encoded comes through as it is.
QString decodeRichText(const QString &raw)
{
    QString compact = raw;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    compact.remove(space);
    // Restores padding that was left off: "YWI" has 3 characters, gets one "=" and decodes to
    // "ab".
    if (compact.size() % 4 != 0)
        compact += QString(4 - compact.size() % 4, QLatin1Char('='));
    const auto decoded = QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return raw;
    // Stateless makes a sequence cut off at the end an error. The decoding happens on conversion
    // to QString, so hasError() must be read after that line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    return utf8.hasError() ? raw : text;
}

int contentTypeOf(const QJsonValue &value)
{
    return int(json::toInt(value));
}

std::optional<QUrl> webPageOf(int contentType, const QString &link)
{
    // An address comes back for content type 1 alone, and the link must also parse strictly and
    // pass isWebUrl.
    if (contentType != 1 || link.isEmpty())
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!isWebUrl(url))
        return std::nullopt;
    return url;
}

Rendering render(const QString &html)
{
    static const QRegularExpression paragraph(QStringLiteral("<p[^>]*>(.*?)</p>"),
                                              QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::DotMatchesEverythingOption);
    const QString text = withoutSurrogates(html);
    Rendering r;
    auto it = paragraph.globalMatch(text);
    // Without a single paragraph the whole text becomes one block. Once there is one, text outside
    // the paragraphs isn't shown.
    if (!it.hasNext()) {
        r.plain = true;
        r.blocks.append({{{textOf(text), false}}, false});
        return r;
    }
    while (it.hasNext()) {
        const QString inner = it.next().captured(1);
        // A blank paragraph becomes a gap without spans: "<p>a</p><p><br></p>" gives a text block
        // and then a gap.
        if (isBlank(inner))
            r.blocks.append({{}, true});
        else
            r.blocks.append({spansOf(inner), false});
    }
    return r;
}

void fill(QTextDocument &document, const Rendering &rendering, const QColor &ink, int pixelSize)
{
    document.clear();
    QTextCursor cursor(&document);
    QTextCharFormat base;
    QFont font = document.defaultFont();
    font.setPixelSize(pixelSize);
    base.setFont(font);
    base.setForeground(ink);
    QTextCharFormat bold = base;
    bold.setFontWeight(QFont::Bold);
    bool first = true;
    for (const Block &block : rendering.blocks) {
        QTextBlockFormat format;
        if (block.gap) {
            // A gap is 10 pixels high whatever the font size, while text lines take 160 percent of
            // their natural height.
            format.setLineHeight(10, QTextBlockFormat::FixedHeight);
        } else {
            format.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
            format.setBottomMargin(rendering.plain ? 0 : 12);
        }
        // A cleared document already holds one empty block. The first block reuses it, since
        // inserting one would leave an empty line at the top.
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format, base);
        first = false;
        for (const Span &span : block.spans)
            insertText(cursor, span.text, span.bold ? bold : base);
    }
}

} // namespace SystemNoticeContent
