/*
 * Drives the device trust dialog and the old-device approval dialog with mouse and key events
 * against a fake service, and checks the value the overlay closes with, the toast and the request
 * body. Every test row starts from a new fixture and newly installed dialog callbacks, and both
 * are taken down afterwards. Tests either open a dialog directly or go through the
 * CurrentUserNotifier callbacks. Where the busy state matters, the service's reply is delayed so
 * that it can be observed.
 */
#include "account_page_support.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/widgets/device_trust_dialog.h"
#include "features/auth/widgets/old_device_confirm_dialog.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <memory>

namespace {

// Where an outside click lands: a corner of the barrier, away from the card.
void clickOutside(OverlayEntry *entry)
{
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(5, 5));
}

// The entry deletes itself once closed; this keeps what it closed with.
struct ClosedWith {
    explicit ClosedWith(OverlayEntry *entry)
        : watched(entry)
    {
        // The value is copied while the signal is being delivered, because the entry may be gone
        // by the time a test reads it.
        QObject::connect(entry, &OverlayEntry::closed, &context, [this](const QVariant &r) {
            done = true;
            result = r;
        });
    }
    // The QPointer turns null when the entry is destroyed, so it has to be tested before
    // isClosed() is called.
    [[nodiscard]] bool open() const { return watched && !watched->isClosed(); }
    QPointer<OverlayEntry> watched;
    QObject context; // ends the connection with this record
    bool done = false;
    QVariant result;
};

// Gives null when the entry holds another kind of dialog. The tests use the result without a
// check, so pass only entries known to hold an approval.
OldDeviceConfirmDialog *approvalOf(OverlayEntry *entry)
{
    return qobject_cast<OldDeviceConfirmDialog *>(entry->content());
}

} // namespace

class TestAccountDialogs final : public QObject {
    Q_OBJECT

    std::unique_ptr<RestFixture> f;

    // Sets the answer to a POST on this path. A refusal is an envelope with 500 and a message, and
    // the tests expect that same message in the toast.
    void serve(const QString &path, bool ok, int delayMs = 0)
    {
        f->service.on("POST", path, [ok, delayMs](const FakeRequest &) {
            return (ok ? FakeResponse::envelope(200)
                       : FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("请求已过期")))
                .withDelay(delayMs);
        });
    }

    OverlayLayer *layer() const { return OverlayLayer::find(&f->window); }

private slots:
    // Qt Test calls this before each data row as well as each plain test, so no row sees the
    // window or the requests of another.
    void init()
    {
        // Some tests check closed.done straight after a click, with no wait that would cover a
        // closing animation.
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<RestFixture>();
        f->window.resize(800, 600);
        f->window.show();
        installAccountDialogs();
    }
    void cleanup()
    {
        // Dialogs are dismissed while the window they sit on still exists; resetting the fixture
        // comes last.
        if (OverlayLayer *l = layer())
            l->dismissAll();
        // The callbacks live outside the fixture, so they would otherwise stay set after its
        // window is gone.
        CurrentUserNotifier::screens().showDeviceTrust = {};
        CurrentUserNotifier::screens().showOldDeviceConfirm = {};
        f.reset();
    }

    // ---------------------------------------------------------------- device trust

    void trustDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("serviceOk");
        // The serviceOk value has no effect in this row, as declining sends no request.
        QTest::newRow("declined") << false << true;
        QTest::newRow("trusted") << true << true;
        QTest::newRow("refused, stays open") << true << false;
    }
    void trustDialog()
    {
        QFETCH(bool, accept);
        QFETCH(bool, serviceOk);
        // The 100 ms delay keeps the request under way while the busy checks below run.
        serve(QStringLiteral("/user/device/trust"), serviceOk, 100);
        OverlayEntry *entry = DeviceTrustDialog::open(&f->window, QStringLiteral("Desk PC"), QStringLiteral("dev-1"));
        QVERIFY(entry);
        QCOMPARE(entry->cardGeometry().width(), DeviceTrustDialog::kWidth);
        auto *dialog = qobject_cast<DeviceTrustDialog *>(entry->content());
        ClosedWith closed(entry);
        // Neither an outside click nor Escape may close this dialog; only its buttons answer it.
        clickOutside(entry);
        QTest::keyClick(entry, Qt::Key_Escape);
        QVERIFY(closed.open());

        if (!accept) {
            // Declining is settled locally: the dialog closes with false within the click, and the
            // service hears nothing.
            QTest::mouseClick(dialog->declineButton(), Qt::LeftButton);
            QVERIFY(closed.done);
            QCOMPARE(closed.result, QVariant(false));
            QCOMPARE(f->service.requestCount(), 0);
            return;
        }
        QTest::mouseClick(dialog->trustButton(), Qt::LeftButton);
        QVERIFY(dialog->busy());
        QVERIFY(!dialog->declineButton()->isEnabled());
        QTest::mouseClick(dialog->declineButton(), Qt::LeftButton); // not while the request runs
        QVERIFY(closed.open());
        if (serviceOk) {
            // QTRY_VERIFY keeps the event loop turning while it waits, which the delayed reply
            // needs in order to arrive.
            QTRY_VERIFY(closed.done);
            QCOMPARE(closed.result, QVariant(true));
            QCOMPARE(RestFixture::toastText(), QStringLiteral("已将当前设备加入受信任列表"));
            const QJsonObject body = bodyOf(f->service.requestsTo(QStringLiteral("/user/device/trust")).first());
            // Comparing whole objects fails on an extra key as well as on a missing one; the order
            // of the keys does not matter.
            QCOMPARE(body, QJsonObject({{QStringLiteral("deviceCode"), QStringLiteral("dev-1")},
                                        {QStringLiteral("deviceBrand"), QStringLiteral("Desk PC")}}));
        } else {
            // After a refusal the dialog must be usable again, so the user can retry or decline.
            QTRY_VERIFY(!dialog->busy());
            QVERIFY(closed.open());
            QVERIFY(dialog->trustButton()->isEnabled());
            QCOMPARE(RestFixture::toastText(), QStringLiteral("请求已过期"));
        }
    }

    // Goes through the installed callback instead of DeviceTrustDialog::open(), so the dialog has
    // to be found as the top entry of the layer.
    void trustSeamOpensDialog()
    {
        QVERIFY(CurrentUserNotifier::screens().showDeviceTrust);
        CurrentUserNotifier::screens().showDeviceTrust(&f->window, QStringLiteral("b"), QStringLiteral("c"));
        QVERIFY(layer() && layer()->topEntry());
        QVERIFY(qobject_cast<DeviceTrustDialog *>(layer()->topEntry()->content()));
    }

    // ---------------------------------------------------------------- old-device approval

    void approvalAnswers_data()
    {
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("toast");
        QTest::newRow("confirm") << true << QStringLiteral("/login/risk/confirm") << QStringLiteral("已确认允许登录");
        QTest::newRow("reject") << false << QStringLiteral("/login/risk/reject") << QStringLiteral("已拒绝本次登录");
    }
    void approvalAnswers()
    {
        QFETCH(bool, approve);
        QFETCH(QString, path);
        QFETCH(QString, toast);
        serve(path, true, 100);
        OverlayEntry *entry = OldDeviceConfirmDialog::open(&f->window, QStringLiteral("risk-9"),
                                                           QStringLiteral("Phone X"), QStringLiteral("10.0.0.8"),
                                                           QStringLiteral("1714529400000"));
        OldDeviceConfirmDialog *dialog = approvalOf(entry);
        ClosedWith closed(entry);
        // The time is shown exactly as it was passed in, digits and all, with no conversion to a
        // date.
        QCOMPARE(dialog->infoLines(),
                 QStringList({QStringLiteral("设备型号：Phone X"), QStringLiteral("登录 IP：10.0.0.8"),
                              QStringLiteral("请求时间：1714529400000")}));
        clickOutside(entry);
        QVERIFY(closed.open());
        QTest::mouseClick(approve ? dialog->confirmButton() : dialog->rejectButton(), Qt::LeftButton);
        // The spinner sits on the confirm button whichever answer is under way.
        QVERIFY(dialog->busy());
        QVERIFY(!dialog->confirmButton()->isEnabled() && !dialog->rejectButton()->isEnabled());
        QTRY_VERIFY(closed.done);
        // Unlike declining device trust, a rejection is sent to the service first, and the dialog
        // closes with false only after the reply.
        QCOMPARE(closed.result, QVariant(approve));
        QCOMPARE(RestFixture::toastText(), toast);
        const QList<FakeRequest> sent = f->service.requestsTo(path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(bodyOf(sent.first()), QJsonObject({{QStringLiteral("riskSessionId"), QStringLiteral("risk-9")}}));
    }

    // A refused answer leaves the dialog working and offers a way to close it.
    void refusedAnswerCanBeClosed()
    {
        serve(QStringLiteral("/login/risk/confirm"), false);
        OverlayEntry *entry =
            OldDeviceConfirmDialog::open(&f->window, QStringLiteral("risk-9"), std::nullopt, std::nullopt, std::nullopt);
        OldDeviceConfirmDialog *dialog = approvalOf(entry);
        ClosedWith closed(entry);
        // Details that were not given produce no line at all, not a label with nothing after it.
        QVERIFY(dialog->infoLines().isEmpty());
        QVERIFY(!dialog->closeButton()->isVisible());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog->busy());
        QVERIFY(closed.open());
        QVERIFY(dialog->rejectButton()->isEnabled() && dialog->confirmButton()->isEnabled());
        QVERIFY(dialog->closeButton()->isVisible());
        // Closing this way gives the same false as a rejection that went through, so the result
        // alone does not tell the two apart.
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QVERIFY(closed.done);
        QCOMPARE(closed.result, QVariant(false));
    }

    // Events as the session core passes them: one dialog per risk session, the repeat brought forward.
    void repeatedEvents()
    {
        auto &show = CurrentUserNotifier::screens().showOldDeviceConfirm;
        QVERIFY(show);
        // The callback takes the time first and the risk session last, while
        // OldDeviceConfirmDialog::open() takes the session first and the time last.
        show(&f->window, QStringLiteral("1714529400000"), QStringLiteral("A"), std::nullopt, QStringLiteral("r1"));
        show(&f->window, std::nullopt, QStringLiteral("B"), std::nullopt, QStringLiteral("r2"));
        QCOMPARE(layer()->entries().size(), 2);
        // Held through a QPointer because this entry is answered below and may delete itself
        // before the last checks.
        QPointer<OverlayEntry> first = layer()->entries().first();
        QCOMPARE(approvalOf(first)->riskSessionId(), QStringLiteral("r1"));
        QCOMPARE(approvalOf(first)->infoLines(),
                 QStringList({QStringLiteral("设备型号：A"), QStringLiteral("请求时间：1714529400000")}));

        show(&f->window, std::nullopt, QStringLiteral("A"), std::nullopt, QStringLiteral("r1"));
        QCOMPARE(layer()->entries().size(), 2);
        // Qt paints later children over earlier ones, so the last child is the one on top.
        QCOMPARE(layer()->children().last(), first.data()); // raised above the other
        // Once answered, a new event for it opens a fresh dialog.
        serve(QStringLiteral("/login/risk/reject"), true);
        QTest::mouseClick(approvalOf(first)->rejectButton(), Qt::LeftButton);
        // Either state will do: the entry already destroyed, or closed and still waiting for
        // deletion.
        QTRY_VERIFY(!first || first->isClosed());
        show(&f->window, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("r1"));
        // Two again: the untouched r2 and the new dialog for r1.
        QCOMPARE(layer()->entries().size(), 2);
        // If the old entry has been deleted, first.data() is null and matches nothing; if it still
        // exists, it must have left the list.
        QVERIFY(!layer()->entries().contains(first.data()));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("dark");
        QTest::newRow("device_trust_dialog_light") << QStringLiteral("trust") << false;
        QTest::newRow("device_trust_dialog_dark") << QStringLiteral("trust") << true;
        QTest::newRow("old_device_confirm_dialog_light") << QStringLiteral("approval") << false;
        QTest::newRow("old_device_confirm_dialog_dark") << QStringLiteral("approval") << true;
    }
    void screenshots()
    {
        QFETCH(QString, which);
        QFETCH(bool, dark);
        applyTheme(dark);
        if (which == QStringLiteral("trust"))
            DeviceTrustDialog::open(&f->window, QStringLiteral("Desk PC"), QStringLiteral("dev-1"));
        else
            OldDeviceConfirmDialog::open(&f->window, QStringLiteral("r1"), QStringLiteral("Phone X"),
                                         QStringLiteral("10.0.0.8"), QStringLiteral("2024-05-01 10:20:30"));
        testing::settleEvents(); // the layout settles
        // The row name becomes the file name, as in device_trust_dialog_light.png.
        saveAccountScreenshot(f->window, QString::fromLatin1(QTest::currentDataTag()));
        // The theme applies to the whole application and outlasts this test, so each row ends on
        // the dark one. A failed save does not skip this step.
        applyTheme(true);
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "test_account_dialogs.moc"
