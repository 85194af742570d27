#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

// A bundled picture that is a button: the toggles and "+" of the narrow input row.
class ChatPictureButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 28;

    ChatPictureButton(const QString &objectName, QWidget *parent = nullptr);

    void setPicture(const QString &resource);
    // The resource path shown now.
    [[nodiscard]] QString picture() const { return _resource; }

    [[nodiscard]] QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _resource;
    QPixmap _picture;
};
