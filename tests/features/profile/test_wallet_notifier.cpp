/*
 * Checks how the wallet's balance follows the answers of GET /wallet/account and the signed-in
 * user. Each slot signs in on a new PageHost, sets a starting balance where it matters, registers
 * the fake answer, fetches and reads the notifier's value. The answer has to be registered before
 * the fetch that asks for it.
 */
#include "features/profile/providers/wallet_notifier.h"
#include "features/session/providers/signed_in_user.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestWalletNotifier final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // The reference belongs to the current host, so it must not be kept beyond cleanup().
    FakeService &service() { return h->session.rest.service; }

private slots:
    // Runs before every data row too, so neither routes nor balances carry over.
    void init() { h = std::make_unique<PageHost>(); }
    // Without the reset, init() would build the next host while the old one still existed, since
    // the assignment destroys the old one last.
    void cleanup() { h.reset(); }

    void readsTheBalance_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<double>("balance");
        QTest::newRow("balance") << QByteArray(R"({"balance":12.5})") << 12.5;
        QTest::newRow("inside data") << QByteArray(R"({"data":{"balance":3}})") << 3.0;
        QTest::newRow("bare number") << QByteArray("7.25") << 7.25;
        // A balance sent as text is not converted, and an answer without the key is ignored: both
        // rows expect the 1.0 that was set before the fetch.
        QTest::newRow("text is no balance") << QByteArray(R"({"balance":"12"})") << 1.0;
        QTest::newRow("none") << QByteArray(R"({"coins":5})") << 1.0;
    }
    void readsTheBalance()
    {
        QFETCH(QByteArray, data);
        QFETCH(double, balance);
        ProviderContainer &c = h->signIn();
        WalletNotifier &wallet = walletProvider(c);
        // Starting from 1.0 tells a kept balance apart from one reset to 0.
        wallet.setValue(WalletState{1.0});
        // A JSON document holds an array or an object, so the data is wrapped in brackets and
        // taken out again; this lets the bare 7.25 through as a value.
        const QJsonValue reply = QJsonDocument::fromJson("[" + data + "]").array().first();
        service().on("GET", QStringLiteral("/wallet/account"), [reply](const FakeRequest &) { return FakeResponse::envelope(200, reply); });
        testing::waitFor(wallet.fetchAccountBalance());
        QCOMPARE(wallet.value().balance, balance);
    }

    void failureKeepsTheBalanceWithoutAToast()
    {
        ProviderContainer &c = h->signIn();
        WalletNotifier &wallet = walletProvider(c);
        wallet.setValue(WalletState{4.0});
        // The failure carries a message, so the empty toast text below shows that the notifier
        // kept it quiet.
        service().on("GET", QStringLiteral("/wallet/account"),
                     [](const FakeRequest &) { return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("系统繁忙")); });
        testing::waitFor(wallet.fetchAccountBalance());
        QCOMPARE(wallet.value().balance, 4.0);
        QCOMPARE(PageHost::toastText(), QString());
    }

    // Another account signing in starts from 0, and an answer for the one before is dropped.
    void anotherUserNeverSeesTheBalance()
    {
        ProviderContainer &c = h->signIn();
        WalletNotifier &wallet = walletProvider(c);
        // The delay of 200 ms keeps the answer outstanding while the user is changed below.
        service().on("GET", QStringLiteral("/wallet/account"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("balance"), 99.0}}).withDelay(200);
        });
        bool done = false;
        // The lambda is a coroutine that reads its captures after suspending, so run, wallet and
        // done must all outlive it.
        auto run = [&]() -> QCoro::Task<> {
            co_await wallet.fetchAccountBalance();
            done = true;
        };
        // A QCoro task starts running when called, so the request is made for the first user
        // before the next line signs in the second.
        auto task = run();
        signedInUserProvider(c).setValue(rows::user(QStringLiteral("200"), QStringLiteral("小红")));
        QVERIFY(testing::turnUntil([&] { return done; }, std::chrono::seconds(5)));
        QCOMPARE(wallet.value().balance, 0.0);
        // The same 99 is accepted when the new user asks, so what was dropped above was the old
        // request's answer and nothing else.
        testing::waitFor(wallet.fetchAccountBalance());
        QCOMPARE(wallet.value().balance, 99.0);
        // Signing out clears the balance as well.
        signedInUserProvider(c).setValue(std::nullopt);
        QCOMPARE(wallet.value().balance, 0.0);
    }
};

QTEST_MAIN(TestWalletNotifier)
#include "test_wallet_notifier.moc"
