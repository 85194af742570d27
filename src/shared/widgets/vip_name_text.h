#pragma once

#include "core/common/clock.h"

#include <QImage>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

// A badge picture by type: "official", "lianghao", "vip", "svip", "zhizunvip".
class UserBadge final : public QWidget {
    Q_OBJECT
public:
    UserBadge(QString type, double size, QWidget *parent = nullptr);

    [[nodiscard]] QString type() const { return _type; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] static bool isAnimatedType(const QString &type);
    // The asset the type shows in the given theme; empty for an unknown type.
    [[nodiscard]] static QString assetFor(const QString &type, bool dark);
    // The asset as one still picture (an animated one's first frame), for painting without a
    // widget; null when the asset is missing.
    [[nodiscard]] static QImage stillFor(const QString &type, bool dark);
    // The badge's box for a picture of the given size.
    [[nodiscard]] static QSize sizeFor(const QString &type, double size, QSize picture);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void loadAsset();

    QString _type;
    double _size;
    QPixmap _still;
    QPointer<QMovie> _movie;
};

// A name coloured by VIP level and premium number, with optional badges,
// keyword highlighting and copy on long press.
class VipNameText final : public QWidget {
    Q_OBJECT
public:
    enum class NameColour { supremeGradient, svipGradient, gold, premiumRed, base };
    static constexpr int kLongPressMs = 500;

    struct Options {
        int vipLevel = 0;
        bool isLiang = false;
        bool isOfficial = false;
        bool showBadges = false;
        std::optional<double> badgeSize;
        QString highlight;
        // The matches' colour; invalid: the list blue.
        QColor highlightColor;
        QFont font;
        QColor baseColor;
    };

    VipNameText(QString name, Options options, QWidget *parent = nullptr);

    [[nodiscard]] static int parseVipStatus(const QVariant &status, const QVariant &levelName = {});
    [[nodiscard]] static bool checkIsLiang(const QVariant &value);
    [[nodiscard]] static NameColour colourFor(int vipLevel, bool isLiang);
    // Badge types after the name, in order.
    [[nodiscard]] static QStringList badgeTypesFor(int vipLevel, bool isLiang, bool isOfficial, bool showBadges);
    // Ranges (start, length) of the keyword, case-insensitive, left to right, without overlap.
    [[nodiscard]] static QList<QPair<int, int>> highlightRanges(const QString &name, const QString &keyword);
    // The name and its badges (still pictures) painted into box, vertically centred, for lists
    // that paint rows without widgets; the name yields space to the badges. Returns the width used.
    static int paintName(QPainter *p, const QRect &box, const QString &name, const Options &options, bool dark);

    [[nodiscard]] QString name() const { return _name; }
    [[nodiscard]] NameColour nameColour() const { return colourFor(_options.vipLevel, _options.isLiang); }
    [[nodiscard]] QStringList badgeTypes() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The name alone, leaving reserved pixels on the right for the badges; returns its width.
    static int paintText(QPainter *p, const QRect &box, const QString &name, const Options &options, int reserved);
    [[nodiscard]] static double badgeSizeFor(const QString &type, const Options &options);

    void copyName();
    void layoutBadges();
    [[nodiscard]] int badgesWidth() const;

    QString _name;
    Options _options;
    QList<UserBadge *> _badges;
    std::unique_ptr<ClockTimer> _longPress;
};
