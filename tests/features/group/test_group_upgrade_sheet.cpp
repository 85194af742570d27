/*
 * Drives a group upgrade sheet against a fake service and checks its rows, its requests and the
 * way it closes. Each test registers replies with serve() and then calls show(), which builds the
 * sheet and waits for its list to load, so serve() has to come first. The tests then act on the
 * sheet and read the results from its widgets, the toast, the recorded requests and the upgraded
 * counter. The host and the counter are members of the one test object, so init() renews both
 * before each run.
 */
#include "core/theme/app_themes.h"
#include "features/group/widgets/group_upgrade_sheet.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The level comes once as a number and once as text, and both must be read. The first entry has no
// member limit, so its row shows the bare name, while the second shows "SVIP (2000人)".
const QByteArray kTwo = R"([{"memberLevel":1,"memberName":"VIP"},
    {"memberLevel":"2","memberName":"SVIP","groupMemberLimit":2000}])";

} // namespace

class TestGroupUpgradeSheet final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // Raised by the callback handed to the sheet, so it counts how often the opener was told to
    // reload.
    int upgraded = 0;

    // The memberships answer with `list` (or the code's refusal); the upgrade with `upgradeCode`.
    void serve(const QByteArray &list, int listCode = 0, int upgradeCode = 0, int upgradeDelay = 0)
    {
        FakeService &s = h->session.rest.service;
        // The handlers capture by value because they run after serve() has returned.
        s.on("GET", QStringLiteral("/vip/commodity/active"), [list, listCode](const FakeRequest &) {
            return FakeResponse::envelope(listCode, QJsonDocument::fromJson(list).array(),
                                          listCode ? QStringLiteral("忙") : QString());
        });
        s.on("POST", QStringLiteral("/group/upgradeLevel"), [upgradeCode, upgradeDelay](const FakeRequest &) {
            return FakeResponse::envelope(upgradeCode, QJsonValue::Null,
                                          upgradeCode ? QStringLiteral("无权限") : QString())
                .withDelay(upgradeDelay);
        });
    }

    GroupUpgradeSheet &show()
    {
        auto *sheet = new GroupUpgradeSheet(QStringLiteral("5"), [this] { ++upgraded; }, h->newWindow());
        sheet->setAutoFillBackground(true);
        // The wait's result is dropped: after five seconds the sheet is returned even if it is
        // still loading, and the caller's own checks have to show it.
        h->show(sheet);
        (void)testing::turnUntil([sheet] { return !sheet->isLoading(); }, std::chrono::seconds(5));
        return *sheet;
    }

    QList<QWidget *> options(const GroupUpgradeSheet &sheet) const
    {
        return sheet.findChildren<QWidget *>(QStringLiteral("upgradeOption"));
    }

    // Matches on the path without its query but returns the raw path, so a test can compare
    // groupId and memberLevel too.
    QList<QByteArray> upgrades() const
    {
        QList<QByteArray> out;
        for (const FakeRequest &r : h->session.rest.service.requests())
            if (r.path == QLatin1String("/group/upgradeLevel"))
                out << r.rawPath;
        return out;
    }

private slots:
    void init()
    {
        h = std::make_unique<PageHost>(QSize(400, 360));
        h->signIn();
        upgraded = 0;
    }
    void cleanup() { h.reset(); }

    // The first membership is chosen; a tap moves the mark and repaints the rows in place.
    void listPreselectsTheFirstAndSelectsInPlace()
    {
        serve(kTwo);
        GroupUpgradeSheet &sheet = show();
        QCOMPARE(sheet.selectedLevel(), qint64(1));
        const QList<QWidget *> rows = options(sheet);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->accessibleName(), QStringLiteral("VIP"));
        QCOMPARE(rows.at(1)->accessibleName(), QStringLiteral("SVIP (2000人)"));
        QCOMPARE(rows.at(0)->property("selected").toBool(), true);
        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        QCOMPARE(sheet.selectedLevel(), qint64(2));
        testing::settleEvents();
        // Compares widget pointers, so equal lists mean the tap kept the same rows. It also comes
        // before the old pointers are read again, which would dangle had the rows been rebuilt.
        QCOMPARE(options(sheet), rows);
        QCOMPARE(rows.at(0)->property("selected").toBool(), false);
        QCOMPARE(rows.at(1)->property("selected").toBool(), true);
        QVERIFY(!sheet.findChild<QLabel *>(QStringLiteral("upgradeEmpty"))->isVisibleTo(&sheet));
    }

    // No membership, or a refused list: the empty text, nothing chosen, and a confirm sends nothing.
    void nothingToChoose_data()
    {
        QTest::addColumn<int>("listCode");
        QTest::addColumn<QString>("toast");
        // An empty toast column means the row makes no claim about a toast.
        QTest::newRow("empty") << 0 << QString();
        QTest::newRow("refused") << 500 << QStringLiteral("获取等级失败: 忙");
    }
    void nothingToChoose()
    {
        QFETCH(int, listCode);
        QFETCH(QString, toast);
        serve("[]", listCode);
        GroupUpgradeSheet &sheet = show();
        // -1 is the level reported while nothing is chosen.
        QCOMPARE(sheet.selectedLevel(), qint64(-1));
        QVERIFY(options(sheet).isEmpty());
        auto *empty = sheet.findChild<QLabel *>(QStringLiteral("upgradeEmpty"));
        QVERIFY(empty && empty->isVisibleTo(&sheet));
        QVERIFY(!sheet.findChild<QWidget *>(QStringLiteral("upgradeLoading"))->isVisibleTo(&sheet));
        if (!toast.isEmpty())
            QCOMPARE(PageHost::toastText(), toast);
        sheet.confirm();
        // Gives a wrongly sent request time to reach the service before the list is checked for
        // being empty.
        testing::settleEvents();
        QVERIFY(upgrades().isEmpty());
    }

    // One upgrade however often the confirm is pressed; then the sheet asks to close and the opener reloads.
    void confirmSendsOneUpgrade()
    {
        ManualClock clock;
        // The 500 ms delay keeps the first upgrade unanswered while the later presses arrive.
        serve(kTwo, 0, 0, 500);
        GroupUpgradeSheet &sheet = show();
        QSignalSpy closing(&sheet, &GroupUpgradeSheet::closeRequested);
        sheet.select(2);
        auto *confirm = sheet.findChild<QPushButton *>(QStringLiteral("upgradeConfirm"));
        confirm->click();
        TURN_VERIFY(sheet.isSubmitting());
        QCOMPARE(PageHost::toastText(), QStringLiteral("正在提交群升级..."));
        // Pressed again through the button and then through confirm() itself, so blocking the
        // button alone would not be enough to keep the count at one.
        confirm->click();
        sheet.confirm();
        TURN_COMPARE(upgrades().size(), 1);
        clock.advance(std::chrono::milliseconds(500));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("群等级升级成功"));
        // Checked after the reply, so a second request sent late would show here as an extra
        // entry.
        QCOMPARE(upgrades(), (QList<QByteArray>{"/group/upgradeLevel?groupId=5&memberLevel=2"}));
        QCOMPARE(closing.size(), 1);
        QCOMPARE(upgraded, 1);
        QVERIFY(!sheet.isSubmitting());
    }

    void refusedUpgradeStaysOpen()
    {
        serve(kTwo, 0, 1);
        GroupUpgradeSheet &sheet = show();
        QSignalSpy closing(&sheet, &GroupUpgradeSheet::closeRequested);
        sheet.confirm();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("升级失败: 无权限"));
        QVERIFY(!sheet.isSubmitting());
        QCOMPARE(closing.size(), 0);
        QCOMPARE(upgraded, 0);
        // A second confirm must go out, which proves the refusal ended the submission and kept the
        // preselected level usable.
        sheet.confirm();
        TURN_COMPARE(upgrades().size(), 2);
    }

    void screenshots()
    {
        // Light comes first, so the dark theme is still applied when the empty sheet is pictured
        // below.
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            serve(kTwo);
            GroupUpgradeSheet &sheet = show();
            sheet.select(2);
            testing::settleEvents();
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_upgrade_sheet_dark")
                                                        : QStringLiteral("group_upgrade_sheet_light")));
        }
        serve("[]");
        show();
        testing::settleEvents();
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("group_upgrade_sheet_empty_dark")));
        // The theme belongs to the application, which outlives this test, so the light one is put
        // back.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

QTEST_MAIN(TestGroupUpgradeSheet)
#include "test_group_upgrade_sheet.moc"
