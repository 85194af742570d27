/*
 * Draws a radar disk whose moving parts are worked out afresh in each paint from the current
 * values of three endlessly looping animations. Every animation tick asks for a repaint, and
 * paintEvent turns the values into angles, radii and opacities. Showing, hiding and changing the
 * sweep all end in _syncAnimations, which decides from visibility and the sweep flag what should
 * run.
 */
#include "features/message/widgets/cyber_radar_hud_painter.h"

#include "core/theme/app_icon.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <QtMath>

namespace {

// Returns a stopped animation owned by parent. One-way loops run 0 to 1 and jump back, which does
// not show when the value is used as a full turn, because 0 and 360 degrees coincide. Values that
// are not angles need backAndForth: kPulseMs of 1400 then gives a 2800 ms cycle without a jump.
QVariantAnimation *loop(QObject *parent, int durationMs, bool backAndForth)
{
    auto *a = new QVariantAnimation(parent);
    a->setStartValue(0.0);
    if (backAndForth) {
        // Forwards then backwards, each leg one duration long.
        a->setKeyValueAt(0.5, 1.0);
        a->setEndValue(0.0);
        a->setDuration(durationMs * 2);
    } else {
        a->setEndValue(1.0);
        a->setDuration(durationMs);
    }
    a->setLoopCount(-1);
    return a;
}

// Reads 0 before the first start, so painting needs no check for an idle animation.
double phase(const QVariantAnimation *a)
{
    return a->currentValue().toDouble();
}

} // namespace

// Nothing starts here; the first show event does that through _syncAnimations.
CyberRadarHUDPainter::CyberRadarHUDPainter(QWidget *parent)
    : QWidget(parent)
    , _radarController(loop(this, kRadarMs, false))
    , _pulseController(loop(this, kPulseMs, true))
    , _satelliteController(loop(this, kSatelliteMs, false))
{
    setMinimumSize(200, 200);
    for (QVariantAnimation *a : {_radarController, _pulseController, _satelliteController})
        connect(a, &QVariantAnimation::valueChanged, this, [this]() { update(); });
}

CyberRadarHUDPainter::~CyberRadarHUDPainter() = default;

void CyberRadarHUDPainter::setAccent(const QColor &accent)
{
    if (_accent == accent)
        return;
    _accent = accent;
    update();
}

void CyberRadarHUDPainter::setSweeping(bool sweeping)
{
    _sweeping = sweeping;
    // Stopping first makes a repeated setSweeping(true) restart the beam, since only a start from
    // the stopped state rewinds to 0. While hidden it stays stopped until the next show.
    if (sweeping)
        _radarController->stop();
    _syncAnimations();
    update();
}

void CyberRadarHUDPainter::setCentre(const QString &text, const QString &iconName)
{
    if (_centreText == text && _centreIcon == iconName)
        return;
    _centreText = text;
    _centreIcon = iconName;
    update();
}

bool CyberRadarHUDPainter::isAnimating() const
{
    for (const QVariantAnimation *a : {_radarController, _pulseController, _satelliteController})
        if (a->state() == QAbstractAnimation::Running)
            return true;
    return false;
}

void CyberRadarHUDPainter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _syncAnimations();
}

void CyberRadarHUDPainter::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _syncAnimations();
}

void CyberRadarHUDPainter::_syncAnimations()
{
    const bool visible = isVisible();
    const auto drive = [](QVariantAnimation *a, bool run) {
        // Pausing keeps the phase, so the marker and the ring carry on where they were when the
        // widget is shown again.
        if (!run) {
            if (a->state() == QAbstractAnimation::Running)
                a->pause();
            return;
        }
        if (a->state() == QAbstractAnimation::Paused)
            a->resume();
        else if (a->state() == QAbstractAnimation::Stopped)
            a->start();
    };
    drive(_pulseController, visible);
    drive(_satelliteController, visible);
    // With the sweep off the beam is stopped, not paused, so a later sweep cannot resume at an old
    // angle.
    if (!_sweeping && _radarController->state() != QAbstractAnimation::Stopped)
        _radarController->stop();
    else
        drive(_radarController, visible && _sweeping);
}

void CyberRadarHUDPainter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // The 12 pixel margin leaves room for the marker's glow, which reaches 10 pixels beyond the
    // outer ring. At 260 by 260 the radius is 118.
    const double radius = std::min(area.width(), area.height()) / 2.0 - 12.0;
    if (radius <= 0)
        return;
    const QPointF c = area.center();
    QColor faint = _accent;

    // Range rings and the cross hair.
    for (int i = 1; i <= 3; ++i) {
        faint.setAlphaF(0.10 + 0.06 * i);
        p.setPen(QPen(faint, i == 3 ? 1.6 : 1.0));
        p.setBrush(Qt::NoBrush);
        const double r = radius * i / 3.0;
        p.drawEllipse(c, r, r);
    }
    faint.setAlphaF(0.12);
    p.setPen(QPen(faint, 1.0, Qt::DashLine));
    p.drawLine(QPointF(c.x() - radius, c.y()), QPointF(c.x() + radius, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - radius), QPointF(c.x(), c.y() + radius));

    // The pulsing ring.
    const double pulse = phase(_pulseController);
    QColor ring = _accent;
    ring.setAlphaF(0.25 + 0.45 * (1.0 - pulse));
    p.setPen(QPen(ring, 2.0 + 2.0 * pulse));
    // As pulse goes from 0 to 1 the ring widens from 0.42 to 0.54 of the radius and thickens from
    // 2 to 4 pixels while its opacity falls from 0.70 to 0.25. It stays hollow because the range
    // rings left the brush empty.
    const double pr = radius * (0.42 + 0.12 * pulse);
    p.drawEllipse(c, pr, pr);

    // The beam: a fading conical sector behind its leading edge.
    if (_sweeping) {
        const double angle = 360.0 * phase(_radarController);
        // Conical gradients run counter-clockwise, so the negated angle turns the beam clockwise
        // and the colours after position 0 trail behind it. The fade to 0.25 covers a quarter
        // turn, and the clear stop at 1.0 gives the head its sharp front edge.
        QConicalGradient beam(c, -angle);
        QColor head = _accent;
        head.setAlphaF(0.55);
        QColor tail = _accent;
        tail.setAlphaF(0.0);
        beam.setColorAt(0.0, head);
        beam.setColorAt(0.25, tail);
        beam.setColorAt(1.0, tail);
        QPainterPath disk;
        disk.addEllipse(c, radius, radius);
        p.fillPath(disk, beam);
    }

    // The orbiting marker.
    const double orbit = 2.0 * M_PI * phase(_satelliteController);
    // The y axis points down, so a growing angle moves the marker clockwise, as the beam does,
    // starting at the right.
    const QPointF marker(c.x() + radius * std::cos(orbit), c.y() + radius * std::sin(orbit));
    QRadialGradient glow(marker, 10);
    QColor glowColor = _accent;
    glow.setColorAt(0.0, glowColor);
    // Only the alpha changes, so the glow fades out in the accent's own hue.
    glowColor.setAlphaF(0.0);
    glow.setColorAt(1.0, glowColor);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(marker, 10, 10);
    p.setBrush(_accent);
    p.drawEllipse(marker, 3.5, 3.5);

    // The centre.
    const QRectF centre(c.x() - radius * 0.35, c.y() - radius * 0.35, radius * 0.7, radius * 0.7);
    if (!_centreText.isEmpty()) {
        QFont f = font();
        f.setPixelSize(int(radius * 0.26));
        f.setBold(true);
        p.setFont(f);
        p.setPen(_accent);
        p.drawText(centre, Qt::AlignCenter, _centreText);
    } else {
        AppIcon::paint(p, _centreIcon, centre.adjusted(radius * 0.08, radius * 0.08, -radius * 0.08, -radius * 0.08),
                       _accent);
    }
}
