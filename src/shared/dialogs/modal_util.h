#pragma once

#include <QCoroTask>
#include <QPlainTextEdit>
#include <QString>

#include <optional>

class QWidget;

// The input dialog's multi-line field: starts maxLines high, grows to
// maxLines + 2 lines, then scrolls; never holds more than maxLength characters.
class ModalTextArea final : public QPlainTextEdit {
    Q_OBJECT
public:
    ModalTextArea(int maxLength, int maxLines, QWidget *parent = nullptr);

    [[nodiscard]] int heightForLines(int lines) const;
    [[nodiscard]] int visibleLines() const { return _visibleLines; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void enforce();
    void fit();

    int _maxLength;
    int _maxLines;
    int _visibleLines = 0;
};

// The confirm and one-field input dialogs, shown in the window's overlay layer.
class ModalUtil final {
public:
    ModalUtil() = delete;

    static constexpr int kDialogWidth = 340;

    // True for the confirm button, false for the cancel button or the close
    // mark, nothing for a tap outside (which only a dismissible dialog takes).
    // cancelText is the left button's text; a destructive confirm button is red
    // instead of the accent.
    [[nodiscard]] static QCoro::Task<std::optional<bool>> showConfirmDialog(
        QWidget *context, QString title, QString message, QString confirmText = QStringLiteral("确定"),
        QString cancelText = QStringLiteral("取消"), bool destructive = false, bool dismissible = true);

    // A confirm dialog whose body is the given widget, which it takes; at most width wide.
    [[nodiscard]] static QCoro::Task<std::optional<bool>> showContentDialog(
        QWidget *context, QString title, QWidget *body, QString confirmText, QString cancelText = QStringLiteral("取消"),
        int width = kDialogWidth);

    // The trimmed text (possibly empty) for "保存"; nothing otherwise.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> showInputDialog(
        QWidget *context, QString title, QString hintText, int maxLength,
        std::optional<QString> initialValue = std::nullopt, int maxLines = 1);
};
