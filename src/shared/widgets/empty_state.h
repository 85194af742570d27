#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

// What a page shows in place of a list with nothing in it: a picture or a glyph,
// a title, a hint and an optional button, in one centred column.
class EmptyState final : public QWidget {
    Q_OBJECT
public:
    using Colour = std::function<QColor(const QWidget &)>;

    // Where the column stands in the widget's height.
    enum class Placement {
        centred,     // the whole column in the middle
        upperThird,  // its top 40 px above a third of the height
        aboveMiddle, // the figure's centre 60 px above the middle, the button 50 px below it
        top,         // at the top, the widget as tall as the column, for a layout to place
    };

    // One line of text; it wraps when flags say so.
    struct Line {
        int px = 14;
        QFont::Weight weight = QFont::Normal;
        Colour colour;  // unset: the theme's sub text colour
        int margin = 0; // on either side
        int height = 0; // 0: what the text takes at the width
        int flags = Qt::AlignCenter;
        int gap = 0;    // to what follows
    };

    // What the pages' empty states differ in.
    struct Look {
        Placement placement = Placement::centred;
        int pictureSide = 120;
        QSize pictureDecode; // empty: read as stored; else through the shared image cache at this size
        int glyphSide = 56;
        Colour glyphColour; // unset: the theme's sub text colour
        bool glyphOnWholePixels = false; // else centred to the half pixel
        int ringSide = 0;   // 0: no ring behind the glyph
        Colour ringColour;
        int figureGap = 12; // below the picture or glyph
        // Drawn in the picture's box while there is no picture (and no glyph).
        std::function<void(QPainter &, const QRect &, const QWidget &)> fallback;
        Line title;
        Line hint;
        QSize button{140, 40};
        int buttonPx = 15;
    };

    struct Content {
        QString picture; // a bundled picture, tried before the glyph
        QString glyph;   // an AppIcon name
        QString title;
        QString hint;
        QString action; // the button's text; no button without it
        bool operator==(const Content &) const = default;
    };

    // The search pages' hints and empty results: a picture or a glyph above one wrapping line,
    // from 40 px above a third of the height.
    [[nodiscard]] static Look searchHint();

    explicit EmptyState(Look look, QWidget *parent = nullptr);

    void setContent(Content content);
    [[nodiscard]] const Content &content() const { return _content; }
    // False when a picture was asked for and could not be read.
    [[nodiscard]] bool hasPicture() const { return !_picture.isNull(); }
    // Where the button is; empty without an action.
    [[nodiscard]] QRect buttonRect() const;

    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    // At the top: the figure and the hint on one line, no narrower than its longest word.
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // The button was tapped.
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Figure { none, picture, glyph, fallback };
    [[nodiscard]] Figure figure() const;
    [[nodiscard]] int figureHeight() const;
    [[nodiscard]] int lineHeight(const Line &line, const QString &text, int width) const;
    [[nodiscard]] int columnHeight(int width) const;
    // The top of the texts below the figure, and the figure's own top (fractional where it is centred).
    [[nodiscard]] int textTop() const;
    [[nodiscard]] qreal figureTop() const;
    [[nodiscard]] QFont fontOf(const Line &line) const;

    Look _look;
    Content _content;
    QImage _picture;
};
