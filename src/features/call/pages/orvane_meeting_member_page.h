/*
 * Declares a page widget that holds a list of plans, the index of the chosen one and an agreement
 * flag, and the custom-painted card that stands for a single plan. The public calls that change
 * state are plain void functions, while fetching and buying sit behind them as private QCoro
 * coroutines. Two flags, for loading and for purchasing, let outside code read the state without
 * touching the widgets.
 */
#pragma once

#include "features/call/models/meeting_member_rules.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <QLabel>
#include <QWidget>

class ProviderContainer;

class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class MeetingPlanCard;
class Spinner;

// "/orvane_meeting_member": meeting membership, bought from the wallet with the pay password.
class OrvaneMeetingMemberPage final : public QWidget {
    Q_OBJECT
public:
    OrvaneMeetingMemberPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent = nullptr);
    ~OrvaneMeetingMemberPage() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isPurchasing() const { return _purchasing; }
    [[nodiscard]] bool agreed() const { return _agreed; }
    [[nodiscard]] int selectedIndex() const { return _selected; }
    [[nodiscard]] const QList<meeting_member::Plan> &plans() const { return _plans; }
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString expiryLine() const;
    [[nodiscard]] QWidget *emptyText() const { return _empty; }
    [[nodiscard]] QWidget *bottomBar() const { return _bottom; }
    [[nodiscard]] QPushButton *buyButton() const { return _buy; }
    [[nodiscard]] QWidget *agreementRow() const { return _agreement; }
    [[nodiscard]] QWidget *customerService() const { return _service; }
    // Returns a copy of the list, but the pointers in it are the page's live cards, so they must
    // not be kept beyond the cards' lifetime.
    [[nodiscard]] QList<MeetingPlanCard *> planCards() const { return _cards; }

    void select(int index);
    void toggleAgreed();
    void purchase();

private:
    QCoro::Task<> _fetchMeetingVipList();
    QCoro::Task<> _onPurchase();
    void _showPlans();
    void _refreshMember();
    void _refreshAgreement();
    void _setPurchasing(bool purchasing);
    void _openCustomerService();

    // Held by reference, so the container has to outlive the page.
    ProviderContainer &_ref;
    PageNavigation _nav;
    QStackedWidget *_stack = nullptr;
    QWidget *_memberCard = nullptr;
    QLabel *_name = nullptr;
    QLabel *_expiry = nullptr;
    QWidget *_avatarSlot = nullptr;
    QVBoxLayout *_planColumn = nullptr;
    QLabel *_empty = nullptr;
    QWidget *_bottom = nullptr;
    QWidget *_agreement = nullptr;
    QLabel *_tick = nullptr;
    QPushButton *_buy = nullptr;
    Spinner *_buySpinner = nullptr;
    QWidget *_service = nullptr;
    QList<MeetingPlanCard *> _cards;
    QList<meeting_member::Plan> _plans;
    // Index 0 is preset while _plans is still empty; check the list's size before using this as an
    // index into it.
    int _selected = 0;
    bool _agreed = false;
    // Starts true, so a new page reports loading rather than an empty plan list.
    bool _loading = true;
    bool _purchasing = false;
};

// One plan: "maxCount人·title", the price, the check mark, the subtitle and the description;
// the selected one has a gold border.
class MeetingPlanCard final : public QWidget {
    Q_OBJECT
public:
    MeetingPlanCard(const meeting_member::Plan &plan, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return _selected; }
    [[nodiscard]] QString headline() const;
    [[nodiscard]] QString priceText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The card keeps its own copy of the plan, so it does not depend on the page's list staying
    // unchanged.
    meeting_member::Plan _plan;
    std::function<void()> _onTap;
    bool _selected = false;
};
