#pragma once

#include <QLabel>
#include <QString>

// A short notice along the bottom of a window, above its dialogs; a new one
// replaces the one on screen.
class SnackBar final : public QLabel {
    Q_OBJECT
public:
    static void show(QWidget *context, const QString &text, int durationMs);
    // The text on screen in the context's window, or empty.
    [[nodiscard]] static QString currentText(const QWidget *context);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(const QString &text, QWidget *window);
    void place();
};
