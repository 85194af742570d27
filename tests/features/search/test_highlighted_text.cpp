/*
 * Checks how highlighted text is measured and painted when its number of lines is capped. Heights
 * are compared in whole lines of the font, and highlights are found by painting into an image and
 * looking for their colour. Both halves use the same 15 px font and a width of 150, so they wrap
 * alike.
 */
#include "features/search/models/search_rules.h"
#include "shared/widgets/search_widgets.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// Blends of the black text with the white ground are grey, so an exact match with this blue comes
// from a highlight.
const QColor kBlue(0x38, 0x77, 0xFF);

// A size in pixels keeps the wrapping independent of the screen's resolution.
QFont font15()
{
    QFont f;
    f.setPixelSize(15);
    return f;
}

// Rows of the box in which a pixel of the highlight colour was painted.
QList<int> highlightedLines(const QString &text, const QString &keyword, int width, int maxLines)
{
    const QFont font = font15();
    const int line = QFontMetrics(font).height();
    // Six lines leave room below a cap of two, so text painted past the cap would be seen.
    QImage image(width, line * 6, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    HighlightedText::paint(p, QRect(0, 0, width, image.height()), text, font, Qt::black,
                           SearchRules::highlightFormats(text, keyword, kBlue), maxLines);
    p.end();
    QList<int> lines;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            if (image.pixelColor(x, y) == kBlue) {
                if (!lines.contains(y / line))
                    lines << y / line;
                break;
            }
        }
    }
    return lines;
}

} // namespace

class TestHighlightedText final : public QObject {
    Q_OBJECT

private slots:
    void linesAreCapped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        const QString longText = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
        // The cap is a maximum, not a fixed height: a short text takes one line, and so does an
        // empty one.
        QTest::newRow("short") << "ab" << 2 << 1;
        QTest::newRow("long capped") << longText << 2 << 2;
        QTest::newRow("long unlimited") << longText << 0 << 4;
        QTest::newRow("empty") << "" << 2 << 1;
    }
    void linesAreCapped()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        const int line = QFontMetrics(font15()).height();
        const int height = HighlightedText::height(text, font15(), 150, maxLines);
        // A maxLines of 0 means no cap. How many lines the text then takes depends on the font, so
        // the 4 is a lower bound; capped heights must match exactly.
        if (maxLines == 0)
            QVERIFY(height >= lines * line);
        else
            QCOMPARE(height, lines * line);
    }

    // A match on the elided last line keeps its highlight; one cut off by the ellipsis shows nowhere.
    void elidedLineKeepsItsHighlights()
    {
        const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
        QCOMPARE(highlightedLines(text, QStringLiteral("one"), 150, 2), QList<int>{0});
        // Which line "six" falls on depends on the font's widths, so the check asks for one
        // highlighted line without naming it.
        QCOMPARE(highlightedLines(text, QStringLiteral("six"), 150, 2).size(), 1);
        QCOMPARE(highlightedLines(text, QStringLiteral("twelve"), 150, 2), QList<int>{});
        // The same keyword is painted once the cap is lifted, so the empty list above comes from
        // the cut and not from a failed match.
        QVERIFY(highlightedLines(text, QStringLiteral("twelve"), 150, 0).size() == 1);
    }
};

// Measuring and painting fonts needs a GUI application, which this macro creates.
QTEST_MAIN(TestHighlightedText)
#include "test_highlighted_text.moc"
