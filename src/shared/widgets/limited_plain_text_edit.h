#pragma once

#include <QPlainTextEdit>

class QMimeData;

// A borderless multi-line field that never holds more than maxLength UTF-16 units: typing
// that would pass the limit is refused, a paste is cut to what fits (never inside a surrogate
// pair). It grows with its text from one line to maxLines, then scrolls.
class LimitedPlainTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    LimitedPlainTextEdit(int maxLength, int maxLines, QWidget *parent = nullptr);

    [[nodiscard]] int maxLength() const { return _maxLength; }
    [[nodiscard]] int visibleLines() const { return _visibleLines; }
    // How many units an edit replacing the selection may insert.
    [[nodiscard]] int room() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _enforce();
    void _fit();

    int _maxLength;
    int _maxLines;
    int _visibleLines = 1;
    QString _accepted;
};
