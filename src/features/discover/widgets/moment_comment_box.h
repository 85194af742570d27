#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The bar a comment or a reply is typed in, along the bottom of the feed. It keeps nothing
// of its own: the feed reads the input, trims it and refuses an empty one.
class MomentCommentBox final : public QWidget {
    Q_OBJECT
public:
    explicit MomentCommentBox(QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *input() const { return _input; }
    [[nodiscard]] QPushButton *sendButton() const { return _send; }
    // "" for a comment on the post itself.
    void setReplyToNickName(const QString &name);
    [[nodiscard]] static QString hintFor(const QString &replyToNickName);

signals:
    // "发送" was pressed; Enter in the input is the input's own business.
    void sendRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _applyTheme();

    QLineEdit *_input = nullptr;
    QPushButton *_send = nullptr;
};
