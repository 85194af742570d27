/*
 * Tests the page for choosing a friend and the page for editing a remark, along with the naming,
 * id and avatar helpers they rely on. Pages are pushed onto a navigator pane, so a test can await
 * the value a page hands back when it closes. The store is filled before sign-in and the page is
 * created from the signed-in container. Host and pane are shared by the helpers and torn down
 * after each run, the pane first.
 */
#include "core/theme/app_themes.h"
#include "features/contacts/pages/edit_remark_page.h"
#include "features/contacts/pages/friend_selector_page.h"
#include "features/contacts/widgets/friend_pick_delegate.h"
#include "features/contacts/widgets/friend_pick_model.h"
#include "shared/dialog_test_support.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");

// An unset remark and an empty one are different inputs: nullopt leaves it unset, while QString()
// stores an empty text. The mark is set only when it has text, so by default the friend keeps what
// the row helper gave him.
FriendEntity person(const QString &id, const QString &nickname, std::optional<QString> remark = std::nullopt,
                    const QString &mark = {})
{
    FriendEntity f = rows::friendRow(kMe, id, {.nickname = nickname});
    f.remarkNickName = std::move(remark);
    if (!mark.isEmpty())
        f.beautifulMark = mark;
    return f;
}

// The count is in units, not in QChars: 20 times an emoji of two UTF-16 units gives a string of
// size 40.
QString repeated(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

} // namespace

class TestFriendPickerPages final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    std::unique_ptr<DesktopNestedNavigator> pane;

    // A page pushed onto a pane's stack, so that closing it hands its result to the push.
    template<typename Page>
    std::pair<Page *, QCoro::Task<QVariant>> open(Page *page)
    {
        // Replaces the pane of an earlier call, which destroys it with its pages. A test that
        // opens a second page must be done with the first.
        pane = std::make_unique<DesktopNestedNavigator>(QStringLiteral("/"));
        pane->resize(400, 700);
        pane->show();
        QCoro::Task<QVariant> result = pane->pushPage(page);
        // The task has to stay with the caller, who gets the page's result by awaiting it. It can
        // be moved but not copied, hence the move into the pair.
        return {page, std::move(result)};
    }

private slots:
    void init() { h = std::make_unique<PageHost>(QSize(400, 700), kMe, QString()); }
    void cleanup()
    {
        AppThemes::apply(*qApp, AppThemes::lightTheme());
        // The pane goes before the host, since its pages were built on the container that the host
        // signed in.
        pane.reset();
        h.reset();
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("everybody") << "" << QStringList{"31", "32", "33", "4567"};
        QTest::newRow("the remark, inside a word, case ignored") << "ang" << QStringList{"31"};
        QTest::newRow("the id") << "56" << QStringList{"4567"};
        // Friend 32 has this nickname but also a remark, and the search looks at the name that is
        // shown. Friend 33 below has an empty remark, so his nickname is searched.
        QTest::newRow("a nickname behind a remark is not searched") << "zhou" << QStringList{};
        QTest::newRow("the show nickname without a remark") << "li" << QStringList{"33"};
        QTest::newRow("spaces are kept") << " li" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, person(QStringLiteral("31"), QStringLiteral("wu"), QStringLiteral("XiaoWANG")));
            rows::insert(c, person(QStringLiteral("32"), QStringLiteral("zhou"), QStringLiteral("老周")));
            rows::insert(c, person(QStringLiteral("33"), QStringLiteral("lisi"), QString()));
            rows::insert(c, person(QStringLiteral("4567"), QStringLiteral("nobody")));
            FriendEntity gone = person(QStringLiteral("34"), QStringLiteral("lizzy"));
            // The nickname "lizzy" would match "li", so a deleted friend who slipped through would
            // appear both in that row and among everybody.
            gone.deleted = true;
            rows::insert(c, gone);
        }));
        ProviderContainer &c = h->signIn();
        auto *page = new FriendSelectorPage(c);
        auto opened = open(page);
        TURN_VERIFY(page->model()->rowCount() > 0);
        // Typing filters the loaded rows at once, so the model is read on the next lines without
        // waiting. That is why the rows must have arrived before.
        page->searchField()->setText(search);
        QStringList ids;
        for (int i = 0; i < page->model()->rowCount(); ++i)
            ids << page->model()->rowAt(i).friendId;
        // Sorted as text to make the check independent of the order on the page; the expected
        // lists are written in that same order.
        ids.sort();
        QCOMPARE(ids, found);
        QCOMPARE(page->statusText(), found.isEmpty() ? QStringLiteral("未找到相关联系人") : QString());
    }

    void idLineShowsThePremiumNumber()
    {
        // The mark 8888 takes the place of the id 31 in the line. The second case has no mark and
        // falls back to the id.
        QCOMPARE(FriendPickModel::idLine(person(QStringLiteral("31"), QStringLiteral("a"), {}, QStringLiteral("8888")), true),
                 QStringLiteral("ID: 8888"));
        QCOMPARE(FriendPickModel::idLine(person(QStringLiteral("31"), QStringLiteral("a")), true), QStringLiteral("ID: 31"));
        // The placeholder looks the same for an id each time.
        QCOMPARE(FriendPickDelegate::placeholderColor(QStringLiteral("31")),
                 FriendPickDelegate::placeholderColor(QStringLiteral("31")));
    }

    // A friend's frame is found in his conversation for the tile.
    void framesComeFromTheStore()
    {
        // The helper's accessories are static and outlive a test, so an entry left from an earlier
        // run could satisfy the check below.
        UserAvatarFrameHelper::resetForTests();
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, person(QStringLiteral("31"), QStringLiteral("wu")));
            SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_31"));
            // The conversation is tied to the friend by this target id, which is also the key the
            // frame is looked up by.
            s.targetId = QStringLiteral("31");
            s.avatarAccessory = QStringLiteral("http://img.test/frame.png");
            rows::insert(c, s);
        }));
        ProviderContainer &c = h->signIn();
        auto *page = new FriendSelectorPage(c);
        auto opened = open(page);
        TURN_COMPARE(UserAvatarFrameHelper::getAccessory(QStringLiteral("31")),
                     std::optional<QString>(QStringLiteral("http://img.test/frame.png")));
        UserAvatarFrameHelper::resetForTests();
    }

    void pickReturnsTheRow()
    {
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, person(QStringLiteral("31"), QStringLiteral("wu"), QStringLiteral("小吴")));
        }));
        ProviderContainer &c = h->signIn();
        auto *page = new FriendSelectorPage(c);
        auto [shown, result] = open(page);
        TURN_COMPARE(page->model()->rowCount(), 1);
        QListView *view = page->listView();
        TURN_VERIFY(view->isVisible());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(page->model()->index(0)).center());
        // The click closes the page, and its result arrives through the task of the push. The
        // whole friend record comes back, remark included, not just an id.
        const QVariant picked = testing::waitFor(std::move(result));
        QVERIFY(picked.canConvert<FriendEntity>());
        QCOMPARE(picked.value<FriendEntity>().friendId, QStringLiteral("31"));
        QCOMPARE(picked.value<FriendEntity>().remarkNickName, std::optional<QString>(QStringLiteral("小吴")));
    }

    void remarkLimits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QVariant>("result"); // invalid: the page stays with the toast
        QTest::newRow("20 letters") << repeated("a", 20) << repeated("a", 20) << QVariant(repeated("a", 20));
        QTest::newRow("21 letters are cut at 20") << repeated("b", 21) << repeated("b", 20) << QVariant(repeated("b", 20));
        // Two limits count differently. The field counts visible characters and keeps all 20
        // emoji, while done() counts UTF-16 units, finds 40 and refuses. With 25 emoji the field
        // first cuts to 20, and the same refusal follows.
        QTest::newRow("20 emoji are 40 units") << repeated("😀", 20) << repeated("😀", 20) << QVariant();
        QTest::newRow("an emoji is one character of the field") << repeated("😀", 25) << repeated("😀", 20) << QVariant();
        QTest::newRow("spaces trimmed") << "  老王  " << "  老王  " << QVariant(QStringLiteral("老王"));
        // After trimming nothing is left, so the remark the page was opened with is returned and
        // not an empty one.
        QTest::newRow("empty gives the initial remark") << "   " << "   " << QVariant(QStringLiteral("原备注"));
    }
    void remarkLimits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QVariant, result);
        auto *page = new EditRemarkPage(QStringLiteral("原备注"));
        auto [shown, closed] = open(page);
        QCOMPARE(page->field()->text(), QStringLiteral("原备注"));
        page->field()->setText(typed);
        QCOMPARE(page->field()->text(), kept);
        page->done();
        // On a refusal the page stays open and its task does not finish, so the test ends here and
        // does not wait for a result.
        if (!result.isValid()) {
            QCOMPARE(PageHost::toastText(), QStringLiteral("备注长度不能超过20个字符"));
            QVERIFY(pane->currentPage() == page);
            return;
        }
        QCOMPARE(testing::waitFor(std::move(closed)), result);
    }

    void looks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void looks()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, person(QStringLiteral("2"), QStringLiteral("官方客服")));
            // One friend has a remark, a mark and status values while the others are plain, so the
            // shot holds both kinds of row.
            FriendEntity vip = person(QStringLiteral("31"), QStringLiteral("wu"), QStringLiteral("小吴"), QStringLiteral("8888"));
            vip.vipStatus = 3;
            vip.isBfType = 1;
            rows::insert(c, vip);
            rows::insert(c, person(QStringLiteral("32"), QStringLiteral("Lisa")));
        }));
        ProviderContainer &c = h->signIn();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto *selector = new FriendSelectorPage(c);
        auto opened = open(selector);
        TURN_COMPARE(selector->model()->rowCount(), 3);
        dialogtest::saveShot(pane.get(), QStringLiteral("friend_selector_") + theme);
        auto *remark = new EditRemarkPage(QStringLiteral("老同学"));
        // This replaces the pane, so the selector had to be shot before it.
        auto edited = open(remark);
        dialogtest::saveShot(pane.get(), QStringLiteral("edit_remark_") + theme);
    }

    void capCountsWhatTheUserSees()
    {
        // A family emoji joined by zero-width joiners is one character of seven code points.
        const QString family = QStringLiteral("👨‍👩‍👧");
        // With a cap of 2 the joined family counts as one and "a" as the second, so "b" is dropped
        // and the emoji is not split. Text under the cap comes back unchanged.
        QCOMPARE(EditRemarkPage::capCharacters(family + QStringLiteral("ab"), 2), family + QStringLiteral("a"));
        QCOMPARE(EditRemarkPage::capCharacters(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    }
};

QTEST_MAIN(TestFriendPickerPages)
#include "test_friend_picker_pages.moc"
