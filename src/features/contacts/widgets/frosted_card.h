#pragma once

#include <QPixmap>
#include <QWidget>

// A card that shows what lies behind it blurred, under a veil of the card
// colour, with its top corners rounded. Qt Widgets cannot blur what is behind
// a child, so the owner hands it a picture of that background.
class FrostedCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 30;
    static constexpr int kPictureHeight = 160;

    explicit FrostedCard(QWidget *parent = nullptr);

    // The background under the card's own rectangle, unblurred.
    void setBackdrop(const QPixmap &behind);
    [[nodiscard]] bool hasBackdrop() const { return !_blurred.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap _blurred;
    QPixmap _topPicture;
};
