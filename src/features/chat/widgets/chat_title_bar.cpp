/*
 * Shows a chat's header and turns its buttons into signals. setHeader compares the new header with
 * the stored one, updates visibility and status, and rebuilds the name only when a field it
 * displays has changed. The name widget and the icons take their ink colour when they are made, so
 * a palette change makes them again. The call button opens a popup menu whose choice is emitted as
 * a mode string.
 */
#include "features/chat/widgets/chat_title_bar.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/vip_name_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *roundButton(const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(36, 36);
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 18px; }"
                                    "QToolButton:hover { background: rgba(127,127,127,40); }"));
    return b;
}

} // namespace

ChatTitleBar::ChatTitleBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(ChatPageRules::kTitleBarHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(6);
    _back = roundButton(QStringLiteral("返回"), this);
    row->addWidget(_back);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(4, 0, 0, 0);
    column->setSpacing(0);
    // Equal stretches above and below centre the name and status together; when the status is
    // hidden, the name alone is centred.
    column->addStretch(1);
    _titleRow = new QHBoxLayout;
    _titleRow->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_titleRow);
    _status = new QLabel(this);
    _status->setTextFormat(Qt::PlainText);
    column->addWidget(_status);
    column->addStretch(1);
    // The column takes all spare width, which keeps the call and more buttons at the right edge.
    row->addLayout(column, 1);
    _call = roundButton(QStringLiteral("通话"), this);
    _more = roundButton(QStringLiteral("更多"), this);
    row->addWidget(_call);
    row->addWidget(_more);
    connect(_back, &QToolButton::clicked, this, &ChatTitleBar::backRequested);
    connect(_call, &QToolButton::clicked, this, &ChatTitleBar::_openCallMenu);
    connect(_more, &QToolButton::clicked, this, &ChatTitleBar::moreRequested);
    _header.showBack = true; // differs from any first header, so the first one is applied
    setHeader({});
    _applyTheme();
}

void ChatTitleBar::setHeader(const Header &header)
{
    // The title check lets a header through while no name widget exists yet, even if it equals the
    // stored one.
    if (header == _header && _title)
        return;
    // Worked out before the stored header is overwritten below. A status change alone, such as
    // going online, leaves the name widget in place.
    const bool titleChanged = !_title || header.title != _header.title || header.vipLevel != _header.vipLevel
                              || header.isLiang != _header.isLiang || header.isOfficial != _header.isOfficial;
    _header = header;
    _back->setVisible(header.showBack);
    _call->setVisible(header.showCall);
    _more->setVisible(header.showMore);
    _status->setVisible(header.isPrivate);
    _status->setText(header.status.text);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(header.status.kind == ChatPageRules::StatusLine::Kind::busy
                        || header.status.kind == ChatPageRules::StatusLine::Kind::online
                    ? QFont::DemiBold
                    : QFont::Normal);
    _status->setFont(f);
    QPalette pal = _status->palette();
    pal.setColor(QPalette::WindowText, ChatPageRules::statusColor(header.status.kind));
    _status->setPalette(pal);
    if (titleChanged)
        _rebuildTitle();
}

void ChatTitleBar::_rebuildTitle()
{
    // Deleting the widget also takes it out of its row. Pointers obtained earlier from title()
    // dangle after this, so callers must fetch it again after a header or palette change.
    delete _title;
    VipNameText::Options o;
    o.vipLevel = _header.vipLevel;
    o.isLiang = _header.isLiang;
    o.isOfficial = _header.isOfficial;
    o.showBadges = true;
    o.font = font();
    o.font.setPixelSize(16);
    o.font.setBold(true);
    // Fixed at construction, which is why a palette change has to rebuild the name.
    o.baseColor = themeOf(this).inkColor;
    _title = new VipNameText(_header.title, o, this);
    _titleRow->addWidget(_title, 0, Qt::AlignLeft);
}

void ChatTitleBar::_openCallMenu()
{
    if (_menu)
        _menu->close();
    auto *menu = new AppMenu(40, 20, this);
    // A dismissed menu deletes itself, and the QPointer then reads null without further
    // bookkeeping.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor ink = themeOf(this).inkColor;
    QAction *voice = menu->addEntry(AppIcon::icon(QStringLiteral("call"), 20, ink), QStringLiteral("语音通话"));
    QAction *video = menu->addEntry(AppIcon::icon(QStringLiteral("videocam"), 20, ink), QStringLiteral("视频通话"));
    // The mode travels as item data, so the visible labels can change without affecting receivers
    // of callChosen.
    voice->setData(QStringLiteral("voice"));
    video->setData(QStringLiteral("video"));
    connect(menu, &QMenu::triggered, this, [this](QAction *a) { emit callChosen(a->data().toString()); });
    _menu = menu;
    // popup returns at once, so the choice arrives later through the triggered connection.
    menu->popup(_call->mapToGlobal(QPoint(0, ChatPageRules::kCallMenuOffset)));
}

void ChatTitleBar::_applyTheme()
{
    const QColor ink = themeOf(this).inkColor;
    _back->setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 22, ink));
    _call->setIcon(AppIcon::icon(QStringLiteral("call"), 22, ink));
    _more->setIcon(AppIcon::icon(QStringLiteral("more_horiz"), 22, ink));
}

void ChatTitleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The base class has already handled the event, so the colours are read from the updated
    // state.
    if (event->type() == QEvent::PaletteChange) {
        _applyTheme();
        _rebuildTitle();
    }
}
