#pragma once

#include <QString>
#include <QWidget>

// Stands where the input bar would be when the user cannot write, with the reason.
class ChatMutedBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit ChatMutedBar(QString reasonText, QWidget *parent = nullptr);

    [[nodiscard]] QString reasonText() const { return _reason; }
    [[nodiscard]] QSize sizeHint() const override { return {360, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _reason;
};
