#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The diagnosis screen's radar disk: an orbiting marker, a pulsing ring and, while
// sweeping, a rotating beam, with a percentage or a verdict icon in the centre. Its
// animations run only while it is visible.
class CyberRadarHUDPainter final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadarMs = 1800;
    static constexpr int kPulseMs = 1400;
    static constexpr int kSatelliteMs = 4000;

    explicit CyberRadarHUDPainter(QWidget *parent = nullptr);
    ~CyberRadarHUDPainter() override;

    void setAccent(const QColor &accent);
    // Starts the beam from its start angle, or stops it.
    void setSweeping(bool sweeping);
    // The centre shows text when it is not empty, else the icon.
    void setCentre(const QString &text, const QString &iconName);

    [[nodiscard]] bool isSweeping() const { return _sweeping; }
    [[nodiscard]] QColor accent() const { return _accent; }
    [[nodiscard]] QString centreText() const { return _centreText; }
    [[nodiscard]] QString centreIcon() const { return _centreIcon; }
    // Whether any of the three animations is running now.
    [[nodiscard]] bool isAnimating() const;

    [[nodiscard]] QSize sizeHint() const override { return {260, 260}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _syncAnimations();

    QVariantAnimation *_radarController;
    QVariantAnimation *_pulseController;
    QVariantAnimation *_satelliteController;
    QColor _accent{0x00, 0xE5, 0xFF};
    QString _centreText;
    QString _centreIcon{QStringLiteral("bolt")};
    bool _sweeping = false;
};
