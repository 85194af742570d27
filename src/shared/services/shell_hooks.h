#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Seams for the loading cover and the two-choice dialog, so the overlay layer
// can take them over; the defaults are plain Qt.
class ShellHooks final {
public:
    using ShowLoading = std::function<void(QWidget *context, const QString &text)>;
    // One cover at a time, as the overlay layer keeps it: hiding needs no context.
    using HideLoading = std::function<void()>;
    // True for the accepting action, false for the other one, nothing when dismissed.
    using Choice = std::function<QCoro::Task<std::optional<bool>>(QWidget *context, QString title, QString text,
                                                                  QString rejectText, QString acceptText)>;

    [[nodiscard]] static ShowLoading &showLoading();
    [[nodiscard]] static HideLoading &hideLoading();
    [[nodiscard]] static Choice &choice();

    // The defaults: the context's window refuses input while loading; a message box.
    static void plainShowLoading(QWidget *context, const QString &text);
    static void plainHideLoading();
    [[nodiscard]] static QCoro::Task<std::optional<bool>> plainChoice(QWidget *context, QString title, QString text,
                                                                      QString rejectText, QString acceptText);
};
