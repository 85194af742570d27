#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

// "备注": edits a friend's remark and closes with the new text. The field
// takes at most 20 characters as the user sees them; "完成" takes a trimmed
// text of at most 20 UTF-16 units, and an empty one returns the initial remark.
class EditRemarkPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 20;

    explicit EditRemarkPage(QString initialRemark, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *field() const { return _field; }
    [[nodiscard]] QString initialRemark() const { return _initial; }

    // The text cut after its first maxCharacters user-perceived characters.
    [[nodiscard]] static QString capCharacters(const QString &text, int maxCharacters);

    void done();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString _initial;
    QLineEdit *_field = nullptr;
};
