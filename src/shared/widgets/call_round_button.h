#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// A round call control: a disc with a glyph, and a label under it when it has one; disc and
// label together take the tap. With a fill it always wears that colour; without one it is a
// toggle whose active look is a solid white disc with a dark glyph, else white seen through.
class CallRoundButton final : public QAbstractButton {
    Q_OBJECT
public:
    CallRoundButton(int diameter, QColor fill, QString icon, QWidget *parent = nullptr);

    void setLook(const QString &icon, const QString &label, bool active);
    [[nodiscard]] bool isActiveLook() const { return _active; }
    [[nodiscard]] const QString &icon() const { return _icon; }
    [[nodiscard]] int diameter() const { return _diameter; }

    // A toggle's disc while not active: white at this alpha.
    void setIdleAlpha(int alpha);
    // The glyph's side; by default 0.45 of the diameter.
    void setGlyphSize(qreal size);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _diameter;
    QColor _fill;
    QString _icon;
    bool _active = false;
    int _idleAlpha = 0x40;
    qreal _glyph = 0;
};
