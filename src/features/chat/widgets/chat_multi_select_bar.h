/*
 * Declares a bar that knows the number of picked messages but not which ones they are: the owner
 * sets the number and answers the four request signals.
 */
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// Replaces the bottom bar while messages are being picked: the count and what
// can be done with the picked messages.
class ChatMultiSelectBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    // Forms the part after the slash and is not enforced here: setCount(51) would read 51/50.
    static constexpr int kMaxPicked = 50;

    explicit ChatMultiSelectBar(QWidget *parent = nullptr);

    void setCount(int count);
    [[nodiscard]] QString countText() const;
    // The buttons are children of the bar and die with it, so callers must not delete them.
    [[nodiscard]] QToolButton *forwardButton() const { return _forward; }
    [[nodiscard]] QToolButton *collectButton() const { return _collect; }
    [[nodiscard]] QToolButton *deleteButton() const { return _delete; }
    [[nodiscard]] QToolButton *cancelButton() const { return _cancel; }

signals:
    void cancelRequested();
    void forwardRequested();
    void collectRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _applyTheme();

    QLabel *_count = nullptr;
    QToolButton *_cancel = nullptr;
    QToolButton *_forward = nullptr;
    QToolButton *_collect = nullptr;
    QToolButton *_delete = nullptr;
};
