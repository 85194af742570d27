/*
 * Drives a GroupAdminPage against a fake REST service and a local database, checking how group
 * flags turn into switches and how a tap turns into a request. A test signs in, registers the
 * answers with serve() and only then calls show(), which opens the page and waits for its first
 * load. The checks then read the tiles through shownOn(), the non-GET requests through changes()
 * and the stored group row through summary(). They all share the PageHost in h, which is rebuilt
 * for each test function and data row.
 */
#include "core/database/app_database.h"
#include "core/theme/app_themes.h"
#include "features/group/pages/group_admin_page.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/settings_form.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("100");
const QString kGroup = QStringLiteral("5");

// A parse error is not reported: fromJson() then gives a null document and object() an empty map,
// so a typo in a literal looks like a group without flags.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestGroupAdminPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    ProviderContainer &signedIn() { return h->signIn(); }

    GroupAdminPage &show(ProviderContainer &c, const QString &groupId = QStringLiteral("group_5"))
    {
        // The wait's result is dropped. After five seconds the page is returned anyway, and a load
        // that hangs shows up in the caller's own checks.
        GroupAdminPage &page = h->show(new GroupAdminPage(c, groupId, {}, h->newWindow()));
        (void)testing::turnUntil([&page] { return page.finishedLoads() > 0; }, std::chrono::seconds(5));
        return page;
    }

    // The group answers with `group`; every change is accepted unless `refuse` names its path.
    void serve(const QJsonObject &group, const QString &refuse = {})
    {
        FakeService &s = h->session.rest.service;
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"), [refuse](const FakeRequest &r) {
                // A nonzero code marks a refusal, and its message ends up in the toast after a
                // prefix, as in "操作失败: 无权限".
                if (r.path == refuse)
                    return FakeResponse::envelope(1, QJsonValue::Null, QStringLiteral("无权限"));
                return FakeResponse::envelope(0, QJsonValue::Null);
            });
        // The catch-all above matches these GETs too, so this narrower handler has to win over it.
        // The map is captured by value because the handler runs after serve() has returned.
        s.onPrefix("GET", QStringLiteral("/group/find/"),
                   [group](const FakeRequest &) { return FakeResponse::envelope(0, group); });
    }

    // Loads are GETs and drop out, so a size of 1 means one change sent. The order is that of the
    // service's record, which lets last() stand for the latest tap.
    QList<FakeRequest> changes() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : h->session.rest.service.requests())
            if (r.method != "GET")
                out << r;
        return out;
    }

    // Looks the row up by the bare id 5, not the page's "group_5". A missing row comes back as a
    // default entity, so the tests that check its fields insert one first.
    GroupSummaryEntity summary()
    {
        const std::optional<GroupSummaryEntity> g =
            testing::waitFor(AppDatabase::instance().getGroupSummary(kMe, kGroup));
        return g.value_or(GroupSummaryEntity{});
    }

    // What the switches show, read off the tiles; each tile agrees with the page's own answer.
    QStringList shownOn(const GroupAdminPage &page) const
    {
        // Labels are gathered in switchLabels() order, and expected lists must follow it.
        QStringList on;
        for (const QString &label : GroupAdminPage::switchLabels()) {
            const auto *tile = page.findChild<SettingsSwitchTile *>(label);
            // A missing or disagreeing tile replaces the whole answer with one message, so the
            // caller's comparison fails and prints the label concerned.
            if (!tile || tile->isChecked() != page.shows(label))
                return {QStringLiteral("tile out of step: ") + label};
            if (tile->isChecked())
                on << label;
        }
        return on;
    }

private slots:
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        h = std::make_unique<PageHost>(QSize(400, 900), kMe);
        h->recordPushes();
    }
    void cleanup() { h.reset(); }

    // The tiles speak of prohibitions, but the isAllow fields of permissions. A true isForbid flag
    // lights its tile, a false isAllow flag does the same, and an absent flag of either kind
    // leaves it off. Values may be bool, number or text: 1, "1" and "true" count as true, 0 as
    // false.
    void loadShowsFlagsWithDefaultsAndInversions_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("on");
        QTest::newRow("no flag: all off") << QByteArray(R"({"id":5})") << QStringList{};
        QTest::newRow("forbid nick as text")
            << QByteArray(R"({"id":5,"isForbidModifyNick":"1"})") << QStringList{QStringLiteral("禁止普通成员修改昵称")};
        QTest::newRow("search not allowed")
            << QByteArray(R"({"id":5,"isAllowSearchGroup":false})") << QStringList{QStringLiteral("禁止通过群号查找群聊")};
        QTest::newRow("allow flags shown negated")
            << QByteArray(R"({"isAllowInvite":false,"isAllowShareCard":0,"isAllowSearchGroup":true})")
            << QStringList{QStringLiteral("禁止普通成员邀请好友"), QStringLiteral("禁止普通成员分享名片")};
        QTest::newRow("every flag set")
            << QByteArray(R"({"isForbidForward":true,"isForbidSave":1,"isForbidCollect":"true","isAllMuted":true,
                "isAllowInvite":false,"isAllowShareCard":false,"isForbidModifyNick":true,"isForbidViewMembers":true,
                "isForbidAddFriend":true,"isCloseMemberChangeNotice":true,"isApply":true,"isAllowSearchGroup":false})")
            << GroupAdminPage::switchLabels();
    }
    void loadShowsFlagsWithDefaultsAndInversions()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, on);
        ProviderContainer &c = signedIn();
        serve(QJsonDocument::fromJson(reply).object());
        GroupAdminPage &page = show(c);
        QVERIFY(!page.isLoading());
        // The page was given "group_5", yet the path ends in 5: the prefix is cut before the
        // service is asked.
        QCOMPARE(h->session.rest.service.requestCount(QStringLiteral("/group/find/5")), 1);
        QCOMPARE(shownOn(page), on);
    }

    void eachTapSendsExactlyOneFlag_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        // The label doubles as the row's name, so a failure names its switch. newRow() copies that
        // name, so the temporary byte array may go away after the statement.
        const auto row = [](const char16_t *label, const char *path, const char *body, const char16_t *toast) {
            QTest::newRow(QString::fromUtf16(label).toUtf8().constData())
                << QString::fromUtf16(label) << QString::fromLatin1(path) << QByteArray(body)
                << QString::fromUtf16(toast);
        };
        // Two switches have endpoints of their own: 全员禁言, whose body uses id and isMuted, and
        // 禁止普通成员修改昵称. The other ten share this path and send one flag beside groupId.
        const char *setting = "/group/updateGroupSetting";
        row(u"禁止转发群内图片和视频", setting, R"({"groupId":5,"isForbidForward":true})", u"已禁止转发群内图片视频");
        row(u"禁止保存群内图片和视频", setting, R"({"groupId":5,"isForbidSave":true})", u"已禁止保存群内图片视频");
        row(u"禁止收藏群内图片和视频", setting, R"({"groupId":5,"isForbidCollect":true})", u"已禁止收藏群内图片视频");
        row(u"全员禁言", "/group/muted", R"({"id":5,"isMuted":true})", u"已开启全员禁言");
        // Switching a prohibition on sends false where the field is a permission: the tile goes
        // on, isAllowInvite goes to false.
        row(u"禁止普通成员邀请好友", setting, R"({"groupId":5,"isAllowInvite":false})", u"已禁止普通成员邀请好友");
        row(u"禁止普通成员分享名片", setting, R"({"groupId":5,"isAllowShareCard":false})", u"已禁止普通成员分享名片");
        row(u"禁止普通成员修改昵称", "/group/nickModifySwitch", R"({"groupId":5,"isForbidModifyNick":true})",
            u"已禁止普通成员修改昵称");
        row(u"禁止成员查看成员列表", setting, R"({"groupId":5,"isForbidViewMembers":true})", u"已禁止成员查看成员列表");
        row(u"禁止成员互相添加好友", setting, R"({"groupId":5,"isForbidAddFriend":true})", u"已禁止成员互相添加好友");
        row(u"关闭成员加入/退出通知", setting, R"({"groupId":5,"isCloseMemberChangeNotice":true})",
            u"已关闭成员加入退出通知");
        row(u"开启申请审核", setting, R"({"groupId":5,"isApply":true})", u"已开启申请审核");
        row(u"禁止通过群号查找群聊", setting, R"({"groupId":5,"isAllowSearchGroup":false})", u"已禁止群号查找");
    }
    // Turning each switch on from the defaults; rows 4 to 6 also write the local summary, no other row does.
    void eachTapSendsExactlyOneFlag()
    {
        QFETCH(QString, label);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        ProviderContainer &c = signedIn();
        // Waiting for the worker makes sure the row exists before the page opens. The inner c is
        // the SQL connection and hides the container of the same name.
        testing::waitFor(
            h->session.db.worker().run([](SqlConnection &c) { rows::insert(c, rows::group(kMe, kGroup)); }));
        serve(obj(R"({"id":5})"));
        GroupAdminPage &page = show(c);
        QVERIFY(!page.shows(label));
        // A QPointer turns null when its tile is deleted, so the loop below proves the old tiles
        // survived, and the size check after it that none was added.
        QList<QPointer<SettingsSwitchTile>> tiles;
        for (SettingsSwitchTile *tile : page.findChildren<SettingsSwitchTile *>())
            tiles << tile;
        page.tap(label);
        TURN_VERIFY(page.shows(label));
        QCOMPARE(PageHost::toastText(), toast);
        // The one switch moved in place; no tile was made again.
        for (const QPointer<SettingsSwitchTile> &tile : tiles)
            QVERIFY(tile);
        QCOMPARE(page.findChildren<SettingsSwitchTile *>().size(), tiles.size());
        QCOMPARE(shownOn(page), QStringList{label});
        const QList<FakeRequest> sent = changes();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, path);
        // Whole objects are compared, so an extra flag sent along would fail the test. groupId
        // must be the number 5, not text.
        QCOMPARE(sent.first().json().toObject(), QJsonDocument::fromJson(body).object());
        QStringList others = GroupAdminPage::switchLabels();
        others.removeAll(label);
        for (const QString &other : others)
            QVERIFY2(!page.shows(other), qPrintable(other));

        const GroupSummaryEntity g = summary();
        QCOMPARE(g.isAllMuted, label == QStringLiteral("全员禁言"));
        QCOMPARE(g.isAllowInvite, label != QStringLiteral("禁止普通成员邀请好友"));
        QCOMPARE(g.isAllowShareCard, label != QStringLiteral("禁止普通成员分享名片"));
        // Stays false even in the row that turns this switch on: the nickname flag is sent to the
        // service but not written to the summary.
        QCOMPARE(g.isForbidModifyNick, false);
    }

    // Back off again: the value sent is the one the switch now shows, and the "off" toast.
    void turningOffSendsTheOppositeValue()
    {
        ProviderContainer &c = signedIn();
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            GroupSummaryEntity g = rows::group(kMe, kGroup);
            g.isAllowInvite = false;
            rows::insert(c, g);
        }));
        serve(obj(R"({"id":5,"isAllowInvite":false,"isForbidModifyNick":true})"));
        GroupAdminPage &page = show(c);
        // This switch is changed by a mouse event on its tile and the next one through tap(), so
        // both ways in are covered.
        QTest::mouseClick(page.findChild<SettingsSwitchTile *>(QStringLiteral("禁止普通成员邀请好友")), Qt::LeftButton);
        TURN_VERIFY(!page.shows(QStringLiteral("禁止普通成员邀请好友")));
        QCOMPARE(PageHost::toastText(), QStringLiteral("已允许普通成员邀请好友"));
        // The row was seeded with false, so true shows that the accepted change reached the
        // database.
        QCOMPARE(summary().isAllowInvite, true);
        page.tap(QStringLiteral("禁止普通成员修改昵称"));
        TURN_VERIFY(!page.shows(QStringLiteral("禁止普通成员修改昵称")));
        QCOMPARE(PageHost::toastText(), QStringLiteral("已允许普通成员修改昵称"));
        const QList<FakeRequest> sent = changes();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().json().toObject(), obj(R"({"groupId":5,"isForbidModifyNick":false})"));
    }

    void refusalKeepsTheSwitch_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("toast");
        QTest::newRow("approval") << QStringLiteral("开启申请审核") << QStringLiteral("/group/updateGroupSetting")
                                  << QStringLiteral("操作失败: 无权限");
        QTest::newRow("mute all") << QStringLiteral("全员禁言") << QStringLiteral("/group/muted")
                                  << QStringLiteral("设置全员禁言失败: 无权限");
    }
    void refusalKeepsTheSwitch()
    {
        QFETCH(QString, label);
        QFETCH(QString, path);
        QFETCH(QString, toast);
        ProviderContainer &c = signedIn();
        testing::waitFor(
            h->session.db.worker().run([](SqlConnection &c) { rows::insert(c, rows::group(kMe, kGroup)); }));
        serve(obj(R"({"id":5})"), path);
        GroupAdminPage &page = show(c);
        page.tap(label);
        // The toast comes with the refusal. Waiting for it keeps the checks below from passing
        // merely because no answer had arrived yet.
        TURN_COMPARE(PageHost::toastText(), toast);
        QVERIFY(!page.shows(label));
        QCOMPARE(shownOn(page), QStringList{});
        QCOMPARE(summary().isAllMuted, false);
    }

    // A second tap while the first is unanswered sends nothing more.
    void oneRequestWhileAnAnswerIsPending()
    {
        // The delayed answer follows this clock: it stays out during the real 50 ms wait and is
        // released when advance() adds the full 1000 ms.
        ManualClock clock;
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5})"));
        h->session.rest.service.on("PUT", QStringLiteral("/group/updateGroupSetting"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonValue::Null).withDelay(1000);
        });
        GroupAdminPage &page = show(c);
        page.tap(QStringLiteral("开启申请审核"));
        // The request is recorded on arrival, before its answer is due, so the next two taps are
        // sure to fall into the pending time.
        TURN_COMPARE(changes().size(), 1);
        page.tap(QStringLiteral("开启申请审核"));
        page.tap(QStringLiteral("开启申请审核"));
        QTest::qWait(50);
        QVERIFY(!page.shows(QStringLiteral("开启申请审核")));
        clock.advance(std::chrono::milliseconds(1000));
        TURN_VERIFY(page.shows(QStringLiteral("开启申请审核")));
        QCOMPARE(changes().size(), 1);
    }

    // The bare route carries no group: nothing is asked or sent, and a tap shows no change that was not sent.
    void withoutGroupNothingIsSentOrShown()
    {
        ProviderContainer &c = signedIn();
        // The service would report isApply as on, so a page that asked in spite of the missing id
        // would light a tile.
        serve(obj(R"({"id":5,"isApply":true})"));
        GroupAdminPage &page = show(c, QString());
        QVERIFY(!page.isLoading());
        QCOMPARE(shownOn(page), QStringList{});
        page.tap(QStringLiteral("开启申请审核"));
        QTest::qWait(50);
        QVERIFY(!page.shows(QStringLiteral("开启申请审核")));
        QCOMPARE(h->session.rest.service.requestCount(), 0);
    }

    void addAdminOpensTheAdminsPage()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5})"));
        GroupAdminPage &page = show(c);
        auto *row = page.findChild<QWidget *>(QStringLiteral("添加管理员"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        // The route keeps the id as the page received it, "group_5", unlike the service calls.
        TURN_COMPARE(h->pushes, QStringList{QStringLiteral("/group_admins?groupId=group_5")});
    }

    void screenshots()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5,"isAllMuted":true,"isAllowInvite":false,"isApply":true})"));
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            show(c);
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_admin_dark")
                                                        : QStringLiteral("group_admin_light")));
        }
        // The theme is set on the application, not on the page, so it would otherwise stay dark
        // after this test.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestGroupAdminPage)
#include "test_group_admin_page.moc"
