/*
 * Shows a photo viewer as a dialog in the overlay layer found for a context widget, sized from
 * that widget's window.
 */
#include "features/chat/widgets/chat_gallery_dialog.h"

#include "features/chat/pages/photo_viewer_page.h"
#include "shared/widgets/overlay_layer.h"

#include <algorithm>

QSize ChatGalleryDialog::sizeFor(QSize window)
{
    // A 1000 by 600 window gives 920 by 520; a 1400 by 900 one is capped at 960 by 720.
    return QSize(std::clamp(window.width() - 2 * kInset, 1, kMaxSize.width()),
                 std::clamp(window.height() - 2 * kInset, 1, kMaxSize.height()));
}

OverlayEntry *ChatGalleryDialog::open(QWidget *context, const QStringList &urls, int index, bool canSave,
                                      const QStringList &ownFiles)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    // Without a layer no viewer is created and the caller gets null.
    if (!layer)
        return nullptr;
    OverlayLayer::Options options;
    options.barrierColor = QColor(0, 0, 0, 217); // 85 %
    options.cornerRadius = 12;
    options.shadow = false;
    auto *viewer = new PhotoViewerPage(urls, index, canSave, ownFiles);
    OverlayEntry *entry = layer->showDialog(viewer, sizeFor(context->window()->size()), options);
    viewer->setFocus();
    return entry;
}
