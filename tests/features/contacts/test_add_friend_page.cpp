/*
 * Drives an AddFriendPage through real mouse and key events against a fake REST service and a
 * local database, then checks what the page shows, which requests it sent and which routes it
 * pushed. A test first registers the service's answers and stores any rows, then shows the page,
 * and then searches or clicks. Answers arrive later, so a step that depends on one is followed by
 * a TURN_ check, while plain QCOMPARE covers what must hold at once. The host, its session and its
 * recorded pushes are shared by the helpers and rebuilt for each test.
 */
#include "core/common/async.h"
#include "core/theme/app_themes.h"
#include "features/contacts/pages/add_friend_page.h"
#include "features/contacts/pages/contacts_routes.h"
#include "features/contacts/widgets/add_friend_results_delegate.h"
#include "features/contacts/widgets/add_friend_results_model.h"
#include "features/group/pages/group_info_page.h"
#include "features/group/pages/group_routes.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/overlay_layer.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

using add_friend_rows::Relation;

namespace {

// The signed-in account's id. It owns the stored friend and group rows, is expected as userId in
// the search request, and must be left out of the results.
const QString kMe = QStringLiteral("5");

// Builds one search hit of type 1, a user. Without a name the nickName key is left out altogether
// rather than sent empty.
QJsonObject userEntry(const QString &id, const QString &name = {})
{
    QJsonObject user{{"id", id}};
    if (!name.isEmpty())
        user.insert(QStringLiteral("nickName"), name);
    return QJsonObject{{"type", 1}, {"user", user}};
}

// Builds one search hit of type 2, a group. The id is passed through untouched, so "group_9" stays
// prefixed and also ends up in the name.
QJsonObject groupEntry(const QString &id)
{
    return QJsonObject{{"type", 2}, {"group", QJsonObject{{"id", id}, {"name", "群" + id}}}};
}

} // namespace

// Qt Test runs the private slots in order, and a slot ending in _data supplies the rows for the
// slot it is named after. The helpers above the slots all work on h, so they can be called only
// between init and cleanup.
class TestAddFriendPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    ProviderContainer &signedIn() { return h->signIn(); }

    // In a window the page closes through, as through a dialog or the router.
    AddFriendPage &show(std::optional<QString> userId = std::nullopt, int source = 1)
    {
        ProviderContainer &c = signedIn();
        return h->show(new AddFriendPage(c, std::move(userId), source, h->newNavigatorWindow()));
    }

    // The service answers each search with the list for its keyword.
    void answerSearches(QHash<QString, QJsonArray> lists, QHash<QString, int> delays = {})
    {
        // The maps are captured by value because the handler runs after this call has returned. A
        // keyword missing from them gets a successful empty list with no delay, since QHash::value
        // falls back to a default value.
        h->session.rest.service.on("GET", QStringLiteral("/user/searchList"), [lists, delays](const FakeRequest &r) {
            const QString name = r.queryValue(QStringLiteral("name"));
            return FakeResponse::envelope(0, lists.value(name)).withDelay(delays.value(name));
        });
    }

    // Sets the text in one go instead of typing it, then clicks the button. It returns before any
    // answer, so callers wait on the content or the row count next.
    static void search(AddFriendPage &page, const QString &text)
    {
        page.searchField()->setText(text);
        QTest::mouseClick(page.searchButton(), Qt::LeftButton);
    }

    // Filters the service's request log by path and keeps its order. An empty list or a size of 1
    // is how the tests prove that nothing was sent, or nothing sent twice.
    QList<FakeRequest> requestsTo(const QString &path) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : h->session.rest.service.requests()) {
            if (r.path == path)
                out << r;
        }
        return out;
    }

    static QStringList shownIds(const AddFriendPage &page)
    {
        QStringList out;
        for (const AddFriendResultsModel::Row &r : page.resultsModel()->rows())
            out << r.hit.id;
        return out;
    }

    // An id that is not listed gives none as well, the same as a listed stranger. Wait for the
    // rows before comparing with none, or the check passes on an empty list.
    static Relation relationOf(const AddFriendPage &page, const QString &id)
    {
        for (const AddFriendResultsModel::Row &r : page.resultsModel()->rows()) {
            if (r.hit.id == id)
                return r.relation;
        }
        return Relation::none;
    }

    // Takes the point to click from the delegate's own buttonRect, so the tests follow the button
    // if its layout changes. The row must already be in the model, otherwise the index is invalid
    // and the click lands nowhere useful.
    static void clickButtonOf(AddFriendPage &page, int row)
    {
        QListView *view = page.resultsView();
        const QRect r = view->visualRect(page.resultsModel()->index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, AddFriendResultsDelegate::buttonRect(r).center());
    }

private slots:
    void init()
    {
        // Runs before every test and every data row, so requests, pushes, pops and stored rows
        // never carry over from one to the next.
        h = std::make_unique<PageHost>(QSize(420, 700), kMe, QString());
        h->recordPushes();
    }
    // Qt Test calls this even when a check has failed and left the test early, so the host goes
    // away in that case too.
    void cleanup() { h.reset(); }

    void blankSearchAndClearingTheBox()
    {
        answerSearches({{QStringLiteral("42"), QJsonArray{userEntry("42", "甲")}}});
        AddFriendPage &page = show();
        QCOMPARE(page.tipText(), QStringLiteral("搜索用户ID或靓号添加Kesto友/群"));

        // Three blanks count as no keyword: after draining there is no request and the page is
        // still idle. The answer registered above is for "42", so a request would show up in the
        // log.
        search(page, QStringLiteral("   "));
        h->session.rest.drain();
        QVERIFY(requestsTo(QStringLiteral("/user/searchList")).isEmpty());
        QCOMPARE(page.content(), AddFriendPage::Content::idle);

        // The blanks around the keyword are dropped for the request, which carries "42", but they
        // stay in the field. That is why one Backspace at the end further down leaves " 42" and
        // not " 4".
        search(page, QStringLiteral(" 42 "));
        TURN_COMPARE(page.content(), AddFriendPage::Content::results);
        const FakeRequest sent = requestsTo(QStringLiteral("/user/searchList")).value(0);
        QCOMPARE(sent.queryValue(QStringLiteral("name")), QStringLiteral("42"));
        QCOMPARE(sent.queryValue(QStringLiteral("userId")), kMe);

        // Editing without emptying keeps the results; emptying returns to the tip.
        QLineEdit *field = page.searchField();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral(" 42"));
        QCOMPARE(shownIds(page), QStringList{"42"});
        // Selecting everything and deleting it is the edit that empties the field. It must clear
        // the model as well as the content state, so no old rows remain behind the tip.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(page.content(), AddFriendPage::Content::idle);
        QCOMPARE(page.resultsModel()->rowCount(), 0);
        QCOMPARE(page.tipText(), QStringLiteral("搜索用户ID或靓号添加Kesto友/群"));
    }

    void enterInTheFieldSearchesLikeTheButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
        // Enter has to respect the disabled button: with it switched off, the key must not find
        // another way to start a search.
        QTest::newRow("button disabled") << int(Qt::Key_Return) << false;
    }
    void enterInTheFieldSearchesLikeTheButton()
    {
        QFETCH(int, key);
        QFETCH(bool, buttonEnabled);
        answerSearches({{QStringLiteral("42"), QJsonArray{userEntry("42", "甲")}}});
        AddFriendPage &page = show();
        page.searchButton()->setEnabled(buttonEnabled);
        QLineEdit *field = page.searchField();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("42"));
        // The keypad's Enter is a different key code from Return and normally arrives with the
        // keypad modifier, so it is sent in that form.
        QTest::keyClick(field, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (!buttonEnabled) {
            // Draining first gives a request that was wrongly started the chance to reach the log.
            // Without it the emptiness check could pass too early.
            h->session.rest.drain();
            QVERIFY(requestsTo(QStringLiteral("/user/searchList")).isEmpty());
            QCOMPARE(page.content(), AddFriendPage::Content::idle);
            return;
        }
        TURN_COMPARE(shownIds(page), QStringList{"42"});
        // Exactly one request: the key press must not be handled both by the field and through the
        // button.
        QCOMPARE(requestsTo(QStringLiteral("/user/searchList")).size(), 1);
    }

    void noResultShowsTheKeywordAndFailureTheError()
    {
        // Keyword "bad" gets a business error inside the envelope, and any other keyword gets only
        // the signed-in user. The first must end as failed and the second as noResult, two states
        // with different tips.
        h->session.rest.service.on("GET", QStringLiteral("/user/searchList"), [](const FakeRequest &r) {
            if (r.queryValue(QStringLiteral("name")) == QLatin1String("bad"))
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务异常"));
            return FakeResponse::envelope(0, QJsonArray{userEntry(kMe, "我自己")});
        });
        AddFriendPage &page = show();
        // Only the own account came back: it is never listed.
        search(page, kMe);
        TURN_COMPARE(page.content(), AddFriendPage::Content::noResult);
        QCOMPARE(page.tipText(), QStringLiteral("未搜索到与'5'相关的用户/群聊"));
        search(page, QStringLiteral("bad"));
        TURN_COMPARE(page.content(), AddFriendPage::Content::failed);
        QCOMPARE(page.tipText(), QStringLiteral("搜索失败: 服务异常"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("服务异常"));
    }

    void relationMarksReadTheStore()
    {
        // 120 friends: the one searched for sits far beyond the list's first page.
        await(h->session.db.worker().run([](SqlConnection &c) {
            for (int i = 0; i < 120; ++i)
                rows::insert(c, rows::friendRow(kMe, QString::number(1000 + i)));
            // A friend row marked as deleted stays in the table but must not count as a friend, so
            // 77 is expected to read none just like 88, which has no row at all. Group 301, which
            // was quit, is the same case for groups.
            FriendEntity gone = rows::friendRow(kMe, QStringLiteral("77"));
            gone.deleted = true;
            rows::insert(c, gone);
            rows::insert(c, rows::group(kMe, QStringLiteral("300")));
            rows::insert(c, rows::group(kMe, QStringLiteral("301"), {.quit = true}));
        }));
        answerSearches({{QStringLiteral("x"),
                         QJsonArray{userEntry("1119"), userEntry("77"), userEntry("88"), groupEntry("300"),
                                    groupEntry("301"), groupEntry("group_300")}}});
        AddFriendPage &page = show();
        search(page, QStringLiteral("x"));
        // The stored ids run from 1000 to 1119, so 1119 is the last of the 120. Waiting for this
        // positive mark first matters, because the none checks below would also hold before any
        // relation had been read.
        TURN_COMPARE(relationOf(page, QStringLiteral("1119")), Relation::friendAdded);
        QCOMPARE(relationOf(page, QStringLiteral("77")), Relation::none);
        QCOMPARE(relationOf(page, QStringLiteral("88")), Relation::none);
        QCOMPARE(relationOf(page, QStringLiteral("300")), Relation::joined);
        QCOMPARE(relationOf(page, QStringLiteral("301")), Relation::none);
        // Compared as sent: the prefixed id is another group to the store.
        QCOMPARE(relationOf(page, QStringLiteral("group_300")), Relation::none);
    }

    // A request approved while its result shows: once the approval's sync stores the friend,
    // the waiting mark turns into a friend's, without a new search.
    void approvalTurnsTheWaitingMarkIntoAFriend()
    {
        answerSearches({{QStringLiteral("42"), QJsonArray{userEntry("42", "甲")}}});
        h->session.rest.service.on("POST", QStringLiteral("/friend/request/apply"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0); });
        AddFriendPage &page = show();
        search(page, QStringLiteral("42"));
        TURN_COMPARE(page.resultsModel()->rowCount(), 1);
        clickButtonOf(page, 0);
        QTest::mouseClick(page.sendButton(), Qt::LeftButton);
        TURN_COMPARE(relationOf(page, QStringLiteral("42")), Relation::waiting);
        // Writes the friend row straight into the store, standing for what the sync does after an
        // approval. The page gets no call from the test, so the mark can change only because the
        // page follows the store.
        await(h->session.db.worker().run([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, QStringLiteral("42"))); }));
        TURN_COMPARE(relationOf(page, QStringLiteral("42")), Relation::friendAdded);
        // Still one search, which proves that the new mark did not come from asking the service
        // again.
        QCOMPARE(requestsTo(QStringLiteral("/user/searchList")).size(), 1);
    }

    void onlyTheLatestSearchIsShown()
    {
        // The clock is created before any request is made, so that the 1000 ms delay of the "old"
        // answer is under the test's control and cannot run out by itself.
        ManualClock clock;
        answerSearches({{QStringLiteral("old"), QJsonArray{userEntry("1")}},
                        {QStringLiteral("new"), QJsonArray{userEntry("2")}}},
                       {{QStringLiteral("old"), 1000}});
        AddFriendPage &page = show();
        search(page, QStringLiteral("old"));
        // Waits until the first search has reached the service. If "new" were typed sooner, "old"
        // might never be sent and there would be no late answer to ignore.
        TURN_COMPARE(requestsTo(QStringLiteral("/user/searchList")).size(), 1);
        search(page, QStringLiteral("new"));
        TURN_COMPARE(shownIds(page), QStringList{"2"});
        // 1500 ms is past the 1000 ms delay, so the "old" answer comes due now, after "new" is
        // already on screen. Its user 1 must not replace user 2.
        clock.advance(std::chrono::milliseconds(1500));
        h->session.rest.drain();
        QCOMPARE(shownIds(page), QStringList{"2"});
        QCOMPARE(page.content(), AddFriendPage::Content::results);
    }

    void rowTapsAndButtons()
    {
        // Three rows for three cases: a user, a group with a prefixed id, and a user object with
        // no type. The last still takes up a row, so the count is 3.
        answerSearches({{QStringLiteral("9"),
                         QJsonArray{userEntry("9", "乙"), groupEntry("group_9"),
                                    QJsonObject{{"user", QJsonObject{{"id", "10"}}}}}}});
        AddFriendPage &page = show();
        search(page, QStringLiteral("9"));
        TURN_COMPARE(page.resultsModel()->rowCount(), 3);
        QListView *view = page.resultsView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(page.resultsModel()->index(0)).center());
        clickButtonOf(page, 1);
        // The entry without "type" is drawn, but neither its row nor its button does anything.
        clickButtonOf(page, 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(page.resultsModel()->index(2)).center());
        // Comparing the whole list proves two things at once: the row and the group button each
        // pushed one route, and the two clicks on the untyped row pushed none. The source=1 is the
        // default given by show.
        QCOMPARE(h->pushes, (QStringList{"/user_profile?id=9&source=1", "/group_info?id=group_9"}));
        QCOMPARE(page.view(), AddFriendPage::View::search);

        // A user's button opens the details inside the page, unlike a tap on the row, which pushes
        // the profile. The card is filled from the search hit, so no /user/find/9 request may
        // follow.
        clickButtonOf(page, 0);
        QCOMPARE(page.view(), AddFriendPage::View::details);
        QCOMPARE(page.card().name, QStringLiteral("乙"));
        h->session.rest.drain();
        QVERIFY(requestsTo(QStringLiteral("/user/find/9")).isEmpty());
    }

    void oneEncryptedApplyAndWaitingMark()
    {
        answerSearches({{QStringLiteral("42"), QJsonArray{userEntry("42", "甲")}}});
        h->session.rest.service.on("POST", QStringLiteral("/friend/request/apply"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0); });
        // Source 3 differs from the default 1, so finding it in the request body below shows that
        // the page passes on the value it was given.
        AddFriendPage &page = show(std::nullopt, 3);
        search(page, QStringLiteral("42"));
        TURN_COMPARE(page.resultsModel()->rowCount(), 1);
        clickButtonOf(page, 0);
        QCOMPARE(page.view(), AddFriendPage::View::details);
        QCOMPARE(page.verificationField()->toPlainText(), QStringLiteral("你好"));
        page.verificationField()->setPlainText(QStringLiteral("  我是丙  "));
        // A double click and one more click follow each other directly, as from an impatient user.
        // Only one application may go out, whatever the number of presses.
        QTest::mouseDClick(page.sendButton(), Qt::LeftButton);
        QTest::mouseClick(page.sendButton(), Qt::LeftButton);
        TURN_COMPARE(page.view(), AddFriendPage::View::search);
        h->session.rest.drain();
        const QList<FakeRequest> applies = requestsTo(QStringLiteral("/friend/request/apply"));
        QCOMPARE(applies.size(), 1);
        // The raw body must not parse as a JSON object. The fields are compared only after
        // decryptedJson, which gives the content as the service would read it.
        QVERIFY2(!applies[0].json().isObject(), "the body travels encrypted");
        const std::optional<QJsonValue> body = applies[0].decryptedJson();
        QVERIFY(body);
        // The id turns from the string "42" into the number 42, and the remark loses its outer
        // blanks. Only the sent copy is trimmed: reopening the details below still shows the text
        // with its blanks.
        QCOMPARE(*body, QJsonValue(QJsonObject{{"friendId", 42}, {"remark", "我是丙"}, {"source", 3}}));
        QCOMPARE(PageHost::toastText(), QStringLiteral("已发送加好友申请"));
        QVERIFY(page.requestedUserIds().contains(QStringLiteral("42")));
        TURN_COMPARE(relationOf(page, QStringLiteral("42")), Relation::waiting);
        // The search state is as it was, and the message keeps what was typed.
        QCOMPARE(page.searchField()->text(), QStringLiteral("42"));
        clickButtonOf(page, 0);
        QCOMPARE(page.verificationField()->toPlainText(), QStringLiteral("  我是丙  "));
        // A page opened for searching goes back to its results after sending and does not close.
        // The page opened for one user behaves differently, see sentForOneUserClosesThePage.
        QCOMPARE(h->pops.size(), 0);
    }

    void sendFailureStaysAndNonNumericIdIsRefused()
    {
        h->session.rest.service.on("POST", QStringLiteral("/friend/request/apply"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("对方已拒绝"));
        });
        answerSearches({{QStringLiteral("a"), QJsonArray{userEntry("abc", "字母"), userEntry("43", "丁")}}});
        AddFriendPage &page = show();
        search(page, QStringLiteral("a"));
        TURN_COMPARE(page.resultsModel()->rowCount(), 2);
        clickButtonOf(page, 0);
        QTest::mouseClick(page.sendButton(), Qt::LeftButton);
        // "abc" cannot become the numeric friendId, so the refusal is expected straight after the
        // click, without waiting for an answer. The single request counted at the end belongs to
        // user 43.
        QCOMPARE(PageHost::toastText(), QStringLiteral("发送申请失败: 用户ID无效"));
        QCOMPARE(page.view(), AddFriendPage::View::details);

        QTest::mouseClick(page.detailsBackButton(), Qt::LeftButton);
        QCOMPARE(page.view(), AddFriendPage::View::search);
        clickButtonOf(page, 1);
        QTest::mouseClick(page.sendButton(), Qt::LeftButton);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("发送申请失败: 对方已拒绝"));
        QCOMPARE(page.view(), AddFriendPage::View::details);
        // After a failure the sending flag must be down again, or the user could not retry from
        // the details that are still open.
        QVERIFY(!page.isSending());
        h->session.rest.drain();
        QCOMPARE(requestsTo(QStringLiteral("/friend/request/apply")).size(), 1);
    }

    void openedForOneUser_data()
    {
        // The reply is what the lookup returns as data and the code is the envelope's result code.
        // Code 0 with null data means the user does not exist, while code 500 means the lookup
        // failed. Both end in the search view but with different toasts.
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("view");
        QTest::newRow("unknown user") << QJsonValue(QJsonValue::Null) << 0 << "未找到对应的用户信息"
                                      << int(AddFriendPage::View::search);
        QTest::newRow("lookup fails") << QJsonValue(QJsonValue::Null) << 500 << "获取用户信息失败: 查询失败"
                                      << int(AddFriendPage::View::search);
        QTest::newRow("found") << QJsonValue(QJsonObject{{"id", "8"}, {"nickName", "戊"}}) << 0 << ""
                               << int(AddFriendPage::View::details);
    }
    void openedForOneUser()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(int, code);
        h->session.rest.service.on("GET", QStringLiteral("/user/find/8"), [reply, code](const FakeRequest &) {
            return FakeResponse::envelope(code, reply, code ? QStringLiteral("查询失败") : QString());
        });
        AddFriendPage &page = show(QStringLiteral("8"));
        // Checked without waiting: the loading state must be there from the start, before the
        // lookup is answered. The next line then waits for any other view, so a wrong one fails on
        // the comparison and shows its value.
        QCOMPARE(page.view(), AddFriendPage::View::loadingTarget);
        TURN_VERIFY(page.view() != AddFriendPage::View::loadingTarget);
        QFETCH(int, view);
        QCOMPARE(int(page.view()), view);
        QFETCH(QString, toast);
        if (!toast.isEmpty())
            QCOMPARE(PageHost::toastText(), toast);
    }

    void sentForOneUserClosesThePage()
    {
        h->session.rest.service.on("GET", QStringLiteral("/user/find/8"), [](const FakeRequest &) {
            // The value types are mixed on purpose in this answer: id is a number and
            // levelSunCount a string. The page must read both forms.
            return FakeResponse::envelope(
                0, QJsonObject{{"id", 8}, {"nickName", "戊"}, {"levelCrownCount", 1}, {"levelSunCount", "2"},
                               {"levelStarCount", 3}, {"beautifulMark", "888"}});
        });
        h->session.rest.service.on("POST", QStringLiteral("/friend/request/apply"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0); });
        AddFriendPage &page = show(QStringLiteral("8"), 2);
        TURN_COMPARE(page.view(), AddFriendPage::View::details);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("addFriendLevel"))->text(), QStringLiteral("等级:1"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("addFriendId"))->text(), QStringLiteral("ID: 888"));
        QStringList icons;
        // The kind of each icon is what follows "levelIcon_" in its object name. Counts of 1, 2
        // and 3 give one crown, two suns and three "satr", in that order; the last word is spelled
        // as the object names have it.
        for (QLabel *icon : page.findChild<QWidget *>(QStringLiteral("addFriendLevelIcons"))->findChildren<QLabel *>())
            icons << icon->objectName().mid(QStringLiteral("levelIcon_").size());
        QCOMPARE(icons, (QStringList{"crown", "sun", "sun", "satr", "satr", "satr"}));
        QTest::mouseClick(page.sendButton(), Qt::LeftButton);
        // A page opened for a single user has no results to return to, so a successful send closes
        // it, seen here as one recorded pop.
        TURN_COMPARE(h->pops.size(), 1);
        const std::optional<QJsonValue> body = requestsTo(QStringLiteral("/friend/request/apply")).value(0).decryptedJson();
        QVERIFY(body);
        QCOMPARE(body->toObject().value(QStringLiteral("source")), QJsonValue(2));
    }

    void addMenusOpenTheDesktopDialog_data()
    {
        QTest::addColumn<int>("width");
        // The two widths must lie on either side of ResponsiveUtil::kDesktopMinWidth. If that
        // limit moves past one of them, both rows take the same branch.
        QTest::newRow("desktop") << 1000;
        QTest::newRow("narrow") << 400;
    }
    void addMenusOpenTheDesktopDialog()
    {
        QFETCH(int, width);
        registerContactsRoutes(PageRegistry::instance(), signedIn());
        // Without animations the dialog's final size and its closed state can be checked directly
        // after the calls.
        OverlayLayer::setAnimationsEnabled(false);
        QWidget *window = h->newWindow(QSize(width, 800));
        window->show();
        runDetached(ResponsiveUtil::openAddFriend(window), QStringLiteral("test"));
        OverlayLayer *layer = OverlayLayer::find(window);
        if (width < ResponsiveUtil::kDesktopMinWidth) {
            QCOMPARE(h->pushes, QStringList{"/add_friend"});
            // The narrow layout may have no overlay layer at all, and an empty one is fine too.
            // What counts is that no dialog was opened besides the push.
            QVERIFY(!layer || !layer->topEntry());
        } else {
            QVERIFY(h->pushes.isEmpty());
            QVERIFY(layer && layer->topEntry());
            OverlayEntry *entry = layer->topEntry();
            QVERIFY(qobject_cast<AddFriendPage *>(entry->content()));
            QCOMPARE(entry->cardGeometry().size(),
                     QSize(ResponsiveNavigation::kAddFriendDialogWidth, ResponsiveNavigation::kAddFriendDialogHeight));
            const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
            QDir().mkpath(dir);
            QVERIFY(window->grab().save(dir + QStringLiteral("/add_friend_dialog_light.png")));
            // The search view's back control closes the dialog.
            ResponsiveUtil::pop(entry->content());
            QVERIFY(entry->isClosed());
        }
        // The registry and the animation switch belong to the process and not to the host, so they
        // are put back by hand for the tests that follow.
        PageRegistry::instance().clearPageFactories();
        OverlayLayer::setAnimationsEnabled(true);
        h->closeWindow();
    }

    // What a found row opens is shown where the user sees it: over the desktop dialog,
    // on the router in the narrow layout.
    void foundRowsOpenWhereTheUserSeesThem_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1000;
        QTest::newRow("narrow") << 400;
    }
    void foundRowsOpenWhereTheUserSeesThem()
    {
        QFETCH(int, width);
        ProviderContainer &c = signedIn();
        registerContactsRoutes(PageRegistry::instance(), c);
        registerGroupRoutes(PageRegistry::instance(), c);
        answerSearches({{QStringLiteral("7"), QJsonArray{userEntry("42", "甲"), groupEntry("77")}}});
        h->session.rest.service.on("GET", QStringLiteral("/group/find/77"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonObject{{"id", 77}, {"name", "群77"}});
        });
        OverlayLayer::setAnimationsEnabled(false);
        QWidget *window = h->newWindow(QSize(width, 800));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        runDetached(ResponsiveUtil::openAddFriend(window), QStringLiteral("test"));
        const bool desktop = width >= ResponsiveUtil::kDesktopMinWidth;
        OverlayLayer *layer = OverlayLayer::find(window);
        std::unique_ptr<AddFriendPage> narrowPage;
        AddFriendPage *page = nullptr;
        if (desktop) {
            QVERIFY(layer && layer->topEntry());
            page = qobject_cast<AddFriendPage *>(layer->topEntry()->content());
        } else {
            QCOMPARE(h->pushes, QStringList{"/add_friend"});
            // Emptied so that the later comparisons see only the routes opened from the results.
            // The push was just recorded, so the test builds the narrow page itself in the same
            // window.
            h->pushes.clear();
            narrowPage = std::make_unique<AddFriendPage>(c, std::nullopt, 1, window);
            narrowPage->resize(window->size());
            narrowPage->show();
            page = narrowPage.get();
        }
        QVERIFY(page);
        // Kept to compare by identity: a top entry other than this one means something was opened
        // over the dialog, and getting it back on top means the dialog survived.
        OverlayEntry *dialog = desktop ? layer->topEntry() : nullptr;
        search(*page, QStringLiteral("7"));
        TURN_COMPARE(page->resultsModel()->rowCount(), 2);

        // A user's row: the profile card over the dialog.
        QListView *view = page->resultsView();
        const QRect userRow = view->visualRect(page->resultsModel()->index(0));
        // Aims 30 pixels in from the left edge at half the row's height, to hit the row and not
        // its button. The button would open the details instead of the profile.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, userRow.topLeft() + QPoint(30, userRow.height() / 2));
        if (desktop) {
            TURN_VERIFY(layer->topEntry() != dialog);
            QCOMPARE(layer->topEntry()->barrierLabel(), QStringLiteral("UserProfilePopover"));
            QVERIFY(h->pushes.isEmpty());
            layer->topEntry()->close();
            TURN_COMPARE(layer->topEntry(), dialog);
        } else {
            TURN_COMPARE(h->pushes, QStringList{"/user_profile?id=42&source=1"});
            h->pushes.clear();
        }

        // A group's "加入群聊": its page, where the join is.
        clickButtonOf(*page, 1);
        if (desktop) {
            TURN_VERIFY(layer->topEntry() != dialog);
            QVERIFY(qobject_cast<GroupInfoPage *>(layer->topEntry()->content()));
            QVERIFY(h->pushes.isEmpty());
            QVERIFY(!dialog->isClosed());
        } else {
            TURN_COMPARE(h->pushes, QStringList{"/group_info?id=77"});
        }
        // The page goes before the window it was given. Then the entries are closed from the top
        // down, waiting each time for the top to change so that the same entry is not closed
        // twice. With no layer the loop is skipped.
        narrowPage.reset();
        while (layer && layer->topEntry()) {
            OverlayEntry *top = layer->topEntry();
            top->close();
            TURN_VERIFY(layer->topEntry() != top);
        }
        PageRegistry::instance().clearPageFactories();
        OverlayLayer::setAnimationsEnabled(true);
        h->closeWindow();
    }

    // A failed search is no "nothing found": the page says what failed and offers the search again.
    void failedSearchSaysSoAndRetries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        // This row is an HTTP 500 with an empty body, so there is no envelope and its code is
        // never used. The other row succeeds as HTTP and carries the error in the envelope.
        QTest::newRow("bare server error") << 500 << 0;
        QTest::newRow("business error") << 200 << 500;
    }
    void failedSearchSaysSoAndRetries()
    {
        QFETCH(int, status);
        QFETCH(int, code);
        bool fail = true;
        // The flag is captured by reference, so setting it to false further down changes the next
        // answer without registering a new handler.
        h->session.rest.service.on("GET", QStringLiteral("/user/searchList"), [&fail, status, code](const FakeRequest &) {
            if (!fail)
                return FakeResponse::envelope(0, QJsonArray{userEntry("42", "甲")});
            if (status != 200)
                return FakeResponse::empty(status);
            return FakeResponse::envelope(code, QJsonValue::Null, QStringLiteral("查询失败"));
        });
        AddFriendPage &page = show();
        search(page, QStringLiteral("42"));
        TURN_COMPARE(page.content(), AddFriendPage::Content::failed);
        QVERIFY2(page.tipText().startsWith(QStringLiteral("搜索失败: ")), qPrintable(page.tipText()));
        QVERIFY(!page.tipText().contains(QStringLiteral("未搜索到")));
        QVERIFY(page.retryButton()->isVisible());
        fail = false;
        QTest::mouseClick(page.retryButton(), Qt::LeftButton);
        TURN_COMPARE(page.content(), AddFriendPage::Content::results);
        QCOMPARE(shownIds(page), QStringList{"42"});
        QVERIFY(!page.retryButton()->isVisible());
        // One failed search and one retry make two. The retry button repeats the keyword without
        // the user typing it again.
        QCOMPARE(requestsTo(QStringLiteral("/user/searchList")).size(), 2);
    }

    void look_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void look()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        await(h->session.db.worker().run([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, QStringLiteral("21"))); }));
        // One row for each look: a stored friend with a member level, a user with a special id and
        // level name, one with status "1", one that is banned, and a group named through
        // showGroupName.
        const QJsonArray hits{
            QJsonObject{{"type", 1},
                        {"user", QJsonObject{{"id", "21"}, {"nickName", "王工"}, {"memberLevel", 3}}}},
            QJsonObject{{"type", 1},
                        {"user", QJsonObject{{"id", "22"}, {"nickName", "李四"}, {"beautifulMark", "8888"},
                                             {"isBfType", 1}, {"memberLevelName", "SVIP"}}}},
            QJsonObject{{"type", 1}, {"user", QJsonObject{{"id", "23"}, {"nickName", "赵六"}, {"status", "1"}}}},
            QJsonObject{{"type", 1}, {"user", QJsonObject{{"id", "24"}, {"nickName", "孙七"}, {"isBanned", true}}}},
            QJsonObject{{"type", 2}, {"group", QJsonObject{{"id", "group_2"}, {"showGroupName", "周末爬山群"}}}},
        };
        answerSearches({{QStringLiteral("2"), hits}});
        AddFriendPage &page = show();
        search(page, QStringLiteral("2"));
        // Waits for the friend mark and not just for the rows, so that the picture is not taken
        // before the relations have been read.
        TURN_COMPARE(relationOf(page, QStringLiteral("21")), Relation::friendAdded);
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QVERIFY(h->window->grab().save(dir + QStringLiteral("/add_friend_results_") + theme + QStringLiteral(".png")));

        clickButtonOf(page, 1);
        QCOMPARE(page.view(), AddFriendPage::View::details);
        // Lets the event loop run for a moment so that the details are laid out and painted before
        // the grab.
        QTest::qWait(50);
        QVERIFY(h->window->grab().save(dir + QStringLiteral("/add_friend_details_") + theme + QStringLiteral(".png")));
        // The theme is set on the application and would otherwise stay dark for whatever runs
        // next.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestAddFriendPage)
#include "test_add_friend_page.moc"
