#pragma once

#include <QColor>
#include <QMenu>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

// Read-only text that the user can select with the mouse and copy, sized to its
// document. A press held 400 ms without moving more than 10 px calls onLongPress at
// the press point and shows no selection menu for that press; shorter presses and
// drags select as usual. A clear from ChatSelectionManager drops a non-empty selection.
class SelectionWithCustomLongPress : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 400;
    static constexpr int kMoveTolerancePx = 10;

    explicit SelectionWithCustomLongPress(QWidget *parent = nullptr);
    ~SelectionWithCustomLongPress() override;

    void setSelectionColors(const QColor &selectionColor, const QColor &handleColor);
    [[nodiscard]] QColor selectionColor() const { return _selectionColor; }
    [[nodiscard]] QColor handleColor() const { return _handleColor; }
    // Receives the global press point.
    void setOnLongPress(std::function<void(QPoint)> onLongPress) { _onLongPress = std::move(onLongPress); }

    // The text wraps at this width; narrower text keeps its own width.
    void setMaximumTextWidth(int width);
    [[nodiscard]] int maximumTextWidth() const { return _maxTextWidth; }
    [[nodiscard]] QString selectedText() const;
    [[nodiscard]] bool hasSelectedText() const;
    // The selection menu while it is open.
    [[nodiscard]] QMenu *selectionMenu() const { return _menu; }

    // Wraps `doc` at `maxWidth`, narrower when its text is, and returns the size it then takes.
    static QSize fitDocument(QTextDocument *doc, int maxWidth);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    // Subclasses call this after they change the document.
    void documentChanged();
    // The size the text takes wrapped at maxWidth. The view's own document answers only as far
    // as the view has laid it out, so a subclass that can build its text afresh measures that.
    [[nodiscard]] virtual QSize measuredSize(int maxWidth);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    [[nodiscard]] bool longPressFired() const { return _longPressFired; }

private:
    void cancelTimer();
    void onClear();
    void relayout();

    QColor _selectionColor;
    QColor _handleColor;
    std::function<void(QPoint)> _onLongPress;
    std::unique_ptr<ClockTimer> _timer;
    std::optional<QPoint> _downPosition;
    bool _longPressFired = false;
    QPointer<QMenu> _menu;
    int _maxTextWidth = 480;
    QSize _laidOut;
};
