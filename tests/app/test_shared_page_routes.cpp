/*
 * Checks which page a location opens, from its query or its extra, and when the web engine library
 * enters the process. The route tests register routes on a PageRegistry, build an AppRouter on it,
 * call go() and cast the view's current page to the expected type. The library test looks at
 * process-wide state and must stay the first slot: Qt Test runs slots in declaration order, and a
 * page opened by an earlier one could already have mapped the engine.
 */
#include "app/app_router.h"
#include "core/common/provider_container.h"
#include "features/auth/pages/qr_login_confirm_page.h"
#include "features/auth/pages/sign_in_routes.h"
#include "shared/navigation/page_registry.h"
#include "shared/pages/rich_text_agreement_page.h"
#include "shared/navigation/responsive_util.h"
#include "shared/pages/shared_page_routes.h"
#include "shared/services/web_engine_setup.h"

#include "support/rest_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Before QTEST_MAIN builds the application.
const bool kWebEnginePrepared = (prepareWebEngineProcess(), true);

// Linux lists each file mapped into the process in this pseudo-file, so a substring match finds
// the library whatever suffix follows the name. Where the file can't be opened the answer is
// false, the same as for a library that isn't mapped.
bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

class TestSharedPageRoutes final : public QObject {
    Q_OBJECT
private slots:
    // The client maps the web engine when the first document shows in the narrow layout.
    void webEngineComesWithTheFirstDocument()
    {
        // Without this check the last one would prove nothing, since the library could have been
        // mapped from process start.
        QVERIFY(!mapped("libQt6WebEngineCore"));
        RestFixture fx;
        fx.service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QStringLiteral("<p>第一条</p>"));
        });
        RichTextAgreementPage page(QStringLiteral("用户协议"), QStringLiteral("TERMS_OF_SERVICE"));
        page.resize(ResponsiveUtil::kDesktopMinWidth - 160, 640);
        page.show();
        // wait() counts a signal that arrives while it spins the event loop, so the load has to
        // finish after show() returns.
        QSignalSpy loaded(&page, &RichTextAgreementPage::loaded);
        QVERIFY(loaded.wait(5000));
        QVERIFY(page.webView());
        QVERIFY(mapped("libQt6WebEngineCore"));
    }

    // The agreement is open while signed out, with its title and key from the query.
    void agreementWhileSignedOut()
    {
        ProviderContainer ref(std::nullopt);
        ref.authTokenProvider.setValue(std::nullopt);
        PageRegistry registry;
        registerSharedPageRoutes(registry);
        AppRouter router(ref, [] { return std::optional<QString>(); }, {}, nullptr, registry);
        router.view()->setAnimated(false);
        router.go(QStringLiteral("/agreement?title=隐私政策&key=PRIVACY_POLICY"));
        auto *page = qobject_cast<RichTextAgreementPage *>(router.view()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->title(), QStringLiteral("隐私政策"));
        // Without a query the title falls back to a default. The page is fetched again because
        // go() may have put another one in place.
        router.go(QStringLiteral("/agreement"));
        page = qobject_cast<RichTextAgreementPage *>(router.view()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->title(), QStringLiteral("协议内容"));
    }

    void confirmPageModesFromExtra_data()
    {
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<bool>("failure");
        QVariantMap withError;
        withError.insert(QStringLiteral("qrCode"), QStringLiteral("c"));
        withError.insert(QStringLiteral("error"), QStringLiteral("过期"));
        QVariantMap plain;
        plain.insert(QStringLiteral("qrCode"), QStringLiteral("c"));
        QTest::newRow("confirmation") << QVariant(plain) << false;
        QTest::newRow("failure") << QVariant(withError) << true;
        // An invalid QVariant stands for opening the location with nothing attached, which must
        // give the confirmation and not the failure mode.
        QTest::newRow("no extra") << QVariant() << false;
    }
    void confirmPageModesFromExtra()
    {
        QFETCH(QVariant, extra);
        QFETCH(bool, failure);
        ProviderContainer ref(QStringLiteral("tok"));
        PageRegistry registry;
        registerSharedPageRoutes(registry);
        registerSignInRoutes(registry, ref);
        AppRouter router(ref, [] { return std::optional<QString>(QStringLiteral("1")); }, {}, nullptr, registry);
        router.view()->setAnimated(false);
        router.go(QStringLiteral("/qr_confirm"), extra);
        auto *page = qobject_cast<QrLoginConfirmPage *>(router.view()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->isFailureMode(), failure);
        if (failure) {
            // "重新扫码" replaces the page with the scanner's location.
            page->firstButton()->click();
            // The location is read straight after the click, so the navigation has to happen
            // within it. The page pointer isn't used from here on.
            QCOMPARE(router.currentLocation(), QStringLiteral("/scan_qr"));
        }
    }
};

QTEST_MAIN(TestSharedPageRoutes)
#include "test_shared_page_routes.moc"
