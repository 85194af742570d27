/*
 * Drives a real FavoritesPage with taps and clicks against a scripted fake REST service, then
 * checks toasts, request bodies, model rows and page pops. A fresh host and fresh handlers for
 * listing, removing and sending are built before every test row, and the handlers read the test
 * object's fields at request time, so a test can set a refusal or a delay first and act
 * afterwards. Tests usually get their page from one helper that signs in, shows it and waits for
 * the first load. The last test drops that host and reaches the page through the chat's attachment
 * panel instead.
 */
#include "features/chat/chat_fixture.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/chat/pages/chat_page.h"
#include "features/chat/widgets/chat_input_bar.h"
#include "features/profile/pages/favorites_page.h"
#include "features/profile/widgets/favorites_delegate.h"
#include "features/profile/widgets/favorites_list_model.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/overlay_layer.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/wire_samples.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using Kind = FavoritesRules::Card::Kind;

namespace {

// A group conversation, for which the sends are expected to carry sessionType 2; a "p2p_" id is
// expected to give 1.
const QString kTarget = QStringLiteral("group_300");
// Used both as the delay of the removal answers and as the step the manual clock is advanced by,
// so the answers fall due exactly when the test says so.
constexpr int kAnswerDelayMs = 100;

// Prefers the decrypted body and falls back to the plain JSON, so callers compare fields without
// caring which form was sent. A body that is no JSON object gives an empty object.
QJsonObject bodyOf(const FakeRequest &r)
{
    const std::optional<QJsonValue> decrypted = r.decryptedJson();
    return (decrypted ? *decrypted : r.json()).toObject();
}

// Keeps the order of the records, so comparing the result also checks the order. A record without
// an id becomes "-", which keeps its position visible.
QStringList idsOf(const QList<FavoritesRules::Record> &records)
{
    QStringList out;
    for (const FavoritesRules::Record &r : records)
        out << r.id.value_or(QStringLiteral("-"));
    return out;
}

// Sorts as text, not as numbers: 1, 2 and 16 come out as "1", "16", "2", and expected lists have
// to be written that way. The argument is a copy, so the caller's list is unchanged.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A QSet has no dependable iteration order, so a selection has to pass through here before it is
// compared with a list.
QStringList sorted(const QSet<QString> &set)
{
    return sorted(QStringList(set.begin(), set.end()));
}

} // namespace

class TestFavoritesPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // Declared after the clock, so that it is destroyed before it.
    std::unique_ptr<PageHost> h;
    // What the fake service holds: removals take records out of it.
    QJsonArray served;
    // The message ids whose removal or send the service refuses.
    QSet<qint64> refusedRemovals;
    int refusedSend = 0; // the n-th send (from 1) fails; 0: none
    // Counts refused sends as well, and gives each accepted one its id: the first send is answered
    // with 5001.
    int sendsSeen = 0;
    // Read when a removal request arrives, so it takes effect even though the handlers are already
    // registered.
    int removalDelayMs = 0;

    FakeService &service() { return h->session.rest.service; }

    // Reloads the sample records and registers the three default handlers. The list handler
    // answers with whatever is left in served, so a reload after a removal sees the shorter list.
    void serve()
    {
        served = wire::object(QStringLiteral("favorites/collect_page.json")).value(QLatin1String("records")).toArray();
        service().on("GET", QStringLiteral("/message/collect/page"), [this](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), served},
                                                           {QStringLiteral("total"), served.size()}});
        });
        service().on("PUT", QStringLiteral("/message/collect/toggle"), [this](const FakeRequest &r) {
            const qint64 messageId = bodyOf(r).value(QLatin1String("messageId")).toInteger();
            // A refused id leaves served untouched, so the record is still there when the page
            // loads again.
            if (refusedRemovals.contains(messageId))
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("收藏不存在")).withDelay(removalDelayMs);
            for (qsizetype i = 0; i < served.size(); ++i) {
                const QJsonObject o = served.at(i).toObject();
                // Matches on messageId and falls back to id when the record has none: a request
                // for 16 finds the record whose id is 16, while 1001 finds one by its messageId.
                if (o.value(QLatin1String("messageId")).toInteger(o.value(QLatin1String("id")).toInteger()) == messageId) {
                    served.removeAt(i);
                    break;
                }
            }
            return FakeResponse::envelope(200, QJsonValue::Null).withDelay(removalDelayMs);
        });
        service().on("POST", QStringLiteral("/message/send"), [this](const FakeRequest &) {
            ++sendsSeen;
            // The counter is at least 1 here, so a refusedSend of 0 never matches.
            if (sendsSeen == refusedSend)
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("对方已不是好友"));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("id"), 5000 + sendsSeen}});
        });
    }

    // Without a target the page is in its browsing mode; any target, even an empty string, puts it
    // into send mode. The window width matters too, since it decides which glyph the leading
    // button shows.
    FavoritesPage &open(std::optional<QString> target = std::nullopt, QSize size = QSize(420, 760))
    {
        ProviderContainer &c = h->signIn();
        // A timeout is not reported here; it shows in the caller's own checks of the page.
        FavoritesPage &page = h->show(new FavoritesPage(c, std::move(target), h->navigation(), h->newWindow(size)));
        (void)testing::turnUntil([&page] { return page.finishedLoads() > 0; }, 5s);
        testing::settleEvents();
        return page;
    }

    // "-" names the record without an id.
    static void tap(FavoritesPage &page, const QString &id)
    {
        // Looks among the rows shown now, so a card hidden by the search cannot be tapped.
        int row = page.model()->rowOf(id);
        for (int i = 0; id == QLatin1String("-") && i < page.model()->rowCount(); ++i) {
            if (!page.model()->rowAt(i).record.id)
                row = i;
        }
        // A failed check leaves only this helper; the calling test is marked as failed but runs
        // on.
        QVERIFY2(row >= 0, qPrintable(QStringLiteral("no card ") + id));
        const QModelIndex index = page.model()->index(row);
        // Has to come before the click: visualRect is relative to the viewport, so the centre of a
        // card scrolled out of view would lie outside the widget that gets the click.
        page.listView()->scrollTo(index);
        QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, page.listView()->visualRect(index).center());
    }
    static void click(QAbstractButton *button)
    {
        // Covers both a button that does not exist, such as the manage button in send mode, and
        // one in a hidden bottom bar.
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void search(FavoritesPage &page, const QString &text)
    {
        // Replaces the whole text in one step, without key events; an empty string lifts the
        // filter.
        page.searchField()->setText(text);
    }
    static QStringList shown(const FavoritesPage &page) { return idsOf(page.shownItems()); }

    QList<QJsonObject> bodiesTo(const QString &path)
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : service().requestsTo(path))
            out << bodyOf(r);
        return out;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row. One test object
    // serves them all, so every field a test may change is reset here.
    void init()
    {
        clock = std::make_unique<ManualClock>();
        h = std::make_unique<PageHost>();
        refusedRemovals.clear();
        refusedSend = 0;
        sendsSeen = 0;
        removalDelayMs = 0;
        // Must follow the creation of the host, because the handlers are registered on the service
        // inside it.
        serve();
    }
    // Takes the host down before the clock. Resetting an empty pointer does nothing, so a test may
    // already have released both.
    void cleanup()
    {
        h.reset();
        clock.reset();
    }

    // The whole sample fits into one page of 20 records, so exactly one request is expected and
    // the model has one row per record, including the one without an id.
    void loadsOnePageOfEveryKind()
    {
        FavoritesPage &page = open();
        const QList<FakeRequest> loads = service().requestsTo(QStringLiteral("/message/collect/page"));
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads.first().queryValue(QStringLiteral("pageNo")), QStringLiteral("1"));
        QCOMPARE(loads.first().queryValue(QStringLiteral("pageSize")), QStringLiteral("20"));
        QCOMPARE(page.title(), QStringLiteral("收藏"));
        QVERIFY(!page.isSendMode());
        QCOMPARE(page.body(), FavoritesPage::Body::list);
        QCOMPARE(page.model()->rowCount(), 20);
        QVERIFY(!page.bottomBar()->isVisible());
        QCOMPARE(page.manageButton()->text(), QStringLiteral("管理"));

        // Eleven sample ids that cover nine card kinds; text and contactCard appear twice, from
        // different records.
        const QHash<QString, Kind> kinds{{"1", Kind::text},         {"2", Kind::image},       {"4", Kind::voice},
                                         {"6", Kind::video},        {"8", Kind::sticker},     {"9", Kind::forwardRecord},
                                         {"11", Kind::groupInvite}, {"12", Kind::groupCard},  {"13", Kind::contactCard},
                                         {"14", Kind::text},        {"19", Kind::contactCard}};
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            QCOMPARE(page.model()->rowAt(page.model()->rowOf(it.key())).card.kind, it.value());
        // The record from the older keys, and the footers.
        const FavoriteRow &old = page.model()->rowAt(page.model()->rowOf(QStringLiteral("16")));
        QCOMPARE(old.card.text, QStringLiteral("来自旧接口的收藏"));
        QCOMPARE(old.source, QStringLiteral("旧来源"));
        QCOMPARE(old.time, QStringLiteral("02-28 09:30"));
        QCOMPARE(page.model()->rowAt(page.model()->rowOf(QStringLiteral("20"))).source, QStringLiteral("未知来源"));
        // A forwarded record shows its "preview" lines and its count.
        const FavoriteRow &record = page.model()->rowAt(page.model()->rowOf(QStringLiteral("9")));
        QCOMPARE(record.card.title, QStringLiteral("群聊的聊天记录"));
        QCOMPARE(record.card.previewLines, (QStringList{"Alice: 早上好", "Bob: [图片]", "Carol: [语音]"}));
        // The count is separate from the lines above it: five messages are announced while three
        // preview lines are shown.
        QCOMPARE(record.card.count, QStringLiteral("共 5 条"));
        // Pictures are written only when the environment variable names a directory; otherwise the
        // block is skipped.
        if (const QString shots = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(h->window->grab().save(shots + QStringLiteral("/favorites_page.png")));
        }
    }

    // The list and the manage mode with a selection, in each theme.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        // Applied before the page is opened, so the page is built under the theme being pictured.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        FavoritesPage &page = open();
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("favorites_normal_") + theme));
        click(page.manageButton());
        tap(page, QStringLiteral("1"));
        tap(page, QStringLiteral("2"));
        testing::settleEvents();
        QCOMPARE(sorted(page.selection()), (QStringList{"1", "2"}));
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("favorites_manage_") + theme));
        // The theme belongs to the application and outlives this page, so it is put back for the
        // tests that follow.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // Three replies that must end in the same empty page: an error, a "records" value that is an
    // object instead of an array, and an empty array. The empty reply of the first row parses to
    // an empty object.
    void emptyAfterAFailedLoad_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reply");
        QTest::newRow("service error") << 500 << "";
        QTest::newRow("no list") << 200 << "{\"records\":{\"id\":1}}";
        QTest::newRow("empty list") << 200 << "{\"records\":[]}";
    }
    void emptyAfterAFailedLoad()
    {
        QFETCH(int, code);
        QFETCH(QString, reply);
        // Takes the place of the default list handler, and has to do so before the page is opened,
        // because opening starts the load.
        service().on("GET", QStringLiteral("/message/collect/page"), [code, reply](const FakeRequest &) {
            return FakeResponse::envelope(code, QJsonDocument::fromJson(reply.toUtf8()).object(),
                                          code == 200 ? QString() : QStringLiteral("服务繁忙"));
        });
        FavoritesPage &page = open();
        QCOMPARE(page.body(), FavoritesPage::Body::empty);
        // The text is the same after an error as for an empty list; only the toast tells the two
        // apart.
        QCOMPARE(page.emptyText(), QStringLiteral("暂无收藏内容"));
        // The page adds no toast of its own to the REST layer's.
        QCOMPARE(PageHost::toastText(), code == 200 ? QString() : QStringLiteral("服务繁忙"));
    }

    void searches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QStringList all;
        // The expected ids in list order. The 17th record has no id, so it stands as "-".
        for (int i = 1; i <= 20; ++i)
            all << (i == 17 ? QStringLiteral("-") : QString::number(i));
        // Blanks alone do not filter: all 20 rows stay.
        QTest::newRow("spaces only") << "   " << all;
        // The search ignores case and looks into the raw content, so "URL" finds the lower-case
        // key in JSON, not only text a card displays.
        QTest::newRow("URL finds JSON holding url") << "URL" << QStringList{"2", "3", "4", "6", "7", "8", "9", "18"};
        QTest::newRow("source or content") << "alice" << QStringList{"1", "9", "19", "20"};
        QTest::newRow("older source key") << "旧来源" << QStringList{"16"};
        QTest::newRow("nothing") << "没有这个" << QStringList{};
    }
    void searches()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        FavoritesPage &page = open();
        // Watches the model while the filter changes its rows and reports broken model signals as
        // test failures, so it must exist before the first search.
        QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        search(page, text);
        QCOMPARE(shown(page), ids);
        QCOMPARE(page.body(), ids.isEmpty() ? FavoritesPage::Body::empty : FavoritesPage::Body::list);
        search(page, QString());
        QCOMPARE(page.model()->rowCount(), 20);
    }

    // Follows one selection through changing filters. Selecting all adds or removes only the shown
    // rows, and what was selected before stays selected while it is hidden.
    void selectionFollowsTheSearch()
    {
        FavoritesPage &page = open();
        click(page.manageButton());
        QVERIFY(page.isManaging());
        QCOMPARE(page.manageButton()->text(), QStringLiteral("退出管理"));
        QVERIFY(page.bottomBar()->isVisible());
        QVERIFY(page.model()->rowAt(0).showsMark);

        tap(page, QStringLiteral("1"));
        QCOMPARE(sorted(page.selection()), QStringList{"1"});
        // The record without an id takes no tap.
        tap(page, QStringLiteral("-"));
        QCOMPARE(sorted(page.selection()), QStringList{"1"});

        search(page, QStringLiteral("URL"));
        // Card 1 is selected but hidden, and none of the eight shown cards is, so the box is not
        // ticked.
        QVERIFY(!page.isSelectAllTicked());
        click(page.selectAllButton());
        // The eight cards shown for "URL" join the hidden card 1, which makes nine.
        QCOMPARE(sorted(page.selection()), sorted(QStringList{"1", "2", "3", "4", "6", "7", "8", "9", "18"}));
        QVERIFY(page.isSelectAllTicked());
        QVERIFY(page.model()->rowAt(0).selected);
        // Ticked again: only the shown go; the hidden one stays.
        click(page.selectAllButton());
        QCOMPARE(sorted(page.selection()), QStringList{"1"});

        // With the id-less record shown, "全选" never reads as all selected.
        search(page, QString());
        click(page.selectAllButton());
        // 20 rows are shown, but the one without an id cannot be selected, so 19 is the most there
        // can be.
        QCOMPARE(page.selection().size(), 19);
        QVERIFY(!page.isSelectAllTicked());

        // Leaving the manage mode drops the selection along with the bar.
        click(page.manageButton());
        QVERIFY(!page.isManaging());
        QVERIFY(page.selection().isEmpty());
        QVERIFY(!page.bottomBar()->isVisible());
    }

    void removesTogether()
    {
        // The answers wait for the manual clock, which holds the page in its loading state for as
        // long as the checks below need it.
        removalDelayMs = kAnswerDelayMs;
        FavoritesPage &page = open();
        click(page.manageButton());
        // Nothing is selected yet, so this only brings up the toast; the manage mode stays on for
        // the taps that follow.
        click(page.deleteButton());
        QCOMPARE(PageHost::toastText(), QStringLiteral("请先选择要删除的收藏"));

        tap(page, QStringLiteral("1"));
        tap(page, QStringLiteral("16"));
        search(page, QStringLiteral("URL"));
        tap(page, QStringLiteral("2"));
        click(page.deleteButton());
        // All three are asked for before any answer is in.
        TURN_COMPARE(service().requestCount(QStringLiteral("/message/collect/toggle")), 3);
        QVERIFY(page.isLoading());
        QCOMPARE(page.body(), FavoritesPage::Body::loading);
        // The bar does nothing while they run.
        click(page.deleteButton());
        click(page.selectAllButton());
        // Card 1 and card 16 are hidden by the search and still belong to the selection. Had the
        // select-all click counted, the other shown cards would be in it too.
        QCOMPARE(sorted(page.selection()), (QStringList{"1", "16", "2"}));
        clock->advance(std::chrono::milliseconds(kAnswerDelayMs));

        TURN_COMPARE(PageHost::toastText(), QStringLiteral("已成功删除 3 项收藏"));
        // Still three, so the second click on delete sent nothing.
        QCOMPARE(service().requestCount(QStringLiteral("/message/collect/toggle")), 3);
        QList<QJsonObject> bodies = bodiesTo(QStringLiteral("/message/collect/toggle"));
        // The selection is a set and the requests go out together, so their order is not part of
        // what is tested.
        std::sort(bodies.begin(), bodies.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value(QLatin1String("messageId")).toInteger() < b.value(QLatin1String("messageId")).toInteger();
        });
        // Record 16 has no "messageId" and no "sessionId".
        QCOMPARE(bodies, (QList<QJsonObject>{
                             {{"messageId", 16}, {"sessionId", ""}, {"collected", false}},
                             {{"messageId", 1001}, {"sessionId", "p2p_100_7"}, {"collected", false}},
                             {{"messageId", 1002}, {"sessionId", "p2p_100_7"}, {"collected", false}},
                         }));
        QVERIFY(!page.isManaging());
        QVERIFY(page.selection().isEmpty());
        QVERIFY(!page.isLoading());
        // 20 records less the three removed.
        QCOMPARE(page.allItems().size(), 17);
        // The search is still in force: of its eight cards only card 2 is gone.
        QCOMPARE(shown(page), (QStringList{"3", "4", "6", "7", "8", "9", "18"}));
        // After a full success the page drops the records itself and does not load the list again.
        QCOMPARE(service().requestCount(QStringLiteral("/message/collect/page")), 1);
    }

    void aFailedRemovalReloads()
    {
        // This is the messageId of card 4; cards 1 and 6 are removed as usual.
        refusedRemovals = {1004};
        FavoritesPage &page = open();
        click(page.manageButton());
        for (const char *id : {"1", "4", "6"})
            tap(page, QString::fromLatin1(id));
        click(page.deleteButton());
        // The first request is the one from opening the page, the second the reload after the
        // failure.
        TURN_COMPARE(service().requestCount(QStringLiteral("/message/collect/page")), 2);
        TURN_VERIFY(!page.isLoading());
        QCOMPARE(PageHost::toastText(), QStringLiteral("删除失败: 收藏不存在"));
        // One refusal does not hold back the other removals.
        QCOMPARE(service().requestCount(QStringLiteral("/message/collect/toggle")), 3);
        // The two the service removed are gone; the one it kept stays chosen, the mode too.
        QVERIFY(page.isManaging());
        // 20 records less the two the service let go, as the reload reports them.
        QCOMPARE(page.allItems().size(), 18);
        QCOMPARE(page.model()->rowOf(QStringLiteral("1")), -1);
        QVERIFY(page.model()->rowOf(QStringLiteral("4")) >= 0);
        QCOMPARE(sorted(page.selection()), QStringList{"4"});
    }

    // A row expects either a pushed location or a toast, never both. The picture and video
    // addresses are percent-encoded, since they travel as a query value.
    void opensByKind_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("toast");
        QTest::newRow("text") << "1" << "" << "点击了收藏内容: 类型0";
        QTest::newRow("card") << "13" << "" << "点击了收藏内容: 类型5";
        QTest::newRow("picture") << "2" << "/photo_viewer?url=https%3A%2F%2Fpics.example%2Fp2.png" << "";
        QTest::newRow("video") << "6" << "/video_player?url=https%3A%2F%2Fvideo.example%2Fv6.mp4" << "";
        QTest::newRow("forwarded record") << "9" << "/chat_history_detail" << "";
    }
    void opensByKind()
    {
        QFETCH(QString, id);
        QFETCH(QString, location);
        QFETCH(QString, toast);
        FavoritesPage &page = open();
        // Has to be on before the tap, or the push would not be seen.
        h->recordPushes();
        tap(page, id);
        QCoreApplication::processEvents();
        // Compares the whole list, so a second push from one tap would fail as well.
        QCOMPARE(h->pushes, location.isEmpty() ? QStringList{} : QStringList{location});
        QCOMPARE(PageHost::toastText(), toast);
        if (id == QLatin1String("9")) {
            // The viewer gets "items", not the card's "preview".
            const QVariantMap extra = h->pushExtras.first();
            QCOMPARE(extra.value(QStringLiteral("title")).toString(), QStringLiteral("群聊的聊天记录"));
            const QVariantList list = extra.value(QStringLiteral("list")).toList();
            // Two entries, against three preview lines and an announced count of five, so the list
            // can only come from "items".
            QCOMPARE(list.size(), 2);
            QCOMPARE(list.at(1).toMap().value(QStringLiteral("content")).toString(), QStringLiteral("完整的第二条"));
        }
    }

    // The window width alone picks the glyph; in both layouts one click closes the page with a
    // single pop.
    void leadingButtonCloses_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("narrow") << QSize(420, 760) << "arrow_back_ios_new";
        QTest::newRow("desktop") << QSize(1100, 760) << "close";
    }
    void leadingButtonCloses()
    {
        QFETCH(QSize, size);
        QFETCH(QString, glyph);
        FavoritesPage &page = open(std::nullopt, size);
        QCOMPARE(page.leadingButton()->property("glyph").toString(), glyph);
        click(page.leadingButton());
        QCOMPARE(h->pops.size(), 1);
    }

    // Cards are tapped in the order 12, 1, 2 and must go out as 1, 2, 12, including the two that
    // the search hides when the button is clicked.
    void sendsOneAfterAnother()
    {
        FavoritesPage &page = open(kTarget);
        QCOMPARE(page.title(), QStringLiteral("选择收藏发送"));
        QVERIFY(!page.manageButton());
        QVERIFY(page.bottomBar()->isVisible());
        QCOMPARE(page.sendButton()->text(), QStringLiteral("发送 (0)"));
        // With a target the button stays enabled at zero, so that a click can explain what is
        // missing.
        QVERIFY(page.sendButton()->isEnabled());
        click(page.sendButton());
        QCOMPARE(PageHost::toastText(), QStringLiteral("请先选择要发送的收藏项"));

        tap(page, QStringLiteral("12"));
        tap(page, QStringLiteral("1"));
        search(page, QStringLiteral("URL"));
        tap(page, QStringLiteral("2"));
        QCOMPARE(page.sendButton()->text(), QStringLiteral("发送 (3)"));
        if (const QString shots = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR"); !shots.isEmpty()) {
            page.listView()->scrollToBottom();
            QDir().mkpath(shots);
            QVERIFY(h->window->grab().save(shots + QStringLiteral("/favorites_send_mode.png")));
        }
        click(page.sendButton());
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("已成功发送 3 项收藏"));
        // The page closes itself once, after the last send succeeded.
        QCOMPARE(h->pops.size(), 1);

        const QList<QJsonObject> bodies = bodiesTo(QStringLiteral("/message/send"));
        QCOMPARE(bodies.size(), 3);
        // In list order; the picture's content goes without its local path.
        QCOMPARE(bodies.at(0).value(QLatin1String("content")).toString(), QStringLiteral("周末一起去爬山吧"));
        QCOMPARE(bodies.at(0).value(QLatin1String("type")).toInt(), 0);
        // The content is a JSON string inside the JSON body. Parsing it first keeps the order of
        // its keys out of the comparison.
        QCOMPARE(QJsonDocument::fromJson(bodies.at(1).value(QLatin1String("content")).toString().toUtf8()).object(),
                 (QJsonObject{{"url", "https://pics.example/p2.png"}, {"w", 640}, {"h", 480}}));
        QCOMPARE(bodies.at(1).value(QLatin1String("type")).toInt(), 1);
        QCOMPARE(bodies.at(2).value(QLatin1String("type")).toInt(), 6);
        for (const QJsonObject &b : bodies) {
            QCOMPARE(b.value(QLatin1String("sessionId")).toString(), kTarget);
            QCOMPARE(b.value(QLatin1String("sessionType")).toInt(), 2);
            QCOMPARE(b.value(QLatin1String("sendId")).toInteger(), 100);
            // The optional keys are left out altogether, not sent as null.
            QVERIFY(!b.contains(QLatin1String("quoteMessageId")));
            QVERIFY(!b.contains(QLatin1String("atUserIds")));
        }
        // Nothing is written to the local store.
        QVERIFY(testing::waitFor(h->session.db.getMessagePage(h->userId, kTarget, 10)).isEmpty());
    }

    void aFailedSendStops()
    {
        // The first send is accepted and the second refused, so the third must not be requested at
        // all.
        refusedSend = 2;
        FavoritesPage &page = open(QStringLiteral("p2p_100_7"));
        for (const char *id : {"1", "2", "12"})
            tap(page, QString::fromLatin1(id));
        click(page.sendButton());
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("发送失败: 对方已不是好友"));
        QCOMPARE(service().requestCount(QStringLiteral("/message/send")), 2);
        QCOMPARE(bodiesTo(QStringLiteral("/message/send")).first().value(QLatin1String("sessionType")).toInt(), 1);
        QVERIFY(h->pops.isEmpty());
        QVERIFY(!page.isLoading());
        QCOMPARE(page.body(), FavoritesPage::Body::list);
        // The selection is kept whole, including card 1, which has already been sent.
        QCOMPARE(sorted(page.selection()), (QStringList{"1", "12", "2"}));
    }

    // Two ways to be unable to send: an empty target disables the button, while a missing user
    // leaves it enabled and answers the click with a toast. Neither may reach the service.
    void sendingNeedsATargetAndAUser()
    {
        // An empty target is still send mode, with nothing to send to.
        {
            FavoritesPage &page = open(QString());
            QVERIFY(page.isSendMode());
            tap(page, QStringLiteral("1"));
            QVERIFY(!page.sendButton()->isEnabled());
            QTest::mouseClick(page.sendButton(), Qt::LeftButton);
            QCoreApplication::processEvents();
            QCOMPARE(service().requestCount(QStringLiteral("/message/send")), 0);
            QVERIFY(h->pops.isEmpty());
        }
        // The list still loads without a signed-in user, so there is a card to tap; the user is
        // only asked for when sending.
        ProviderContainer &signedOut = h->session.makeSignedOutContainer();
        FavoritesPage &page = h->show(new FavoritesPage(signedOut, kTarget, h->navigation(), h->newWindow()));
        TURN_VERIFY(page.finishedLoads() > 0);
        tap(page, QStringLiteral("1"));
        click(page.sendButton());
        QCOMPARE(PageHost::toastText(), QStringLiteral("未登录"));
        QCOMPARE(service().requestCount(QStringLiteral("/message/send")), 0);
    }

    void routeArguments_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("sendMode");
        QTest::addColumn<QString>("target");
        // A missing parameter and an empty one both compare as "" in the target column, so the
        // sendMode column is what tells them apart.
        QTest::newRow("me tab") << "/favorites" << false << "";
        QTest::newRow("a chat") << "/favorites?targetSessionId=group_300" << true << "group_300";
        QTest::newRow("empty target") << "/favorites?targetSessionId=" << true << "";
    }
    void routeArguments()
    {
        QFETCH(QString, location);
        QFETCH(bool, sendMode);
        QFETCH(QString, target);
        ProviderContainer &c = h->signIn();
        // A registry of its own, so the shared instance is not changed by this test.
        PageRegistry registry;
        registerFavoritesRoute(registry, c);
        const RouteState s = RouteState::parse(location);
        const PageEntry *entry = registry.find(s.path);
        QVERIFY(entry);
        // Built without a host window, so the test owns the widget.
        std::unique_ptr<QWidget> built(registry.build(s.path, entry->arguments(s, {})));
        auto *page = qobject_cast<FavoritesPage *>(built.get());
        QVERIFY(page);
        QCOMPARE(page->isSendMode(), sendMode);
        QCOMPARE(page->targetSessionId().value_or(QString()), target);
        (void)testing::turnUntil([page] { return page->finishedLoads() > 0; }, 5s);
    }

    // The chat's attachment panel on the desktop: its dialog comes from the registry and sends into the chat.
    void attachmentPanelDialogSends()
    {
        // This test runs on ChatFixture, so the host and clock made for it by init are released
        // first.
        h.reset();
        clock.reset();
        const QString chat = QStringLiteral("p2p_7_42");
        ChatFixture f;
        f.answer("GET", QStringLiteral("/message/collect/page"),
                 wire::object(QStringLiteral("favorites/collect_page.json")));
        f.answer("POST", QStringLiteral("/message/send"), QJsonObject{{QStringLiteral("id"), 9001}});
        // Registered in the shared instance, because that is where the chat page finds the dialog;
        // it has to be there before the attachment action fires.
        registerFavoritesRoute(PageRegistry::instance(), f.ref());
        // Declared after the fixture, so the window and the chat page it owns are destroyed while
        // the fixture's container still exists.
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *chatPage = new ChatPage(f.ref(), chat, window.get());
        layout->addWidget(chatPage);
        // The same width as the desktop case above, for which the leading button shows "close".
        window->resize(1100, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (int i = 0; i < 5; ++i)
            f.pump();

        // Emits the input bar's signal directly, in place of opening the panel and pressing its
        // entry.
        emit chatPage->inputBar()->attachmentActionTriggered(QStringLiteral("favorite"));
        f.pump();
        OverlayLayer *layer = OverlayLayer::find(chatPage);
        QVERIFY(layer && layer->topEntry());
        auto *favorites = qobject_cast<FavoritesPage *>(layer->topEntry()->content());
        QVERIFY(favorites);
        QVERIFY(favorites->isSendMode());
        QCOMPARE(favorites->targetSessionId(), std::optional<QString>(chat));
        // Becomes null when the dialog's page is destroyed, which is how the test notices that it
        // closed. The raw pointer must not be used after that.
        QPointer<FavoritesPage> guard(favorites);
        QVERIFY(f.pumpUntil([&] { return guard && guard->finishedLoads() > 0; }));
        favorites->show();
        testing::settleEvents();
        QCOMPARE(favorites->leadingButton()->property("glyph").toString(), QStringLiteral("close"));

        tap(*favorites, QStringLiteral("1"));
        click(favorites->sendButton());
        // A successful send closes the dialog, and the page is destroyed with it.
        QVERIFY(f.pumpUntil([&] { return !guard; }));
        const QList<QJsonObject> bodies = f.sendBodies();
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().value(QLatin1String("sessionId")).toString(), chat);
        // The receiver is the last number of the session id p2p_7_42.
        QCOMPARE(bodies.first().value(QLatin1String("recvId")).toInteger(), 42);
        QVERIFY(!layer->topEntry());
        // The registered factory refers to this fixture's container, which ends with the test, so
        // it is taken out of the shared registry.
        PageRegistry::instance().setPageFactory(QStringLiteral("/favorites"), {});
    }
};

// Supplies main and runs the private slots. The class with Q_OBJECT lives in a source file, so the
// generated .moc has to be included after it.
QTEST_MAIN(TestFavoritesPage)
#include "test_favorites_page.moc"
