#pragma once

#include <QFont>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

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

// The search box of both search pages: a magnifier, the field and, while the
// field holds any text, a clear mark that empties it and focuses it again.
class SearchField final : public QWidget {
    Q_OBJECT
public:
    SearchField(QString hint, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *lineEdit() const { return _edit; }
    [[nodiscard]] QToolButton *clearButton() const { return _clear; }
    [[nodiscard]] QSize sizeHint() const override { return {320, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLineEdit *_edit;
    QToolButton *_clear;
};
