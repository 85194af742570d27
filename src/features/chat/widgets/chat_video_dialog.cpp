/*
 * Opens a video player as a dialog in the overlay layer found from the calling widget, sized from
 * that widget's window.
 */
#include "features/chat/widgets/chat_video_dialog.h"

#include "features/chat/pages/video_player_page.h"
#include "shared/widgets/overlay_layer.h"

#include <algorithm>

QSize ChatVideoDialog::sizeFor(QSize window)
{
    // Inset on both sides, then capped: a 1000 by 500 window gives 850 by 420. The lower bound of
    // 1 keeps a tiny window from giving a zero or negative size.
    return QSize(std::clamp(window.width() - 2 * kInset, 1, kMaxSize.width()),
                 std::clamp(window.height() - 2 * kInset, 1, kMaxSize.height()));
}

OverlayEntry *ChatVideoDialog::open(QWidget *context, const QString &videoUrl, bool canSave, const QStringList &ownFiles)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    // Checked before the player is created, so nothing has to be cleaned up when there is no
    // layer.
    if (!layer)
        return nullptr;
    OverlayLayer::Options options;
    options.barrierColor = QColor(0, 0, 0, 179); // 70 %
    options.cornerRadius = 12;
    options.shadow = false;
    auto *player = new VideoPlayerPage(videoUrl, canSave, ownFiles);
    OverlayEntry *entry = layer->showDialog(player, sizeFor(context->window()->size()), options);
    player->setFocus();
    return entry;
}
