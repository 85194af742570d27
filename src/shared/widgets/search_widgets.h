#pragma once

#include <QFont>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>

class QToolButton;

// Plain text with format ranges laid out in a box: at most maxLines lines
// (0: as many as the width needs), the last one elided when the text is longer.
namespace HighlightedText {
// The height the text takes at that width.
[[nodiscard]] int height(const QString &text, const QFont &font, int width, int maxLines);
// Paints from the top of box; returns the height used.
int paint(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color,
          const QList<QTextLayout::FormatRange> &formats, int maxLines);
} // namespace HighlightedText

// A rounded search box: a magnifier, the field and, while the field holds any
// text, a clear mark that empties it and focuses it again.
class SearchField final : public QWidget {
    Q_OBJECT
public:
    using Colour = std::function<QColor(const QWidget &)>;

    // What the search boxes in use differ in.
    struct Look {
        int height = 36;
        Colour fill;          // unset: the theme's card colour
        int iconSide = 20;
        int iconLeft = 10;
        Colour iconColour;    // unset: the theme's sub text colour
        int textLeft = 34;    // where the typing starts
        int right = 6;        // room right of the clear mark
        int textPx = 0;       // 0: the field's own font size
        Colour textColour;    // unset: the field's own
        bool ownClearMark = true; // false: the line edit's own clear button, no mark beside it
    };

    explicit SearchField(QString hint, QWidget *parent = nullptr);
    SearchField(QString hint, Look look, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *lineEdit() const { return _edit; }
    // Null when the look leaves clearing to the line edit.
    [[nodiscard]] QToolButton *clearButton() const { return _clear; }
    [[nodiscard]] QSize sizeHint() const override { return {320, _look.height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _applyTheme();

    Look _look;
    QLineEdit *_edit;
    QToolButton *_clear = nullptr;
};
