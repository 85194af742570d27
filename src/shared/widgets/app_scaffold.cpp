/*
 * Provides the page frame: a title bar, a scaffold that places bar, body and end drawer by hand,
 * and a search bar around a caller's line edit. The scaffold has no layout object, so relayout
 * runs on each resize and whenever the drawer is set or opened. The title bar asks the nearest
 * navigator whether a page can be popped, both to draw its arrow and to act on a click. Pictures
 * come from the resources, and the search parts draw simple shapes when one is missing.
 */
#include "shared/widgets/app_scaffold.h"

#include "core/theme/app_themes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Starts with the context itself and climbs through its parents; a null context, or one under no
// navigator, gets the root navigator.
PageNavigator *nearestNavigator(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *nav = dynamic_cast<PageNavigator *>(const_cast<QWidget *>(w)))
            return nav;
    }
    return ResponsiveUtil::rootNavigator();
}

// A missing resource gives a null pixmap, which callers test before drawing.
QPixmap asset(const QString &path)
{
    return QPixmap(QStringLiteral(":/") + path);
}

// The hint: icon and text, taking no pointer events.
class SearchHint final : public QWidget {
public:
    SearchHint(QString text, bool centre, QWidget *parent)
        : QWidget(parent)
        , _text(std::move(text))
        , _centre(centre)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = themeExt(this).subTextColor;
        c.setAlphaF(0.7);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        const int textW = QFontMetrics(f).horizontalAdvance(_text);
        // Icon 16, gap 6, then the text. In a hint 300 wide a text of 58 makes 80 in total, so a
        // centred hint starts at 110 and its text at 132.
        const int total = 16 + 6 + textW;
        const int x = _centre ? (width() - total) / 2 : 12;
        const QPixmap icon = asset(QStringLiteral("assets/icons/common/search.png"));
        const QRect iconBox(x, (height() - 16) / 2, 16, 16);
        if (!icon.isNull()) {
            p.drawPixmap(iconBox, icon);
        } else {
            // Without the picture a magnifier is drawn: a circle, and a line to the lower right
            // corner.
            p.setPen(QPen(c, 1.6));
            p.drawEllipse(iconBox.adjusted(1, 1, -4, -4));
            p.drawLine(iconBox.bottomRight() - QPoint(4, 4), iconBox.bottomRight());
        }
        p.setPen(c);
        p.drawText(QRect(x + 22, 0, width() - x - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    QString _text;
    bool _centre;
};

class SearchButton final : public QWidget {
public:
    SearchButton(bool dark, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _onTap(std::move(onTap))
        , _picture(asset(dark ? QStringLiteral("assets/images/contacts/sousuo_button.png")
                              : QStringLiteral("assets/images/contacts/sousuo_button_Light.png")))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(56, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!_picture.isNull()) {
            p.drawPixmap(rect(), _picture);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(themeExt(this).primaryColor);
        p.drawRoundedRect(rect(), 16, 16);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("搜索"));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still be inside, so dragging off the button before letting go cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    QPixmap _picture;
};
} // namespace

CustomAppBar::CustomAppBar(QString title, QColor background, double elevation, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _background(background)
    , _elevation(elevation)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool CustomAppBar::showsBack() const
{
    PageNavigator *nav = nearestNavigator(this);
    // Asked afresh at each paint and click rather than stored, so the answer follows the
    // navigator's current stack.
    return nav && nav->canPop();
}

void CustomAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = isDarkMode(this) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    p.fillRect(rect(), _background.isValid() ? _background : theme.appBarBackground);
    // Elevation is shown as a faint line along the bottom edge, not as a shadow; its size makes no
    // difference above zero.
    if (_elevation > 0) {
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.06);
        p.fillRect(QRect(0, height() - 1, width(), 1), line);
    }
    QFont f = font();
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    // 56 is kept free on both sides, though only the left has the arrow, so that the title stays
    // centred. A bar 360 wide leaves 248 for it.
    p.drawText(QRect(56, 0, width() - 112, height()), Qt::AlignCenter,
               QFontMetrics(f).elidedText(_title, Qt::ElideRight, width() - 112));
    if (showsBack()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c(24, height() / 2.0);
        p.drawLine(c + QPointF(4, -7), c + QPointF(-3, 0));
        p.drawLine(c + QPointF(-3, 0), c + QPointF(4, 7));
    }
}

void CustomAppBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The strip that reacts is the same 56 that the title leaves free, wider than the arrow
    // itself. Without an arrow a click there does nothing.
    if (event->button() == Qt::LeftButton && event->position().x() < 56 && showsBack()) {
        if (PageNavigator *nav = nearestNavigator(this))
            nav->pop(QVariant());
    }
}

AppScaffold::AppScaffold(QWidget *body, QWidget *appBar, Options options, QWidget *parent)
    : QWidget(parent)
    , _body(body)
    , _appBar(appBar)
    , _options(std::move(options))
{
    // The scaffold becomes the parent and so deletes both with itself; either may be null.
    if (body)
        body->setParent(this);
    if (appBar)
        appBar->setParent(this);
}

void AppScaffold::relayout()
{
    const int barH = _appBar ? _appBar->sizeHint().height() : 0;
    if (_appBar)
        _appBar->setGeometry(0, 0, width(), barH);
    if (_body) {
        int w = width();
        if (_options.constrainOnDesktop && ResponsiveUtil::isDesktop(this))
            w = std::min(w, kDesktopBodyWidth);
        // The body is centred in what the width limit leaves: one 600 wide in a page of 1000
        // starts at x 200.
        _body->setGeometry((width() - w) / 2, barH, w, height() - barH);
    }
    if (_drawer) {
        // A drawer without a width of its own gets 360, and none is wider than the page: on a page
        // 320 wide that drawer fills it from x 0.
        const int w = std::min(width(), _drawer->sizeHint().width() > 0 ? _drawer->sizeHint().width() : 360);
        _drawer->setGeometry(width() - w, 0, w, height());
        _drawer->raise();
    }
    if (_appBar)
        _appBar->raise();
}

void AppScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AppScaffold::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppTheme &theme = isDarkMode(this) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    p.fillRect(rect(), _options.background.isValid() ? _options.background : theme.pageBackground);
    // The height is a share of the window's height, not the scaffold's: a window 800 high with a
    // factor of 0.3 gives 240.
    if (_options.showTopBackground)
        paintTopBackground(p, QRect(0, 0, width(), int(window()->height() * _options.topBackgroundHeightFactor)));
}

void AppScaffold::paintTopBackground(QPainter &painter, QRect area)
{
    const QPixmap top = asset(QStringLiteral("assets/images/default/top_bg_color.png"));
    if (!top.isNull())
        painter.drawPixmap(area, top);
}

void AppScaffold::mousePressEvent(QMouseEvent *event)
{
    // A tap that no control took removes the keyboard focus from the page.
    QWidget *focused = QApplication::focusWidget();
    // Only a focus inside this page is cleared; a field elsewhere keeps it.
    if (focused && focused != this && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void AppScaffold::setEndDrawer(QWidget *drawer, std::function<void(bool)> onChanged)
{
    // The scaffold owns its drawer and deletes the old one first, so the same drawer must not be
    // passed again. Passing null just removes it, and the old callback is not told.
    delete _drawer;
    _drawer = drawer;
    _drawerChanged = std::move(onChanged);
    if (drawer) {
        drawer->setParent(this);
        drawer->hide();
    }
    relayout();
}

void AppScaffold::openEndDrawer()
{
    // Leaving early when nothing changes means that the callback hears each opening once;
    // closeEndDrawer does the same for closing.
    if (!_drawer || _drawer->isVisible())
        return;
    relayout();
    _drawer->show();
    // relayout ends by raising the title bar, so the drawer is raised again to lie over it.
    _drawer->raise();
    if (_drawerChanged)
        _drawerChanged(true);
}

void AppScaffold::closeEndDrawer()
{
    if (!_drawer || !_drawer->isVisible())
        return;
    _drawer->hide();
    if (_drawerChanged)
        _drawerChanged(false);
}

bool AppScaffold::isEndDrawerOpen() const
{
    return _drawer && _drawer->isVisible();
}

SearchBarWidget::SearchBarWidget(QLineEdit *field, Options options, QWidget *parent)
    : QWidget(parent)
    , _field(field)
    , _options(std::move(options))
{
    setFixedHeight(44);
    // The field must not be null; it becomes a child and is deleted with the bar.
    field->setParent(this);
    field->setFrame(false);
    // The hint widget takes the place of the built-in placeholder, which would otherwise show
    // beneath it.
    field->setPlaceholderText(QString());
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    field->installEventFilter(this);
    // textEdited comes only from the user's typing, so a setText from code does not reach
    // onChanged. The hint below listens to textChanged instead, which covers both.
    connect(field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (_options.onChanged)
            _options.onChanged(text);
    });
    connect(field, &QLineEdit::textChanged, this, [this]() { _hint->setVisible(isHintShown()); });
    _hasFocus = field->hasFocus();
    // Created after the field was added, so it lies above it; as it takes no mouse events, a click
    // still reaches the field.
    _hint = new SearchHint(_options.hintText, _options.centerHint, this);
    if (_options.showSearchButton) {
        _button = new SearchButton(isDarkMode(this), _options.onSearch, this);
        // Enter stands for the button, so it does nothing while the button is disabled.
        connect(field, &QLineEdit::returnPressed, this, [this]() {
            if (_button->isEnabled() && _options.onSearch)
                _options.onSearch();
        });
    }
    _hint->setVisible(isHintShown());
}

bool SearchBarWidget::isHintShown() const
{
    return !_hasFocus && _field && _field->text().isEmpty();
}

QString SearchBarWidget::backgroundAsset() const
{
    const bool dark = isDarkMode(this);
    if (_options.contactsStyle)
        return dark ? QStringLiteral("assets/images/contacts/search.png")
                    : QStringLiteral("assets/images/contacts/search_Light.png");
    return dark ? QStringLiteral("assets/images/default/search_bg.png")
                : QStringLiteral("assets/images/default/search_bg_Light.png");
}

bool SearchBarWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Focus is tracked from the events seen here, and the base call lets them go on to the
        // field.
        _hasFocus = event->type() == QEvent::FocusIn;
        _hint->setVisible(isHintShown());
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void SearchBarWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button's 56 and a margin of 8 make 64. In a bar 300 wide the button starts at 236 and
    // the field runs from 12 to 224. The hint begins at 0 because it adds the 12 itself.
    const int buttonW = _button ? _button->width() + 8 : 0;
    if (_button)
        _button->move(width() - buttonW, (height() - _button->height()) / 2);
    _field->setGeometry(12, 0, width() - 24 - buttonW, height());
    _hint->setGeometry(0, 0, width() - buttonW, height());
}

void SearchBarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap bg = asset(backgroundAsset());
    if (!bg.isNull()) {
        // The rounded ends keep their shape at any width: the picture's end caps (as wide
        // as half its height) are drawn as they are and only the middle is stretched.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A picture 600 by 88 in this bar of 44 has a scale of 0.5 and caps of 44, drawn 22 wide.
        // In a bar 300 wide the middle 512 of the picture then fills 256.
        const qreal scale = qreal(height()) / bg.height();
        const int cap = std::min(bg.height() / 2, bg.width() / 2);
        // Half the width is the limit, so that the two caps do not overlap in a very narrow bar.
        const int capOnScreen = std::min(int(cap * scale), width() / 2);
        p.drawPixmap(QRect(0, 0, capOnScreen, height()), bg, QRect(0, 0, cap, bg.height()));
        p.drawPixmap(QRect(capOnScreen, 0, width() - 2 * capOnScreen, height()), bg,
                     QRect(cap, 0, bg.width() - 2 * cap, bg.height()));
        p.drawPixmap(QRect(width() - capOnScreen, 0, capOnScreen, height()), bg,
                     QRect(bg.width() - cap, 0, cap, bg.height()));
        return;
    }
    QColor fill = themeExt(this).surfaceColor;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A radius of 22 is half the fixed height, which gives the same kind of fully rounded ends.
    p.drawRoundedRect(rect(), 22, 22);
}
