/*
 * Draws the grid of attachment choices and reports the action string of the one that is tapped.
 * Two inputs decide the content, the kind of chat and the review flag observed from the provider;
 * a change of either runs rebuild, which recomputes the entries and repaints. Painting and hit
 * testing share cellRect, so a change to the layout moves the pictures and their tap areas
 * together.
 */
#include "features/chat/widgets/chat_attachment_panel.h"

#include "core/common/provider_container.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {
constexpr int kSidePadding = 16;
constexpr int kTopPadding = 16;

QPixmap entryPicture(const QString &icon, bool dark)
{
    // The dark theme uses the plain name and the light one a suffix: "xiangce" gives xiangce.png
    // or xiangce_Light.png. A file that is not found yields a null pixmap, which paintEvent
    // handles.
    return QPixmap(QStringLiteral(":/assets/icons/chat/%1%2.png").arg(icon, dark ? QString() : QStringLiteral("_Light")));
}
} // namespace

QList<ChatAttachmentPanel::Entry> ChatAttachmentPanel::entries(bool isGroup, bool reviewMode)
{
    QList<Entry> out{
        {QStringLiteral("xiangce"), QStringLiteral("相册"), QStringLiteral("image")},
        {QStringLiteral("xiangji"), QStringLiteral("拍摄"), QStringLiteral("camera")},
        {QStringLiteral("shipin"), QStringLiteral("视频"), QStringLiteral("video")},
    };
    // A group gets the meeting entry outside review mode only, while a private chat keeps its
    // voice call in both modes. That makes 8 entries normally, two full rows, and in review mode 5
    // for a group or 6 for a private chat.
    if (isGroup && !reviewMode)
        out.append({QStringLiteral("yuyin_tonghua"), QStringLiteral("Orvane会议"), QStringLiteral("orvane_meeting")});
    if (!isGroup)
        out.append({QStringLiteral("yuyin_tonghua"), QStringLiteral("语音通话"), QStringLiteral("voice_call")});
    out.append({QStringLiteral("mingpian"), QStringLiteral("名片"), QStringLiteral("card")});
    out.append({QStringLiteral("shoucang"), QStringLiteral("收藏"), QStringLiteral("favorite")});
    if (!reviewMode) {
        out.append({QStringLiteral("hongbao"), QStringLiteral("红包"), QStringLiteral("red_packet")});
        out.append({QStringLiteral("zhuanzhang"), QStringLiteral("转账"), QStringLiteral("transfer")});
    }
    return out;
}

ChatAttachmentPanel::ChatAttachmentPanel(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
{
    setObjectName(QStringLiteral("chatAttachmentPanel"));
    setFixedHeight(kHeight);
    // A flag other than 0 turns review mode on. The constructor does not fill the grid itself;
    // entries appear once this callback or a change in setGroup runs rebuild.
    _ref.isLaunchProvider.observe(this, [this](int flag) {
        _reviewMode = flag != 0;
        rebuild();
    });
}

void ChatAttachmentPanel::setGroup(bool isGroup)
{
    if (_isGroup == isGroup)
        return;
    _isGroup = isGroup;
    rebuild();
}

void ChatAttachmentPanel::setBottomInset(int inset)
{
    if (_inset == inset)
        return;
    _inset = inset;
    // An inset of 34 gives 280 + 34 = 314. Cells are measured from the top, so they stay where
    // they are and the space is added below.
    setFixedHeight(kHeight + _inset);
}

void ChatAttachmentPanel::rebuild()
{
    _entries = entries(_isGroup, _reviewMode);
    update();
}

QRect ChatAttachmentPanel::cellRect(int index) const
{
    // At a width of 360 a cell is (360 - 32 - 24) / 4 = 76 wide and int(66.88) = 66 high, so entry
    // 5, in row 1 and column 1, starts at x 100 and y 92. The division drops the remainder, which
    // leaves up to 3 spare pixels on the right.
    const int cellW = (width() - 2 * kSidePadding - (kColumns - 1) * kColumnGap) / kColumns;
    const int cellH = int(cellW * 0.88);
    const int row = index / kColumns;
    const int column = index % kColumns;
    return {kSidePadding + column * (cellW + kColumnGap), kTopPadding + row * (cellH + kRowGap), cellW, cellH};
}

void ChatAttachmentPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release in a gap or margin hits no cell and reports nothing.
    for (int i = 0; i < _entries.size(); ++i) {
        if (cellRect(i).contains(event->position().toPoint())) {
            emit actionTriggered(_entries.at(i).action);
            return;
        }
    }
}

void ChatAttachmentPanel::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), theme.appBarBackground);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const int textH = QFontMetrics(f).height();
    for (int i = 0; i < _entries.size(); ++i) {
        const QRect cell = cellRect(i);
        // Centres picture, gap and title as one block. With a title 15 high, a cell of 93 starts
        // the picture 11 pixels down; a cell of 66 is too low for the block, so the picture starts
        // at the cell's top and the title runs past the bottom.
        const int top = cell.top() + std::max(0, (cell.height() - kPicture - 6 - textH) / 2);
        const QRect picture(cell.center().x() - kPicture / 2, top, kPicture, kPicture);
        const QPixmap pm = entryPicture(_entries.at(i).icon, theme.isDark);
        if (pm.isNull())
            AppIcon::paint(p, QStringLiteral("apps"), QRectF(picture).adjusted(8, 8, -8, -8), QColor(0x9092AB));
        else
            p.drawPixmap(picture, pm);
        p.setPen(theme.mediumBodyColor);
        p.drawText(QRect(cell.left(), picture.bottom() + 6, cell.width(), textH), Qt::AlignHCenter | Qt::AlignTop,
                   _entries.at(i).title);
    }
}
