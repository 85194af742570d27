#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class OverlayEntry;
class QLabel;

// The six cells of the entry: filled dots only, never a digit, and nothing an
// accessibility tool or a grab could read the digits from.
class PayPasswordCells final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCells = 6;
    explicit PayPasswordCells(QWidget *parent = nullptr);
    void setFilled(int count);
    [[nodiscard]] int filled() const { return _filled; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _filled = 0;
};

// The bottom sheet with its own keypad for the six-digit pay password.
class PayPasswordDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLength = 6;
    static constexpr int kCloseDelayMs = 150;

    explicit PayPasswordDialog(QString amount, QWidget *parent = nullptr);
    ~PayPasswordDialog() override;

    // The six digits, or nothing when closed by its close icon or a tap outside.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> show(QWidget *context, QString amount);

    [[nodiscard]] QString amount() const { return _amount; }
    // How many digits are entered; the digits themselves are not readable.
    [[nodiscard]] int enteredCount() const { return int(_digits.size()); }

    void _onKeyTap(QChar digit);
    void _onBackspace();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finish();
    void wipe();

    QString _amount;
    QString _digits;
    PayPasswordCells *_cells = nullptr;
    OverlayEntry *_entry = nullptr;
    bool _finishing = false;
};

// Tells a user without a pay password to set one; returns at once. "去设置"
// closes it and opens "/set_pay_password".
void showSetPayPasswordPrompt(QWidget *context);
