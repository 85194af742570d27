#pragma once

#include <QSize>
#include <QStringList>

class OverlayEntry;
class QWidget;

// The chat's pictures over the window on the desktop layout: a dark barrier and
// the viewer, inset from the window's edges and no larger than the viewer needs.
class ChatGalleryDialog final {
public:
    static constexpr int kInset = 40;
    static constexpr QSize kMaxSize{960, 720};

    [[nodiscard]] static QSize sizeFor(QSize window);
    // ownFiles: the urls that are the user's own files on this machine.
    static OverlayEntry *open(QWidget *context, const QStringList &urls, int index, bool canSave,
                              const QStringList &ownFiles = {});
};
