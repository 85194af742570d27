#pragma once

#include <QColor>
#include <QMenu>

// A pop-up menu of icon-and-label entries with one row height and icon size;
// a destructive entry draws its label in red.
class AppMenu final : public QMenu {
    Q_OBJECT
public:
    AppMenu(int rowHeight, int iconSize, QWidget *parent = nullptr);

    QAction *addEntry(const QIcon &icon, const QString &label, bool destructive = false);
    // Pops up at globalPos, moved so that the whole menu stays inside window.
    void popupInside(const QWidget *window, QPoint globalPos);
    [[nodiscard]] static bool isDestructive(const QAction *action);
    [[nodiscard]] static QColor destructiveColor() { return QColor(0xFF3B30); }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};
