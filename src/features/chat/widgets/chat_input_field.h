#pragma once

#include <QTextEdit>

#include <functional>

// The composer's text field: plain text only, growing with its text between two
// heights, and one hook on the mime-data path that every paste takes (keys, menu, drop).
class ChatInputField final : public QTextEdit {
    Q_OBJECT
public:
    // True when the hook took the data itself and no text must be inserted.
    using PasteHook = std::function<bool(const QMimeData *source)>;

    explicit ChatInputField(QWidget *parent = nullptr);

    void setPasteHook(PasteHook hook) { _pasteHook = std::move(hook); }
    // Grows with the text from at least minLines (and minHeight) up to maxHeight, then scrolls.
    void setHeightBounds(int minHeight, int maxHeight, int minLines);
    // 1.6 on the desktop, the font's own on the narrow layout.
    void setLineHeight(qreal factor);
    [[nodiscard]] int minimumFieldHeight() const { return _minHeight; }
    [[nodiscard]] int minimumLines() const { return _minLines; }
    // Whether an input method is composing text that is not committed yet.
    [[nodiscard]] bool hasPreedit() const;
    // Replaces the text without leaving an undo step for the caller's own changes.
    void setTextAndSelection(const QString &text, int base, int extent);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLineHeight();
    void refit();
    [[nodiscard]] int lineSpacing() const;

    PasteHook _pasteHook;
    int _minHeight = 0;
    int _maxHeight = QWIDGETSIZE_MAX;
    int _minLines = 1;
    qreal _lineHeight = 1.0;
    int _fitted = -1;
};
