// Meeting membership against the fake service: the plans and the expiry as the page reads them,
// the steps that stop a purchase before any request, the purchase's outcomes, and the pay
// password, which goes in the purchase's query once and nowhere else.
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/json_read.h"
#include "core/theme/app_themes.h"
#include "features/call/models/meeting_member_rules.h"
#include "features/call/pages/orvane_meeting_member_page.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialog_test_support.h"
#include "shared/dialogs/pay_password_dialog.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/route_table.h"
#include "shared/widgets/overlay_layer.h"
#include "support/page_host.h"
#include "support/wait_for.h"

#include <QDateTime>
#include <QLabel>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>

using namespace meeting_member;

namespace {

// Drives the membership page in a PageHost window against a fake service, and checks the parsing
// rules beneath it directly. Most page tests call open, which prepares the plan list and the
// profile before building the page, then agreeAndBuy and enter to walk a purchase as far as the
// pay sheet and the request. What came of it is read from the toast, the count of purchase
// requests and the session providers. This password is both typed into the sheet and searched for
// in toasts, log lines and requests.
const QString kPassword = QStringLiteral("472913");

// The two plans mix numbers and texts on purpose: the first has a numeric id and count with a text
// price, the second the reverse. Both must come out alike, so the prices show as ¥99 and ¥199 and
// the second plan is bought as "12". The second also lacks productText.
QJsonArray twoPlans()
{
    return {QJsonObject{{"id", 11}, {"title", "标准"}, {"maxCount", 300}, {"price", "99"}, {"productText", "一年"}},
            QJsonObject{{"id", "12"}, {"title", "高级"}, {"maxCount", "500"}, {"price", 199}}};
}

} // namespace

class TestMeetingMemberPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> host;
    // Borrowed from the host that init makes, so it is valid only until cleanup resets that host.
    ProviderContainer *ref = nullptr;
    // Built with the host's window as its parent, so it must be set to null whenever that window
    // is closed.
    OrvaneMeetingMemberPage *page = nullptr;
    // The debug sink appends here for the whole run, and init empties it, so a test sees only its
    // own lines.
    QStringList logLines;

    FakeService &service() { return host->session.rest.service; }
    void drain() { host->session.rest.drain(); }
    void open(const QJsonValue &plans, const QJsonObject &profile)
    {
        // The plans are captured by value because the handler is called after open's arguments may
        // be gone.
        service().on("GET", QStringLiteral("/meeting/vip/list"), [plans](const FakeRequest &) { return FakeResponse::envelope(200, plans); });
        sessionProviders(*ref).rawUserProfileProvider.setValue(profile);
        // The answer and the profile are in place by now, so the page's first load already meets
        // them.
        page = &host->show(new OrvaneMeetingMemberPage(*ref, host->navigation(), host->window.get()));
        QVERIFY(testing::turnUntil([&] { return !page->isLoading(); }));
    }
    // Looked up afresh on each call, and null while no pay sheet is open.
    PayPasswordDialog *sheet() const { return host->window->findChild<PayPasswordDialog *>(); }
    void enter(const QString &digits)
    {
        // The sheet appears some event turns after the buy tap, so it is awaited before the first
        // digit. Tests only pass the digits; no confirming tap follows.
        QVERIFY(testing::turnUntil([&] { return sheet() != nullptr; }));
        for (const QChar d : digits)
            sheet()->_onKeyTap(d);
    }
    void agreeAndBuy()
    {
        // The row is clicked only while the agreement is not yet accepted, so a test can call this
        // again. The click lands near the row's corner because the row also holds the link to the
        // agreement, and a click on that does not agree.
        if (!page->agreed())
            QTest::mouseClick(page->agreementRow(), Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseClick(page->buyButton(), Qt::LeftButton);
    }
    // Counts requests that reached the fake service, not taps on the button.
    int purchases() { return service().requestCount(QStringLiteral("/memberOrder/purchaseVip")); }

private slots:
    void initTestCase()
    {
        // Dialogs then open and close without a fade that each test would have to wait out.
        OverlayLayer::setAnimationsEnabled(false);
        // The sink captures this object, so cleanupTestCase takes it out again before the object
        // is destroyed.
        setDebugSink([this](const QString &line) { logLines << line; });
    }
    void cleanupTestCase() { setDebugSink({}); }
    void init()
    {
        logLines.clear();
        host = std::make_unique<PageHost>();
        // Signing in yields the provider container that each page is built with, so it comes
        // before any test can call open.
        ref = &host->signIn();
        host->newWindow();
        host->recordPushes();
    }
    void cleanup()
    {
        // Cleared ahead of the reset, which destroys the window and the page with it.
        page = nullptr;
        host.reset();
    }

    void subtitlesAndPlans()
    {
        QCOMPARE(subtitleFor(300), QStringLiteral("轻量化参会入门权益，高效链接行业基础资源"));
        QCOMPARE(subtitleFor(500), QStringLiteral("精准圈层深度赋能，解锁高阶交流与专属商机"));
        QCOMPARE(subtitleFor(1000), QStringLiteral("顶流圈层全域赋能，尊享会议最高规格专属权益"));
        // A size without a text of its own falls back to a sentence made from the number.
        QCOMPARE(subtitleFor(200), QStringLiteral("支持最多 200 人会议"));
        // A plan with an unreadable count is kept and not dropped: the count becomes 0, the price
        // "0", and the id stays absent. An absent id is what later stops a purchase. The list may
        // come inside a data field, as here, or as a bare array, as in the last check.
        const QList<Plan> plans = plansOf(QJsonObject{{"data", QJsonArray{QJsonObject{{"maxCount", "many"}}}}});
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans.first().maxCount, 0);
        QCOMPARE(plans.first().price, QStringLiteral("0"));
        QVERIFY(!json::isPresent(plans.first().id));
        QVERIFY(plansOf(QJsonObject{{"data", "x"}}).isEmpty());
        QCOMPARE(plansOf(twoPlans()).at(1).subtitle, subtitleFor(500));
    }

    void expiryTexts_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1774000000);
        // The expected month is worked out in local time, as the page shows it, so the rows hold
        // in any time zone.
        const QString month = at.toLocalTime().toString(QStringLiteral("yyyy-MM"));
        QTest::newRow("seconds") << QJsonValue(QStringLiteral("1774000000")) << month;
        // This is the seconds value times 1000, so both rows name the same moment. The size of the
        // number tells the two units apart.
        QTest::newRow("milliseconds") << QJsonValue(1774000000000.0) << month;
        QTest::newRow("date text") << QJsonValue(QStringLiteral("2026-03-15T10:00:00")) << "2026-03";
        // Zero means no membership, so it gives no text instead of the month of the epoch.
        QTest::newRow("zero") << QJsonValue(QStringLiteral("0")) << "";
        QTest::newRow("null text") << QJsonValue(QStringLiteral("null")) << "";
        QTest::newRow("empty") << QJsonValue(QString()) << "";
        QTest::newRow("absent") << QJsonValue() << "";
        // Text that is no date is cut to seven characters, the length of yyyy-MM: "sometime soon"
        // becomes "sometim", while "soon" has four and stays whole.
        QTest::newRow("unparsable, long") << QJsonValue(QStringLiteral("sometime soon")) << "sometim";
        QTest::newRow("unparsable, short") << QJsonValue(QStringLiteral("soon")) << "soon";
    }
    void expiryTexts()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(expiryText(value), text);
    }

    void payPasswordFlags_data()
    {
        // The flag may come as a boolean, a text or a number, and all three forms of true must
        // count as set.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("set");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text true") << QJsonValue(QStringLiteral("true")) << true;
        QTest::newRow("one") << QJsonValue(1) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("zero") << QJsonValue(0) << false;
        QTest::newRow("absent") << QJsonValue() << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    }
    void payPasswordFlags()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, set);
        QCOMPARE(hasPayPassword(value), set);
    }

    void thePageShowsThePlansAndTheMember()
    {
        open(twoPlans(), {{"meetingVipExpireTime", "1774000000"}, {"maxMeetingCount", 300}, {"hasPayPassword", true}});
        QCOMPARE(page->planCards().size(), 2);
        // The first plan is selected without a tap, which is why a purchase right after loading is
        // for ¥99.
        QVERIFY(page->planCards().at(0)->isSelected());
        QCOMPARE(page->planCards().at(0)->headline(), QStringLiteral("300人·标准"));
        QCOMPARE(page->planCards().at(1)->priceText(), QStringLiteral("¥199"));
        QVERIFY(!page->emptyText()->isVisible());
        QCOMPARE(page->nameText(), host->nickname);
        // Only the start and the end are compared, leaving the month between them to expiryTexts.
        // The limit at the end comes from the profile's maxMeetingCount, not from the selected
        // plan.
        QVERIFY(page->expiryLine().startsWith(QStringLiteral("到期时间：")));
        QVERIFY(page->expiryLine().endsWith(QStringLiteral(" (限300人)")));
        QTest::mouseClick(page->planCards().at(1), Qt::LeftButton);
        QCOMPARE(page->selectedIndex(), 1);
        QVERIFY(!page->planCards().at(0)->isSelected());

        // Only the provider is changed and the page is not reopened, so the line has to follow the
        // profile by itself.
        sessionProviders(*ref).rawUserProfileProvider.setValue(QJsonObject{{"meetingVipExpireTime", "0"}});
        QCOMPARE(page->expiryLine(), QStringLiteral("开通会员享更多权益"));
    }

    void withoutPlansTheEmptyText()
    {
        // The page is built by hand here because open registers a successful plan list. A failed
        // load must still end the loading state and leave the bottom bar in view.
        service().on("GET", QStringLiteral("/meeting/vip/list"), [](const FakeRequest &) { return FakeResponse::empty(500); });
        page = &host->show(new OrvaneMeetingMemberPage(*ref, host->navigation(), host->window.get()));
        QVERIFY(testing::turnUntil([&] { return !page->isLoading(); }));
        QVERIFY(page->planCards().isEmpty());
        QVERIFY(page->emptyText()->isVisible());
        QVERIFY(page->bottomBar()->isVisible());
    }

    void aPurchaseStopsBeforeAnyRequest()
    {
        // The plan without an id comes first and so is the one selected, and the good one sits at
        // index 1. With hasPayPassword at 0, one page can meet all three stops in their order:
        // agreement, plan id, pay password.
        open(QJsonArray{QJsonObject{{"title", "无编号"}, {"maxCount", 300}}, twoPlans().at(0)}, {{"hasPayPassword", 0}});
        // Not agreed.
        QTest::mouseClick(page->buyButton(), Qt::LeftButton);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("请先同意会员服务协议"));
        // A plan without an id.
        agreeAndBuy();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("套餐数据异常"));
        // No pay password: the prompt to set one.
        page->select(1);
        // The agreement is still accepted from the step before, so the buy button alone is enough.
        QTest::mouseClick(page->buyButton(), Qt::LeftButton);
        QVERIFY(testing::turnUntil([&] { return host->window->findChild<QWidget *>(QStringLiteral("setPayPasswordPrompt")); }));
        QVERIFY(!sheet());
        // Checked last, so it covers all three refused attempts together.
        QCOMPARE(purchases(), 0);
    }

    void aDismissedSheetDoesNothing()
    {
        open(twoPlans(), {{"hasPayPassword", "true"}});
        agreeAndBuy();
        QVERIFY(testing::turnUntil([&] { return sheet() != nullptr; }));
        QCOMPARE(sheet()->amount(), QStringLiteral("¥99"));
        dialogtest::tapOutside(dialogtest::topEntry(host->window.get()));
        // Any request already on its way is let through first; otherwise a count of zero could
        // merely mean it had not arrived yet.
        drain();
        QCOMPARE(purchases(), 0);
        QVERIFY(!page->isPurchasing());
    }

    void thePurchasesOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("reloads");
        // Two codes decide the outcome: the envelope's own and one that may sit inside its data.
        // Success needs 200 outside and either 200 or nothing inside.
        QTest::newRow("code 200") << 200 << QJsonValue(QJsonObject{{"code", 200}, {"message", ""}}) << "购买成功" << true;
        QTest::newRow("no data") << 200 << QJsonValue() << "购买成功" << true;
        // The envelope says 200 but the inner code refuses, so the inner message is shown as it
        // is. A refusal by the envelope itself gets the prefix 购买失败 in the last row.
        QTest::newRow("code 500 inside") << 200 << QJsonValue(QJsonObject{{"code", 500}, {"message", "余额不足"}}) << "余额不足"
                                         << false;
        QTest::newRow("refused by the service") << 500 << QJsonValue() << "购买失败: 余额不足" << false;
    }
    void thePurchasesOutcome()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, data);
        QFETCH(QString, toast);
        QFETCH(bool, reloads);
        open(twoPlans(), {{"hasPayPassword", true}});
        service().on("POST", QStringLiteral("/memberOrder/purchaseVip"), [status, data](const FakeRequest &) {
            return status == 200 ? FakeResponse::envelope(200, data) : FakeResponse::envelope(status, QJsonValue::Null, QStringLiteral("余额不足"));
        });
        // A profile reload starts by letting go of what start-up handed over.
        sessionProviders(*ref).initialUserProvider.setValue(rows::user(host->userId, host->nickname));
        // The second plan is chosen so that the id sent, "12", cannot be mistaken for the default
        // selection's 11.
        page->select(1);
        agreeAndBuy();
        enter(kPassword);
        QVERIFY(testing::turnUntil([&] { return purchases() == 1; }));
        TURN_COMPARE(PageHost::toastText(), toast);
        QVERIFY(!page->isPurchasing());
        const FakeRequest sent = service().requestsTo(QStringLiteral("/memberOrder/purchaseVip")).first();
        QCOMPARE(sent.queryValue(QStringLiteral("meetingVip")), QStringLiteral("12"));
        QCOMPARE(sent.queryValue(QStringLiteral("payPassword")), kPassword);
        // The parameters travel in the query alone, so the POST has no body.
        QVERIFY(sent.body.isEmpty());
        // A reload would start after the toast, so its requests are drained before looking for its
        // trace.
        drain();
        // The user seeded above is gone exactly when a reload ran. In the rows that fail it must
        // still be there.
        QCOMPARE(!sessionProviders(*ref).initialUserProvider.value().has_value(), reloads);
    }

    void thePasswordGoesOnlyIntoTheQuery_data()
    {
        QTest::addColumn<QString>("failure");
        // The row's text picks the fake's behaviour: an empty 500, a dropped link, or an answer
        // that never comes.
        QTest::newRow("service error") << "500";
        QTest::newRow("dropped") << "drop";
        QTest::newRow("timed out") << "stall";
    }
    void thePasswordGoesOnlyIntoTheQuery()
    {
        QFETCH(QString, failure);
        open(twoPlans(), {{"hasPayPassword", true}});
        service().on("POST", QStringLiteral("/memberOrder/purchaseVip"), [failure](const FakeRequest &) {
            if (failure == QLatin1String("drop"))
                return FakeResponse::drop();
            if (failure == QLatin1String("stall"))
                return FakeResponse::stall();
            return FakeResponse::empty(500);
        });
        // Only the toast showing at the moment can be read, so each new text is gathered while the
        // event loop turns.
        QStringList toasts;
        agreeAndBuy();
        enter(kPassword);
        QVERIFY(testing::turnUntil(
            [&] {
                const QString t = PageHost::toastText();
                if (!t.isEmpty() && !toasts.contains(t))
                    toasts << t;
                // Not purchasing is also true before the request is sent, so at least one arrived
                // purchase is required as well. The count may exceed one when a dropped request is
                // repeated. The long limit leaves room for the stalled row to time out.
                return !page->isPurchasing() && purchases() >= 1;
            },
            std::chrono::seconds(10)));
        QVERIFY(!toasts.isEmpty());
        // The last toast is the failure; the loop after it checks each gathered text, including
        // any shown earlier.
        QVERIFY(toasts.last().startsWith(QStringLiteral("购买失败: ")));
        for (const QString &t : std::as_const(toasts))
            QVERIFY2(!t.contains(kPassword), qPrintable(t));
        for (const QString &line : std::as_const(logLines))
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
        // Qt sends a request again, once, when its link drops before any answer: each carries it once.
        for (const FakeRequest &sent : service().requestsTo(QStringLiteral("/memberOrder/purchaseVip")))
            QCOMPARE(QString::fromUtf8(sent.rawPath).count(kPassword), 1);
        // The password must not turn up in the path or the body of any other request either.
        for (const FakeRequest &other : service().requests()) {
            if (other.path != QLatin1String("/memberOrder/purchaseVip"))
                QVERIFY(!QString::fromUtf8(other.rawPath + other.body).contains(kPassword));
        }
    }

    void leavingMidPurchaseShowsNothing()
    {
        open(twoPlans(), {{"hasPayPassword", true}});
        // The answer is held back for 200 ms, which leaves time to tap again and to close the
        // window while the request is still running.
        service().on("POST", QStringLiteral("/memberOrder/purchaseVip"),
                     [](const FakeRequest &) { return FakeResponse::envelope(200, QJsonObject{{"code", 200}}).withDelay(200); });
        agreeAndBuy();
        enter(kPassword);
        QVERIFY(testing::turnUntil([&] { return page->isPurchasing(); }));
        // A second tap while the request runs starts nothing.
        QTest::mouseClick(page->buyButton(), Qt::LeftButton);
        // The first sheet is gone once the password is entered, so a sheet found here would be a
        // second one.
        QVERIFY(!sheet());
        host->closeWindow();
        page = nullptr;
        // Twice the delay of the answer, so it has had time to arrive after the page has gone. The
        // reply must then show no toast and touch nothing of the page.
        QTest::qWait(400);
        QCOMPARE(PageHost::toastText(), QString());
        QCOMPARE(purchases(), 1);
    }

    void screenshots_data() { dialogtest::addThemeRows(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        host->window->resize(400, 760);
        dialogtest::applyTheme(host->window.get(), dark);
        // The member's data is fixed, so the light and dark shots differ by theme alone.
        open(twoPlans(), {{"meetingVipExpireTime", "1774000000"}, {"maxMeetingCount", 300}, {"hasPayPassword", true}});
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        dialogtest::saveShot(host->window.get(), QStringLiteral("meeting_member_") + theme);
        agreeAndBuy();
        QVERIFY(testing::turnUntil([&] { return sheet() != nullptr; }));
        dialogtest::saveShot(host->window.get(), QStringLiteral("meeting_member_pay_") + theme);
        // The sheet is dismissed so that the row ends without a purchase under way.
        dialogtest::tapOutside(dialogtest::topEntry(host->window.get()));
    }

    // The app's light theme comes with its style sheet, which fixes each widget's palette as it
    // is polished: the page's ground and its texts stay those of the dark theme all the same.
    void staysDarkUnderTheLightApp()
    {
        AppThemes::apply(*qApp, AppThemes::lightTheme());
        // Runs on every way out, a failed check included, so later tests do not inherit the light
        // palette and style sheet.
        const auto restore = qScopeGuard([] {
            QApplication::setPalette(QPalette());
            qApp->setStyleSheet(QString());
        });
        host->window->resize(400, 760);
        open(twoPlans(), {{"maxMeetingCount", 300}, {"hasPayPassword", true}});
        // As the theme's change does once it has faded in: every widget is polished again.
        qApp->setStyleSheet(AppThemes::lightTheme().styleSheet(1.0) + QLatin1Char('\n'));
        const QImage shot = page->grab().toImage();
        // Finds the label with exactly this text and returns the highest lightness, from 0 to 255,
        // among the pixels it covers. A label that is missing gives -1, which fails the checks
        // against 180 just as dark text would.
        const auto brightest = [&](const QString &text) {
            const auto labels = page->findChildren<QLabel *>();
            const auto it = std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == text; });
            if (it == labels.end())
                return -1;
            // The label may sit several widgets deep, so its corner is mapped to the page, whose
            // coordinates the grabbed picture uses.
            const QRect r((*it)->mapTo(page, QPoint(0, 0)), (*it)->size());
            int most = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    most = std::max(most, QColor(shot.pixel(x, y)).lightness());
            return most;
        };
        QVERIFY2(brightest(QStringLiteral("会议会员")) > 180, "the title is dark on the dark header");
        QVERIFY2(brightest(QStringLiteral("我已阅读并同意")) > 180, "the agreement is dark on the dark foot");
        // Below the plans, above the foot: the page's own ground.
        QVERIFY(QColor(shot.pixel(page->width() / 2, page->height() - 160)).lightness() < 80);
    }

    void customerServiceOpensItsChat()
    {
        open(twoPlans(), {});
        QTest::mouseClick(page->customerService(), Qt::LeftButton);
        // In the narrow window the chat opens as a route of its own.
        QCOMPARE(host->pushes, QStringList{QStringLiteral("/chat?id=1")});

        host->pushes.clear();
        host->window->resize(1280, 800);
        // The wide layout selects the chat in the desktop panes instead of pushing a route. The
        // page is given the window's new size directly, so the tap is made at that width.
        page->resize(host->window->size());
        // Starts away from tab 0, so finding 0 afterwards shows that the tap switched it.
        currentTabProvider(*ref).setValue(2);
        QTest::mouseClick(page->customerService(), Qt::LeftButton);
        QVERIFY(host->pushes.isEmpty());
        QCOMPARE(currentTabProvider(*ref).value(), 0);
        // The pane holds the session id resolved for the signed-in user, not the bare "1" used in
        // the route.
        QCOMPARE(selectedSessionIdProvider(*ref).value(), std::optional<QString>(resolveSessionId(QStringLiteral("1"), host->userId)));
    }

    void theAgreementLinkOpensTheAgreement()
    {
        open(twoPlans(), {});
        QWidget *link = page->agreementRow()->findChild<QWidget *>(QStringLiteral("meetingMemberAgreementLink"));
        QVERIFY(link);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, 4));
        // The link sits inside the agreement row, yet a click on it must only open the text and
        // not accept it.
        QVERIFY(!page->agreed());
        QCOMPARE(host->pushes.size(), 1);
        // Only the route and the key are fixed; other parameters and their order are left open.
        QVERIFY(host->pushes.first().startsWith(QStringLiteral("/agreement?")));
        QVERIFY(host->pushes.first().contains(QStringLiteral("key=MEMBER_SERVICE_AGREEMENT")));
    }
};

QTEST_MAIN(TestMeetingMemberPage)
#include "test_meeting_member_page.moc"
