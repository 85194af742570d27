#pragma once

#include <QString>
#include <QWidget>

// The placeholder of an empty desktop detail pane.
class DesktopEmptyPanel final : public QWidget {
    Q_OBJECT
public:
    DesktopEmptyPanel(QString imagePath, QString title, QString hint, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] QString hint() const { return _hint; }
    // False when the picture could not be loaded and the drawn icon stands in.
    [[nodiscard]] bool hasPicture() const { return !_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
    QString _hint;
    QPixmap _picture;
};
