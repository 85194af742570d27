/*
 * Builds and runs the dark page that sells meeting memberships. The constructor lays everything
 * out once and starts loading; _fetchMeetingVipList turns the reply into _plans, and _showPlans
 * swaps the spinner for cards. _selected, an index into _plans, links the cards to the purchase.
 * _onPurchase checks agreement, plan and payment password in turn, asks for the password, and only
 * then sets _purchasing and calls the service. The coroutines and tap handlers hold a QPointer to
 * the page, since it can be closed while they wait.
 */
#include "features/call/pages/orvane_meeting_member_page.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/call/services/meeting_api_service.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/pay_password_dialog.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/navigation/route_table.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The style sheets further down write the same colour as #E8C06A, so a change here has to be made
// there too.
const QColor kGold(0xE8, 0xC0, 0x6A);

// Under the app's style sheet a palette does not pass from a widget to its children, so the
// page's dark one is given to each widget it holds.
void holdDark(QWidget *root)
{
    // Reaches the root and the descendants that exist at this moment. A widget added later needs a
    // call of its own, as the avatar and the plan cards get.
    const QPalette dark = AppThemes::darkTheme().palette();
    root->setPalette(dark);
    for (QWidget *w : root->findChildren<QWidget *>())
        w->setPalette(dark);
}

// A widget that runs onTap on a click inside it.
class Tappable final : public QWidget {
public:
    Tappable(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Taken here, so a tap inside another tappable reaches only the inner one.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The widget that took the press also receives the release when the pointer has left it,
        // so the position is tested: dragging off before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The membership card's face: the service's card picture is not bundled, so a gold gradient.
class MemberCardFace final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Runs from the top left corner to the bottom right one, and is built anew at each paint
        // so it follows the size.
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, QColor(0x3A, 0x30, 0x22));
        fill.setColorAt(1, QColor(0x1E, 0x1A, 0x14));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(path, fill);
        // The same gold at an alpha of 120 out of 255, for a faint edge.
        p.setPen(QPen(QColor(kGold.red(), kGold.green(), kGold.blue(), 120), 1));
        p.drawPath(path);
    }
};

} // namespace

// ------------------------------------------------------------------ MeetingPlanCard

MeetingPlanCard::MeetingPlanCard(const meeting_member::Plan &plan, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _plan(plan)
    , _onTap(std::move(onTap))
{
    // The heights follow the rows painted below. The subtitle ends at 46 + 20 = 66, which fits in
    // 84; a description row from 70 to 90 needs the taller 104.
    setFixedHeight(_plan.desc.isEmpty() ? 84 : 104);
    setCursor(Qt::PointingHandCursor);
}

QString MeetingPlanCard::headline() const
{
    return QStringLiteral("%1人·%2").arg(_plan.maxCount).arg(_plan.title);
}

QString MeetingPlanCard::priceText() const
{
    return QStringLiteral("¥") + _plan.price;
}

void MeetingPlanCard::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void MeetingPlanCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 2 pixel selection line falls outside the path, so the box is drawn in by 1 to
    // keep the line from being clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.fillPath(path, QColor(0x26, 0x29, 0x33));
    if (_selected) {
        p.setPen(QPen(kGold, 2));
        p.drawPath(path);
    }
    const int pad = 16;
    AppIcon::paint(p, QStringLiteral("workspace_premium"), QRectF(pad, 16, 20, 20), kGold);
    QFont f = font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const QString price = priceText();
    // The price is measured first and never shortened; the headline gets what is left and is
    // elided.
    const int priceWidth = QFontMetrics(f).horizontalAdvance(price);
    const int checkSize = 20;
    // The right edge of the price. At a width of 360 it is 360 - 16 - 20 - 10 = 314; with a price
    // 60 wide the headline starts at 44, is 198 wide and ends at 242, which leaves 12 before the
    // price at 254.
    const int right = width() - pad - checkSize - 10;
    p.drawText(QRect(pad + 28, 14, right - priceWidth - pad - 40, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(headline(), Qt::ElideRight, right - priceWidth - pad - 40));
    p.setPen(kGold);
    p.drawText(QRect(right - priceWidth, 14, priceWidth, 24), Qt::AlignRight | Qt::AlignVCenter, price);
    const QRectF check(width() - pad - checkSize, 16, checkSize, checkSize);
    if (_selected) {
        // The painter still holds the gold text pen, which would add an outline to the filled
        // circle.
        p.setPen(Qt::NoPen);
        p.setBrush(kGold);
        p.drawEllipse(check);
        AppIcon::paint(p, QStringLiteral("check"), check.adjusted(3, 3, -3, -3), QColor(0x1E, 0x1A, 0x14));
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(check);
    }
    QFont small = font();
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QRect(pad, 46, width() - 2 * pad, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(_plan.subtitle, Qt::ElideRight, width() - 2 * pad));
    if (!_plan.desc.isEmpty()) {
        // The font object is reused at a smaller size. The painter keeps its own copy, so it has
        // to be set again.
        small.setPixelSize(12);
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, 120));
        p.drawText(QRect(pad, 70, width() - 2 * pad, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(_plan.desc, Qt::ElideRight, width() - 2 * pad));
    }
}

void MeetingPlanCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the card is no choice, so a press can be taken back by moving away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

// ------------------------------------------------------------------ OrvaneMeetingMemberPage

OrvaneMeetingMemberPage::OrvaneMeetingMemberPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _nav(std::move(navigation))
{
    // Membership is sold on a dark page whatever the app's theme.
    setPalette(AppThemes::darkTheme().palette());
    // Without this a plain widget does not paint the palette's window colour behind its content.
    setAutoFillBackground(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The tap handlers below capture this guard by value, and each tests it before use.
    QPointer<OrvaneMeetingMemberPage> self(this);
    auto *service = new Tappable([self] {
        if (self)
            self->_openCustomerService();
    }, nullptr);
    service->setObjectName(QStringLiteral("meetingMemberService"));
    service->setFixedSize(40, 40);
    auto *headset = new QLabel(service);
    // The icon is a finished picture and does not follow later palette changes, so the dark
    // palette has to be set on the page before this line.
    headset->setPixmap(AppIcon::pixmap(QStringLiteral("headset_mic"), 22, palette().color(QPalette::WindowText)));
    headset->setGeometry(9, 9, 22, 22);
    // Clicks on the picture go to the Tappable beneath it; the agreement row's labels do the same.
    headset->setAttribute(Qt::WA_TransparentForMouseEvents);
    _service = service;
    column->addWidget(pageHeader(this, QStringLiteral("会议会员"), _nav, service));

    _stack = new QStackedWidget(body);
    // Goes in first and is therefore index 0 of the stack; the ready view added further down is
    // index 1, the number _showPlans switches to.
    auto *spinner = new Spinner(Spinner::Look{}, _stack);
    _stack->addWidget(spinner);

    auto *ready = new QWidget(_stack);
    auto *readyColumn = new QVBoxLayout(ready);
    readyColumn->setContentsMargins(0, 0, 0, 0);
    readyColumn->setSpacing(0);
    auto *scroll = new QScrollArea(ready);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(16, 8, 16, 24);
    rows->setSpacing(12);

    auto *card = new MemberCardFace(content);
    card->setObjectName(QStringLiteral("meetingMemberCard"));
    card->setFixedHeight(150);
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(18, 18, 18, 18);
    cardRow->setSpacing(12);
    // A slot of fixed size that stays in the layout while _refreshMember replaces the avatar
    // inside it.
    _avatarSlot = new QWidget(card);
    _avatarSlot->setFixedSize(54, 54);
    cardRow->addWidget(_avatarSlot, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    who->setSpacing(6);
    _name = new QLabel(card);
    // A QLabel otherwise guesses the format, and a nickname that looks like markup would be
    // rendered instead of shown as typed.
    _name->setTextFormat(Qt::PlainText);
    _name->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: bold;"));
    _expiry = new QLabel(card);
    _expiry->setTextFormat(Qt::PlainText);
    _expiry->setStyleSheet(QStringLiteral("color: #E8C06A; font-size: 13px;"));
    who->addWidget(_name);
    who->addWidget(_expiry);
    who->addStretch(1);
    cardRow->addLayout(who, 1);
    _memberCard = card;
    rows->addWidget(card);

    // A column of its own, so cards that arrive later still land between the member card and the
    // empty notice.
    _planColumn = new QVBoxLayout;
    _planColumn->setSpacing(12);
    rows->addLayout(_planColumn);
    _empty = new QLabel(QStringLiteral("暂无可用会议会员套餐"), content);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setMinimumHeight(120);
    // Hidden while loading; _showPlans decides about it once the request has ended.
    _empty->hide();
    rows->addWidget(_empty);
    rows->addStretch(1);
    // Before the scroll area sizes it, which polishes it: a widget polished with the app's palette
    // gets that one back whenever it is polished again.
    holdDark(content);
    scroll->setWidget(content);
    readyColumn->addWidget(scroll, 1);

    _bottom = new QWidget(ready);
    _bottom->setObjectName(QStringLiteral("meetingMemberBottom"));
    auto *bottom = new QVBoxLayout(_bottom);
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->setSpacing(10);
    _agreement = new Tappable([self] {
        if (self)
            self->toggleAgreed();
    }, _bottom);
    _agreement->setObjectName(QStringLiteral("meetingMemberAgreement"));
    auto *agreementRow = new QHBoxLayout(_agreement);
    agreementRow->setContentsMargins(0, 0, 0, 0);
    agreementRow->setSpacing(6);
    _tick = new QLabel(_agreement);
    _tick->setFixedSize(18, 18);
    _tick->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *read = new QLabel(QStringLiteral("我已阅读并同意"), _agreement);
    read->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The link opens the agreement instead of ticking the row.
    auto *linkTap = new Tappable([self] {
        if (self)
            runDetached(ResponsiveUtil::push(self, RouteBuilder::build(QStringLiteral("/agreement"),
                                                                       {{QStringLiteral("title"), QStringLiteral("会员服务协议")},
                                                                        {QStringLiteral("key"), QStringLiteral("MEMBER_SERVICE_AGREEMENT")}})),
                        QStringLiteral("meeting.member.agreement"));
    }, _agreement);
    linkTap->setObjectName(QStringLiteral("meetingMemberAgreementLink"));
    auto *linkLayout = new QHBoxLayout(linkTap);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    auto *link = new QLabel(QStringLiteral("《会员服务协议》"), linkTap);
    link->setStyleSheet(QStringLiteral("color: #E8C06A;"));
    link->setAttribute(Qt::WA_TransparentForMouseEvents);
    linkLayout->addWidget(link);
    agreementRow->addWidget(_tick);
    agreementRow->addWidget(read);
    agreementRow->addWidget(linkTap);
    agreementRow->addStretch(1);
    bottom->addWidget(_agreement);
    _buy = new QPushButton(QStringLiteral("立即购买"), _bottom);
    _buy->setObjectName(QStringLiteral("meetingMemberBuy"));
    _buy->setFixedHeight(46);
    _buy->setCursor(Qt::PointingHandCursor);
    _buy->setStyleSheet(QStringLiteral("QPushButton { background: #E8C06A; color: #1E1A14; border: none; border-radius: 23px;"
                                       " font-size: 16px; font-weight: bold; }"));
    connect(_buy, &QPushButton::clicked, this, &OrvaneMeetingMemberPage::purchase);
    // A child of the button outside any layout, so _setPurchasing has to position it.
    _buySpinner = new Spinner(Spinner::fitted(22), _buy);
    _buySpinner->hide();
    bottom->addWidget(_buy);
    readyColumn->addWidget(_bottom);
    _stack->addWidget(ready);
    _stack->setCurrentIndex(0);
    column->addWidget(_stack, 1);

    AppScaffold::Options options;
    options.showTopBackground = true;
    options.topBackgroundHeightFactor = 0.2;
    // Read from the page's own palette, which is the dark one by now.
    options.background = palette().color(QPalette::Window);
    auto *scaffold = new AppScaffold(body, nullptr, options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);
    // The header, the purchase bar and the scaffold hang under the page only now, so this second
    // pass reaches what the pass over the scrolled content did not.
    holdDark(this);

    _refreshAgreement();
    // The name and avatar come from one provider, the expiry from the other. Both lead to the same
    // refresh, which reads the two together, so the order in which they change does not matter.
    connect(&currentUserProvider(_ref), &ProviderBase::changed, this, &OrvaneMeetingMemberPage::_refreshMember);
    connect(&sessionProviders(_ref).rawUserProfileProvider, &ProviderBase::changed, this,
            &OrvaneMeetingMemberPage::_refreshMember);
    // The signals report later changes only, so the first fill is done by hand.
    _refreshMember();
    // Comes last because a QCoro task runs at once up to its first wait, and what follows uses the
    // stack, the plan column and the empty notice.
    runDetached(_fetchMeetingVipList(), QStringLiteral("meeting.member.plans"));
}

OrvaneMeetingMemberPage::~OrvaneMeetingMemberPage() = default;

QString OrvaneMeetingMemberPage::nameText() const
{
    return _name->text();
}

QString OrvaneMeetingMemberPage::expiryLine() const
{
    return _expiry->text();
}

// Rebuilds the member card from the current values. It may run any number of times and must work
// without a user or a profile, for which it shows stock texts.
void OrvaneMeetingMemberPage::_refreshMember()
{
    const std::optional<UserEntity> &user = currentUserProvider(_ref).value();
    const QString nickname = user ? user->nickname : QString();
    _name->setText(nickname.isEmpty() ? QStringLiteral("用户") : nickname);
    const std::optional<QJsonObject> &profile = sessionProviders(_ref).rawUserProfileProvider.value();
    const QJsonObject p = profile.value_or(QJsonObject());
    const QString expiry = meeting_member::expiryText(p.value(QLatin1String("meetingVipExpireTime")));
    // Both values go into one arg call, which fills the places in a single pass, so a percent sign
    // within a value is not taken for a place. "2025-12" and 300 give "到期时间：2025-12 (限300人)".
    _expiry->setText(expiry.isEmpty() ? QStringLiteral("开通会员享更多权益")
                                      : QStringLiteral("到期时间：%1 (限%2人)")
                                            .arg(expiry, json::text(p.value(QLatin1String("maxMeetingCount")))));
    // Direct children only: deleting an avatar deletes its own children too, and a recursive list
    // would then hold pointers to widgets already gone.
    qDeleteAll(_avatarSlot->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *avatar = new AvatarWidget(user ? user->avatar : QString(), QString(), nickname, 50, _avatarSlot);
    // Centres the avatar: (54 - 50) / 2 = 2 on each side.
    avatar->move(2, 2);
    holdDark(avatar);
    // A child added to a parent that is already visible stays hidden until it is shown.
    avatar->show();
}

QCoro::Task<> OrvaneMeetingMemberPage::_fetchMeetingVipList()
{
    QPointer<OrvaneMeetingMemberPage> self(this);
    // The result is gathered in locals, as members may not be touched until the guard has been
    // tested after the wait.
    QList<meeting_member::Plan> plans;
    bool loaded = false;
    try {
        const QJsonValue reply = co_await MeetingApiService::vipPlans();
        plans = meeting_member::plansOf(reply);
        loaded = true;
    } catch (const std::exception &) {
        // The HTTP layer has told the user; the page shows that there is nothing to buy.
    }
    // The page may have been closed during the request; from here on the members are used.
    if (!self)
        co_return;
    // A failed request leaves _plans as it was, while an empty list that did arrive replaces it.
    // Either way _showPlans runs, so the spinner does not stay.
    if (loaded)
        _plans = plans;
    _loading = false;
    _showPlans();
}

void OrvaneMeetingMemberPage::_showPlans()
{
    // Deleting a card also takes it out of the column's layout, so no separate removal is needed.
    for (MeetingPlanCard *c : std::as_const(_cards))
        delete c;
    _cards.clear();
    QPointer<OrvaneMeetingMemberPage> self(this);
    for (int i = 0; i < _plans.size(); ++i) {
        // The index is captured by value and points into _plans, so cards and plans must be
        // rebuilt together and keep the same order.
        auto *card = new MeetingPlanCard(_plans.at(i), [self, i] {
            if (self)
                self->select(i);
        });
        card->setObjectName(QStringLiteral("meetingPlan%1").arg(i));
        // The selection is kept over a rebuild, by position and not by plan id.
        card->setSelected(i == _selected);
        _planColumn->addWidget(card);
        // The page's own passes ran before this card existed.
        holdDark(card);
        _cards << card;
    }
    _empty->setVisible(_plans.isEmpty());
    _stack->setCurrentIndex(1);
}

void OrvaneMeetingMemberPage::select(int index)
{
    // The index is stored unchecked. One outside the list leaves every card unselected, and
    // _onPurchase turns it down.
    _selected = index;
    for (int i = 0; i < _cards.size(); ++i)
        _cards.at(i)->setSelected(i == index);
}

void OrvaneMeetingMemberPage::toggleAgreed()
{
    _agreed = !_agreed;
    _refreshAgreement();
}

void OrvaneMeetingMemberPage::_refreshAgreement()
{
    _tick->setPixmap(AppIcon::pixmap(_agreed ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), 18,
                                     _agreed ? kGold : QColor(160, 160, 160)));
}

// Switches the button between its label and the spinner, and sets the flag that purchase and
// _onPurchase test. Each call with true must be followed by one with false, or the button stays
// blocked.
void OrvaneMeetingMemberPage::_setPurchasing(bool purchasing)
{
    _purchasing = purchasing;
    _buy->setText(purchasing ? QString() : QStringLiteral("立即购买"));
    // Worked out at each call because the button's width comes from the layout. A spinner 22 wide
    // in a button of 300 goes to (300 - 22) / 2 = 139.
    _buySpinner->move((_buy->width() - _buySpinner->width()) / 2, (_buy->height() - _buySpinner->height()) / 2);
    _buySpinner->setVisible(purchasing);
}

void OrvaneMeetingMemberPage::purchase()
{
    // Clicks during a running request are ignored; the button itself stays enabled.
    if (_purchasing)
        return;
    runDetached(_onPurchase(), QStringLiteral("meeting.member.purchase"));
}

QCoro::Task<> OrvaneMeetingMemberPage::_onPurchase()
{
    QPointer<OrvaneMeetingMemberPage> self(this);
    // The checks run from what the user can settle on this page to what needs another dialog, and
    // each one ends the purchase before any request is made.
    if (!_agreed) {
        ToastUtil::show(QStringLiteral("请先同意会员服务协议"));
        co_return;
    }
    // Covers an empty list as well as a selection left over from a longer one; it ends without a
    // message.
    if (_plans.isEmpty() || _selected < 0 || _selected >= _plans.size())
        co_return;
    // A copy, as it is used after the dialog's wait, when _plans may have been replaced.
    const meeting_member::Plan plan = _plans.at(_selected);
    if (!json::isPresent(plan.id)) {
        ToastUtil::show(QStringLiteral("套餐数据异常"));
        co_return;
    }
    const std::optional<QJsonObject> &profile = sessionProviders(_ref).rawUserProfileProvider.value();
    // A profile not loaded yet reads as an empty object and so as no payment password, which leads
    // to the prompt instead of the purchase.
    if (!meeting_member::hasPayPassword(profile.value_or(QJsonObject()).value(QLatin1String("hasPayPassword")))) {
        showSetPayPasswordPrompt(this);
        co_return;
    }
    const QString amount = QStringLiteral("¥") + plan.price;
    const std::optional<QString> password = co_await PayPasswordDialog::show(this, amount);
    // The flag is still unset while the dialog is open, so two purchases can get this far. The
    // second test stops the later one once the first has begun its request. A dismissed dialog
    // gives no password and ends here too.
    if (!self || !password || password->size() != PayPasswordDialog::kLength || _purchasing)
        co_return;
    _setPurchasing(true);
    QJsonValue reply;
    // Kept until after the guard, so success and failure both pass the same closed-page test and
    // the same reset of the button.
    std::optional<QString> failure;
    try {
        reply = co_await MeetingApiService::purchaseVip(plan.id, *password);
    } catch (const std::exception &e) {
        // The service's message or the client's own network text; never a URL, which holds the password.
        failure = errorMessage(e);
    }
    if (!self)
        co_return;
    // Before any of the results are shown, so the button works again whichever way this ends.
    _setPurchasing(false);
    if (failure) {
        ToastUtil::show(QStringLiteral("购买失败: ") + *failure);
        co_return;
    }
    // A request that did not throw may still carry a refusal in its code: its message is shown and
    // the profile is left as it is.
    const meeting_member::Outcome outcome = meeting_member::outcomeOf(reply);
    ToastUtil::show(outcome.toast);
    // If the reload changes the user, the provider's signal brings the new values to
    // _refreshMember; nothing is written to the card here.
    if (outcome.reload)
        runDetached(currentUserProvider(_ref).reloadProfile(), QStringLiteral("meeting.member.reload"));
}

void OrvaneMeetingMemberPage::_openCustomerService()
{
    const QString serviceUser = QStringLiteral("1");
    // Where the layout is not the desktop one, the chat opens as a page on top of this one.
    if (!ResponsiveUtil::isDesktop(this)) {
        runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/chat"), {{QStringLiteral("id"), serviceUser}})),
                    QStringLiteral("meeting.member.service"));
        return;
    }
    // On the desktop no page is pushed: the tab and the selected session are set through their
    // providers, and the panes that watch them follow.
    const std::optional<UserEntity> &user = currentUserProvider(_ref).value();
    currentTabProvider(_ref).setValue(0);
    // The session id is worked out from both user ids; without a signed-in user the second one is
    // passed as nothing.
    selectedSessionIdProvider(_ref).setValue(resolveSessionId(serviceUser, user ? std::optional<QString>(user->userId) : std::nullopt));
}
