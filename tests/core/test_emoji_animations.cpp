// The fifty bundled emoji animations as the chat shows them, next to the colour
// emoji font's glyph the conversation list shows for the same character. The
// contact sheet lands under ORVANE_SCREENSHOT_DIR for a person to compare.
#include "core/common/emoji_tables.h"
#include "core/common/lottie_service.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QTest>

namespace {

// Frames are asked for at this size with ratio 1.0, so each is 96 by 96 real pixels, 9216 in all.
constexpr int kPx = 96;
constexpr int kLabelPx = 18;
constexpr int kGap = 8;
constexpr int kColumns = 5;

// One table entry with the three frames the checks compare: the start, the last but one and the
// final one.
struct Emoji {
    QString name;
    QString code;
    QImage first;
    QImage beforeLast;
    QImage resting;
};

// True if any pixel of the outermost rows and columns has some coverage, however faint. One loop
// walks all four sides; the tests of i against w and h keep it inside the shorter side when the
// image is not square.
bool touchesTheEdge(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    for (int i = 0; i < qMax(w, h); ++i) {
        if ((i < w && (qAlpha(image.pixel(i, 0)) > 0 || qAlpha(image.pixel(i, h - 1)) > 0))
            || (i < h && (qAlpha(image.pixel(0, i)) > 0 || qAlpha(image.pixel(w - 1, i)) > 0)))
            return true;
    }
    return false;
}

// The share of pixels whose colour or coverage differs by more than antialiasing noise.
double differingShare(const QImage &a, const QImage &b)
{
    // Both images must have the same size, since b is read at a's coordinates. The channel
    // differences are summed: 24 in each of the four channels makes 96 and does not count, while
    // 25 in each makes 100 and does.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int delta = qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q))
                + qAbs(qAlpha(p) - qAlpha(q));
            differing += delta > 96 ? 1 : 0;
        }
    }
    // The cast keeps the division from being done in integers, which would give 0 for everything
    // short of a full difference.
    return double(differing) / (a.width() * a.height());
}

// Draws the character centred at 72 px (96 * 3 / 4) on a canvas of the same size as a frame. Qt
// substitutes another font where the named one is not installed, so the picture depends on the
// machine.
QImage fontGlyph(const QString &character)
{
    QImage image(kPx, kPx, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be filled before anything is drawn over
    // it.
    image.fill(Qt::transparent);
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(kPx * 3 / 4);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, character);
    return image;
}

} // namespace

class TestEmojiAnimations final : public QObject {
    Q_OBJECT

    QList<Emoji> _emoji;

private slots:
    // Runs once before the other slots and renders every frame they share. A failed check here
    // makes Qt Test skip them, so they never work on a partly filled list.
    void initTestCase()
    {
        LottieService &service = LottieService::instance();
        for (const auto &[name, code] : emojiNameToCodeMap().entries()) {
            const QString path = emojiLottiePathForCode(code);
            const auto info = service.info(path);
            // The value is dereferenced for its frame count just below, so it has to be present
            // first.
            QVERIFY2(info.has_value(), qPrintable(path));
            const QSize size(kPx, kPx);
            // Frames count from 0: an animation of 60 frames has its last at 59, and frameCount -
            // 2 picks 58.
            _emoji.append({name, code, service.frame(path, 0, size, 1.0),
                           service.frame(path, info->frameCount - 2, size, 1.0), service.finalFrame(path, size, 1.0)});
            QVERIFY2(!_emoji.last().resting.isNull(), qPrintable(path));
        }
        QCOMPARE(_emoji.size(), 50);
    }

    void restingFramesFitTheCanvas()
    {
        // A shape past the canvas is cut off in the chat, where nothing shows what is missing.
        for (const Emoji &emoji : std::as_const(_emoji))
            QVERIFY2(!touchesTheEdge(emoji.resting), qPrintable(emoji.code));
    }

    void animationsMoveAndSettleWithoutAJump()
    {
        for (const Emoji &emoji : std::as_const(_emoji)) {
            // Of 9216 pixels at least 461 must change between start and rest, or the animation
            // hardly moves.
            QVERIFY2(differingShare(emoji.first, emoji.resting) > 0.05, qPrintable(emoji.code));
            // At most 184 pixels may change in the last step, otherwise the drawing would visibly
            // jump into its resting pose.
            QVERIFY2(differingShare(emoji.beforeLast, emoji.resting) < 0.02, qPrintable(emoji.code));
        }
    }

    void noTwoEmojiRestOnTheSameDrawing()
    {
        for (qsizetype i = 0; i < _emoji.size(); ++i) {
            // Starting at i + 1 compares each pair once and never an emoji with itself: 1225 pairs
            // for 50 entries.
            for (qsizetype j = i + 1; j < _emoji.size(); ++j) {
                const double share = differingShare(_emoji.at(i).resting, _emoji.at(j).resting);
                QVERIFY2(share > 0.02, qPrintable(_emoji.at(i).code + u" ~ "_qs + _emoji.at(j).code));
            }
        }
    }

    void contactSheetBesideTheFontGlyphs()
    {
        // A cell holds the animation frame, a gap and the font glyph side by side, 96 + 8 + 96 =
        // 200 px, with the label strip below.
        const int cellWidth = 2 * kPx + kGap;
        const int cellHeight = kPx + kLabelPx;
        // Rounds up so that a part-filled last row still gets its space: 50 entries give 10 rows,
        // 51 would give 11.
        const int rows = int((_emoji.size() + kColumns - 1) / kColumns);
        QImage sheet(kGap + kColumns * (cellWidth + 2 * kGap), kGap + rows * (cellHeight + kGap),
                     QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(0xF4, 0xF4, 0xF6));
        QPainter painter(&sheet);
        QFont label(QStringLiteral("Noto Sans CJK SC"));
        label.setPixelSize(12);
        painter.setFont(label);
        painter.setPen(QColor(0x55, 0x55, 0x5E));
        for (qsizetype i = 0; i < _emoji.size(); ++i) {
            const Emoji &emoji = _emoji.at(i);
            // Entry 7 falls in column 2 of row 1, so it starts at x = 8 + 2 * 216 = 440 and y = 8
            // + 122 = 130.
            const QPoint origin(kGap + int(i % kColumns) * (cellWidth + 2 * kGap),
                                kGap + int(i / kColumns) * (cellHeight + kGap));
            painter.drawImage(origin, emoji.resting);
            const QImage glyph = fontGlyph(codeToChar(emoji.code));
            painter.drawImage(origin + QPoint(kPx + kGap, 0), glyph);
            painter.drawText(QRect(origin + QPoint(0, kPx), QSize(cellWidth, kLabelPx)), Qt::AlignCenter,
                             emoji.code + u"  "_qs + emoji.name);
        }
        // Painting is ended before the sheet is written, so the file gets the finished picture.
        painter.end();

        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        // The result is not looked at here; a folder that could not be made shows up as a failed
        // save.
        QDir().mkpath(dir);
        const QString file = QDir(dir).filePath(QStringLiteral("emoji_animations.png"));
        QVERIFY(sheet.save(file));
        qInfo("contact sheet: %s", qPrintable(file));
    }
};

// Drawing text with QFont needs a GUI application object, which the guiless main does not create.
QTEST_MAIN(TestEmojiAnimations)
#include "test_emoji_animations.moc"
