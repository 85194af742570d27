#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The bar a comment or a reply is typed in. It owns its line edit, the text and the
// focus in one; the host reads, clears and focuses it through input() and decides what
// "发送" does with the text.
class MomentCommentBox final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFieldHeight = 40;
    static constexpr int kButtonHeight = 32;

    explicit MomentCommentBox(QString replyToNickName = {}, QWidget *parent = nullptr);

    // "回复 <name>..." for a reply, "评论..." for a comment on the post.
    [[nodiscard]] static QString hintFor(const QString &replyToNickName);

    [[nodiscard]] QLineEdit *input() const { return _input; }
    [[nodiscard]] QPushButton *sendButton() const { return _send; }
    [[nodiscard]] QString replyToNickName() const { return _replyToNickName; }
    void setReplyToNickName(const QString &name);

signals:
    void sendRequested();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _applyTheme();
    // The bar stands above an on-screen keyboard while one is shown.
    void _applyKeyboardInset();

    QString _replyToNickName;
    QLineEdit *_input = nullptr;
    QPushButton *_send = nullptr;
};
