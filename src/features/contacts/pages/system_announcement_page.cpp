/*
 * Builds a scrolling, read-only page of announcement cards under its own title bar. The
 * constructor makes the whole widget tree once from a static list and keeps pointers to the labels
 * and to both ends of the bar. After that, events only adjust what exists: a resize shows or hides
 * the back button, and a palette change recolours titles and bodies. The back button acts on the
 * root navigator and needs nothing from the page.
 */
#include "features/contacts/pages/system_announcement_page.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/cached_shadow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A painted button without a pressed state: the click is decided when the left button is released.
// Qt delivers the release to the widget that was pressed even if the pointer has left it, so the
// rect test lets a user cancel by dragging off.
class BackChevron final : public QWidget {
public:
    explicit BackChevron(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("返回"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 20 by 20 icon starts at 10 because (40 - 20) / 2 centres it. The ink colour is read
        // at each paint, so a repaint is enough to follow the theme.
        AppIcon::paint(p, QStringLiteral("arrow_back_ios_new"), QRectF(10, 10, 20, 20), themeOf(this).inkColor);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // With no root navigator, or nothing left to pop, the click does nothing.
            if (PageNavigator *root = ResponsiveUtil::rootNavigator(); root && root->canPop())
                root->pop({});
        }
    }
};

// A rounded card; raised with a shadow in the light theme, flat in the dark one.
class AnnouncementCard final : public QWidget {
public:
    explicit AnnouncementCard(QWidget *parent)
        : QWidget(parent)
        , _shadow(QColor(0, 0, 0, 20), 12, QPointF(0, 2), 12)
    {
        // The card does not fill its widget, so the corners and the shadow margin must let the
        // page show through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme &theme = themeOf(this);
        // A widget cannot paint outside its own rectangle, so the card is inset to leave room for
        // the shadow, with more below than above. A 300 by 100 widget gets a 288 by 88 card. The
        // layout margins set in the page constructor repeat 6, 4, 6 and 8 and must change with
        // these.
        const QRectF card = QRectF(rect()).adjusted(6, 4, -6, -8);
        if (!theme.isDark)
            _shadow.paint(p, card.toRect(), devicePixelRatioF());
        p.setPen(Qt::NoPen);
        // The theme's card colour is used in the dark theme only; the light card is plain white.
        p.setBrush(theme.isDark ? theme.cardColor : QColor(Qt::white));
        p.drawRoundedRect(card, 12, 12);
    }

private:
    CachedShadow _shadow;
};

} // namespace

const QList<SystemAnnouncementPage::Announcement> &SystemAnnouncementPage::announcements()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order here is the order on screen.
    static const QList<Announcement> list{
        {QStringLiteral("Orvane App 安全机制升级公告"), QStringLiteral("2026-07-10 10:00"),
         QStringLiteral("为了给您提供更加安全、稳定的即时通讯服务，Orvane于今日完成了端到端加密通道（E2EE）的升级。"
                        "新版本将进一步保障您的聊天信息和隐私防泄漏。建议所有用户尽快升级至最新版本体验。")},
        {QStringLiteral("服务器维护与系统优化通知"), QStringLiteral("2026-07-05 02:00"),
         QStringLiteral("我们将于本周日凌晨 02:00 - 04:00 对核心数据库服务器进行例行维护。"
                        "维护期间可能会出现短暂的连接中断，对此给您带来的不便我们深表歉意。")},
        {QStringLiteral("新功能：Orvane会议（Beta）上线"), QStringLiteral("2026-06-28 15:30"),
         QStringLiteral("超低延迟的多人语音会议功能正式开启测试！您可以通过“发现 -> Orvane会议”快速创建或加入会议室，"
                        "支持高清音频及降噪过滤，欢迎广大用户体验反馈。")},
    };
    return list;
}

SystemAnnouncementPage::SystemAnnouncementPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SystemAnnouncementPage"));
    auto *bar = new QWidget;
    bar->setFixedHeight(CustomAppBar::kHeight);
    auto *barBox = new QHBoxLayout(bar);
    barBox->setContentsMargins(4, 0, 4, 0);
    _back = new BackChevron(bar);
    barBox->addWidget(_back);
    auto *title = new QLabel(QStringLiteral("系统公告"), bar);
    title->setObjectName(QStringLiteral("systemAnnouncementTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    barBox->addWidget(title, 1);
    // An empty counterweight as wide as the back button. With 40 pixels taken on each side, the
    // stretched title is centred on the bar and not on the space beside the button.
    _backSpace = new QWidget(bar);
    _backSpace->setFixedSize(40, 40);
    barBox->addWidget(_backSpace);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *listBox = new QVBoxLayout(list);
    listBox->setContentsMargins(10, 12, 10, 12);
    // Between two painted cards lie 8 pixels under the upper one, 4 of spacing and 4 over the
    // lower one, 16 in all.
    listBox->setSpacing(16 - 12); // the cards' own shadow margins make up the rest
    for (const Announcement &a : announcements()) {
        auto *card = new AnnouncementCard(list);
        auto *cardBox = new QVBoxLayout(card);
        // The first number of each sum is the card's paint inset, the second the padding inside
        // it, so text starts 16 pixels from the visible edge.
        cardBox->setContentsMargins(6 + 16, 4 + 16, 6 + 16, 8 + 16);
        cardBox->setSpacing(6);
        auto *heading = new QLabel(a.title, card);
        // QLabel guesses the format by default; fixing it keeps text that looks like markup
        // literal.
        heading->setTextFormat(Qt::PlainText);
        heading->setWordWrap(true);
        auto *time = new QLabel(a.time, card);
        time->setTextFormat(Qt::PlainText);
        time->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(themeOf(this).hintColor.name()));
        auto *content = new QLabel(card);
        // Rich text only for the line height; the text is the page's own, escaped all the same.
        content->setTextFormat(Qt::RichText);
        content->setWordWrap(true);
        content->setText(QStringLiteral("<p style=\"line-height:150%\">") + a.content.toHtmlEscaped()
                         + QStringLiteral("</p>"));
        // Gives assistive tools the bare text instead of the paragraph markup around it.
        content->setAccessibleName(a.content);
        cardBox->addWidget(heading);
        cardBox->addWidget(time);
        cardBox->addSpacing(4);
        cardBox->addWidget(content);
        _cards << card;
        _titles << heading;
        _contents << content;
        listBox->addWidget(card);
    }
    // Takes up spare height, so that a short list stays at the top and the cards are not
    // stretched.
    listBox->addStretch(1);
    scroll->setWidget(list);
    // setWidget turns the fill on; the page's own background shows through.
    list->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    AppScaffold::Options options;
    options.constrainOnDesktop = true;
    outer->addWidget(new AppScaffold(scroll, bar, options));
    // Titles and bodies get their colours and fonts only here, so this has to follow the loop that
    // fills the lists.
    _applyTheme();
}

bool SystemAnnouncementPage::showsBack() const
{
    // isHidden reflects the explicit setVisible call, so the answer holds even while the page
    // itself is not on screen, when isVisible would be false.
    return !_back->isHidden();
}

// Switches both ends of the bar together; hiding just one would push the title off centre. Qt
// delivers a pending resize before a widget is first shown, so this has run by then.
void SystemAnnouncementPage::_updateLayout()
{
    const bool desktop = ResponsiveUtil::isDesktop(this);
    _back->setVisible(!desktop);
    _backSpace->setVisible(!desktop);
}

void SystemAnnouncementPage::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    for (QLabel *t : std::as_const(_titles))
        t->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(theme.largeBodyColor.name()));
    for (QLabel *c : std::as_const(_contents))
        c->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(theme.mediumBodyColor.name()));
}

void SystemAnnouncementPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateLayout();
}

void SystemAnnouncementPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Empty lists mean that no card exists yet; the constructor's closing call styles those made
    // later.
    if (event->type() == QEvent::PaletteChange && !_titles.isEmpty())
        _applyTheme();
}
