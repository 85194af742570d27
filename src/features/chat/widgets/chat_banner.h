#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

// One banner line above the chat's messages: a coloured label, the text cut
// to one line, an optional chevron and a thin line beneath. Hidden while it
// has no text; a tap anywhere reports itself.
class ChatBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    ChatBanner(QString label, QColor labelColor, bool chevron, QWidget *parent = nullptr);

    [[nodiscard]] QString label() const { return _label; }
    [[nodiscard]] QString line() const { return _line; }
    [[nodiscard]] QSize sizeHint() const override { return {360, kHeight}; }

signals:
    void tapped();

protected:
    void setLine(const std::optional<QString> &line);
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _label;
    QColor _labelColor;
    bool _chevron;
    QString _line;
};
