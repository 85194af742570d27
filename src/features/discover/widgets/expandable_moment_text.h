#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QTextLayout;

// A post's text folded after a few lines, with "全文"/"收起" when it is longer.
class ExpandableMomentText final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFontPixels = 15;
    static constexpr double kLineHeight = 1.4;

    explicit ExpandableMomentText(QString text, int maxLines = 4, QWidget *parent = nullptr);
    ~ExpandableMomentText() override;

    // What heightForWidth gives for a widget with that font, without one: lists measure rows
    // before they make them.
    [[nodiscard]] static int heightFor(const QString &text, const QFont &base, int width, int maxLines, bool expanded);

    [[nodiscard]] QString text() const { return _text; }
    // The lines the whole text takes at the width.
    [[nodiscard]] int lineCount(int width) const;
    [[nodiscard]] bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    [[nodiscard]] bool hasToggle() const;
    // "全文" while folded, "收起" while open; empty without a toggle.
    [[nodiscard]] QString toggleText() const;
    [[nodiscard]] QRect toggleRect() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] static QFont textFontFor(const QFont &base);
    [[nodiscard]] static std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &base, int width);
    [[nodiscard]] QFont _textFont() const;
    [[nodiscard]] QFont _toggleFont() const;
    [[nodiscard]] int _lineStep() const;
    [[nodiscard]] int _toggleHeight() const;
    // Laid out at the width, once per width.
    [[nodiscard]] const QTextLayout &_layout(int width) const;
    [[nodiscard]] int _shownLines(int width) const;

    QString _text;
    int _maxLines;
    bool _expanded = false;
    mutable std::unique_ptr<QTextLayout> _laid;
    mutable int _laidWidth = -1;
};
