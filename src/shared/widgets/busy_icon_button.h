#pragma once

#include <QString>
#include <QToolButton>

class Spinner;

// A round icon button that turns into a small spinner while what it started runs,
// as the viewers' save buttons do. It keeps no keyboard focus: the page keeps the keys.
class BusyIconButton final : public QToolButton {
    Q_OBJECT
public:
    BusyIconButton(const QString &glyph, int side, int glyphSize, const QString &styleSheet, QWidget *parent = nullptr);

    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] Spinner *spinner() const { return _spinner; }

private:
    QString _glyph;
    int _glyphSize;
    bool _busy = false;
    Spinner *_spinner = nullptr;
};
