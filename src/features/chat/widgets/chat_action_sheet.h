#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

// Two full-width choices with a thin divider between them, a gap, then "取消": the
// call sheet and the forward options.
class ChatActionSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kGap = 8;
    static constexpr int kRadius = 16;

    ChatActionSheet(const QString &first, const QString &second, QWidget *parent = nullptr);

    // The index of the choice (0 or 1); nothing for "取消" or a dismissal.
    [[nodiscard]] static QCoro::Task<std::optional<int>> ask(QWidget *context, QString first, QString second);

    // 0 and 1 the choices, 2 "取消".
    [[nodiscard]] QPushButton *button(int index) const { return _buttons.value(index); }

signals:
    void chosen(int index);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _applyTheme();

    QList<QPushButton *> _buttons;
    QWidget *_divider = nullptr;
};
