#pragma once

#include <QSize>
#include <QStringList>
#include <QString>

class OverlayEntry;
class QWidget;

// A chat video over the window on the desktop layout: a dark barrier and the player,
// inset from the window's edges and no larger than a player needs.
class ChatVideoDialog final {
public:
    static constexpr int kInset = 40;
    static constexpr QSize kMaxSize{850, 520};

    [[nodiscard]] static QSize sizeFor(QSize window);
    // ownFiles: the addresses that are the user's own files on this machine.
    static OverlayEntry *open(QWidget *context, const QString &videoUrl, bool canSave, const QStringList &ownFiles = {});
};
