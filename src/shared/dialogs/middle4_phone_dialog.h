#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class OverlayEntry;
class QLineEdit;

// Asks for the four hidden middle digits of a masked phone number.
class Middle4PhoneDialog final : public QWidget {
    Q_OBJECT
public:
    using OnCompleted = std::function<void(QString phone)>;
    static constexpr int kWidth = 320;

    Middle4PhoneDialog(QString maskedPhone, OnCompleted onCompleted, QWidget *parent = nullptr);

    // Completes when the dialog closes; a tap outside closes it and reports nothing.
    static QCoro::Task<> show(QWidget *context, QString maskedPhone, OnCompleted onCompleted);

    // The visible parts around the field; both empty for a number shorter than 11.
    [[nodiscard]] static QString visiblePrefix(const QString &maskedPhone);
    [[nodiscard]] static QString visibleSuffix(const QString &maskedPhone);

    [[nodiscard]] QLineEdit *field() const { return _field; }
    void _onConfirm();

private:
    QString _maskedPhone;
    OnCompleted _onCompleted;
    QLineEdit *_field = nullptr;
    OverlayEntry *_entry = nullptr;
};
