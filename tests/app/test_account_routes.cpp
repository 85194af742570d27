/*
 * Checks that the account locations open their pages while signed out, and that a query parameter
 * reaches the route's arguments. The first test runs once per data row, on a registry of its own
 * that registerAccountRoutes fills; the second asks the router for arguments without going
 * anywhere.
 */
#include "features/auth/pages/account_routes.h"

#include "app/app_router.h"
#include "core/common/provider_container.h"
#include "features/auth/pages/risk_verification_page.h"
#include "shared/navigation/page_registry.h"

#include <QTest>

// The account routes build their pages while signed out, with the route's arguments.
class TestAccountRoutes final : public QObject {
    Q_OBJECT
private slots:
    void pagesOfTheRoutes_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("page");
        QTest::newRow("register") << QStringLiteral("/register") << QStringLiteral("RegisterPage");
        QTest::newRow("register, add mode") << QStringLiteral("/register?mode=add") << QStringLiteral("RegisterPage");
        QTest::newRow("reset") << QStringLiteral("/forgot_password?mode=add") << QStringLiteral("ForgotPasswordPage");
        QTest::newRow("risk") << QStringLiteral("/risk_verification") << QStringLiteral("RiskVerificationPage");
    }
    void pagesOfTheRoutes()
    {
        QFETCH(QString, location);
        QFETCH(QString, page);
        ProviderContainer ref(std::nullopt);
        // A container built without a token starts in the "checking" state, so signed out has to
        // be set explicitly.
        ref.authTokenProvider.setValue(std::nullopt);
        PageRegistry registry;
        registerAccountRoutes(registry, ref);
        AppRouter router(ref, [] { return std::optional<QString>(); }, {}, nullptr, registry);
        // The current page is read straight after go(), with no wait for a transition.
        router.view()->setAnimated(false);
        QVariantMap extra;
        QVariantMap risk;
        risk.insert(QStringLiteral("riskSessionId"), QStringLiteral("r1"));
        extra.insert(QStringLiteral("riskData"), risk);
        router.go(location, extra);
        QVERIFY(router.view()->currentPage());
        // The runtime class name identifies the page, so the other page classes need no include
        // here.
        QCOMPARE(QString::fromLatin1(router.view()->currentPage()->metaObject()->className()), page);
        // The cast yields null for the other pages, so the session id is compared in the risk row
        // alone.
        if (auto *riskPage = qobject_cast<RiskVerificationPage *>(router.view()->currentPage()))
            QCOMPARE(riskPage->riskSessionId(), QStringLiteral("r1"));
    }

    void resetKeepsTheMode()
    {
        ProviderContainer ref(std::nullopt);
        AppRouter router(ref, [] { return std::optional<QString>(); });
        QCOMPARE(router.argumentsFor(QStringLiteral("/forgot_password?mode=add"))->value(QStringLiteral("mode")),
                 QVariant(QStringLiteral("add")));
        // Without the query the key must be absent, not present with an empty value.
        QVERIFY(!router.argumentsFor(QStringLiteral("/forgot_password"))->contains(QStringLiteral("mode")));
    }
};

QTEST_MAIN(TestAccountRoutes)
#include "test_account_routes.moc"
