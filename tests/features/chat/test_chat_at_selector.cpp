/*
 * Checks the picker that chooses which group members a message mentions, from its filter up to the
 * answer a caller awaits. The filter and the row looks are tested as table rows against static
 * functions, the rest through mouse clicks on a live picker. The tests share the member list from
 * members(), and those that need a window get it from openWindow(), which cleanup() destroys. In
 * the expected lists the id "-1" is the everyone entry.
 */
#include "core/theme/app_themes.h"
#include "features/chat/widgets/chat_at_selector_dialog.h"
#include "shared/widgets/overlay_layer.h"
#include "support/pictures.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A missing remark (nullopt) and an empty one are different inputs here, and the tests use both.
GroupMemberEntity member(const QString &id, const QString &shown, std::optional<QString> remark = std::nullopt,
                         bool quit = false, const QString &head = {})
{
    GroupMemberEntity m;
    m.userId = QStringLiteral("7");
    m.groupId = QStringLiteral("300");
    m.memberUserId = id;
    m.showNickName = shown;
    m.remarkNickName = std::move(remark);
    m.quit = quit;
    m.headImage = head;
    return m;
}

// Alice; bob known here as Carol; Dave who left; one without any name; Zed with a picture.
QList<GroupMemberEntity> members()
{
    // The expected id lists below follow this order. 1004 carries an empty remark as well as an
    // empty name, so neither can serve as its label.
    return {member(QStringLiteral("1001"), QStringLiteral("Alice")),
            member(QStringLiteral("1002"), QStringLiteral("bob"), QStringLiteral("Carol")),
            member(QStringLiteral("1003"), QStringLiteral("Dave"), std::nullopt, true),
            member(QStringLiteral("1004"), QString(), QString()),
            member(QStringLiteral("1005"), QStringLiteral("Zed"), std::nullopt, false,
                   QStringLiteral("https://pics.example/z.png"))};
}

QStringList idsOf(const QList<AtCandidate> &rows)
{
    QStringList ids;
    for (const AtCandidate &r : rows)
        ids << r.id;
    return ids;
}

} // namespace

class TestChatAtSelector final : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    // Gives null when the window is not exposed in time, so callers verify the result before using
    // it. A second call in one test destroys the earlier window.
    QWidget *openWindow(QSize size = QSize(420, 760))
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        window->show();
        return QTest::qWaitForWindowExposed(window.get()) ? window.get() : nullptr;
    }
    // Looks only at the topmost overlay entry, and gives null when there is no layer, no entry or
    // some other content on top.
    static ChatAtSelectorDialog *shownPicker(QWidget *w)
    {
        OverlayLayer *layer = OverlayLayer::find(w);
        OverlayEntry *top = layer ? layer->topEntry() : nullptr;
        return top ? qobject_cast<ChatAtSelectorDialog *>(top->content()) : nullptr;
    }
    // Finds the row by id and clicks its centre. The click goes to the viewport because
    // visualRect() is in viewport coordinates and item views take their mouse events there. It
    // does not scroll, so the row has to be in view. QFAIL leaves only this helper: the test is
    // marked failed but its remaining lines still run.
    static void tapRow(ChatAtSelectorDialog &picker, const QString &id)
    {
        const QList<AtCandidate> &rows = picker.model()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).id != id)
                continue;
            const QRect r = picker.list()->visualRect(picker.model()->index(i));
            QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, {}, r.center());
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no row ") + id));
    }

private slots:
    // Without animations a sheet has its final geometry as soon as it is shown, which the height
    // check in sheetResult() relies on.
    void init() { OverlayLayer::setAnimationsEnabled(false); }
    void cleanup()
    {
        // Runs after failed tests too, so a dark theme set by screenshot() does not leak into the
        // next test.
        window.reset();
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    void listedRows_data()
    {
        QTest::addColumn<bool>("canAtAll");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("ids");
        // 1003 is absent because that member has quit.
        const QStringList everyMember{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1004"),
                                      QStringLiteral("1005")};
        QTest::newRow("owner, no search") << true << QString() << (QStringList{QStringLiteral("-1")} + everyMember);
        QTest::newRow("member, no search") << false << QString() << everyMember;
        // Matching ignores case and position: "A" finds Alice and also Carol, the remark of 1002.
        QTest::newRow("A keeps everyone (all)")
            << true << QStringLiteral("A") << QStringList{QStringLiteral("-1"), QStringLiteral("1001"), QStringLiteral("1002")};
        QTest::newRow("A without the right") << false << QStringLiteral("A")
                                              << QStringList{QStringLiteral("1001"), QStringLiteral("1002")};
        // The blanks are trimmed before matching. Alice does not contain "all", so only the
        // everyone entry is left.
        QTest::newRow("all and blanks") << true << QStringLiteral("  all ") << QStringList{QStringLiteral("-1")};
        QTest::newRow("全体") << true << QStringLiteral("全体") << QStringList{QStringLiteral("-1")};
        QTest::newRow("x hides everyone") << true << QStringLiteral("x") << QStringList{};
        QTest::newRow("remark, any case") << false << QStringLiteral("CAROL") << QStringList{QStringLiteral("1002")};
        QTest::newRow("not the shown name under a remark") << true << QStringLiteral("bob") << QStringList{};
        // "100" occurs in all the ids, yet only 1004 is found, because an id is searched only
        // where a member has neither remark nor name.
        QTest::newRow("the id stands in for no name") << false << QStringLiteral("100") << QStringList{QStringLiteral("1004")};
        QTest::newRow("who left is never listed") << false << QStringLiteral("dave") << QStringList{};
    }
    void listedRows()
    {
        QFETCH(bool, canAtAll);
        QFETCH(QString, search);
        QFETCH(QStringList, ids);
        QCOMPARE(idsOf(ChatAtSelectorDialog::candidates(members(), canAtAll, ChatAtSelectorDialog::keywordOf(search))),
                 ids);

        // The picker's own search field gives the same list.
        ChatAtSelectorDialog picker(members(), {}, canAtAll);
        // The rows are read straight after setText(), so the picker has to filter synchronously,
        // with no delay after typing.
        picker.searchField()->setText(search);
        QCOMPARE(idsOf(picker.model()->rows()), ids);
    }

    void rowLooks_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("avatarUrl");
        QTest::addColumn<QString>("seed");
        // A row has either an avatar address or a seed, never both. With no picture the seed is
        // "seed_" plus the member id; a head that is not a web address becomes the seed unchanged.
        QTest::newRow("no picture") << QString() << QString() << QStringLiteral("seed_1001");
        QTest::newRow("web picture") << QStringLiteral("http://pics.example/a.png")
                                     << QStringLiteral("http://pics.example/a.png") << QString();
        QTest::newRow("not a web address seeds") << QStringLiteral("avatar/a.png") << QString()
                                                 << QStringLiteral("avatar/a.png");
    }
    void rowLooks()
    {
        QFETCH(QString, head);
        QFETCH(QString, avatarUrl);
        QFETCH(QString, seed);
        const AtCandidate row =
            ChatAtSelectorDialog::candidateOf(member(QStringLiteral("1001"), QStringLiteral("Alice"), std::nullopt, false, head));
        QCOMPARE(row.avatarUrl, avatarUrl);
        QCOMPARE(row.seed, seed);
        QCOMPARE(row.name, QStringLiteral("Alice"));
    }

    void selectionKeepsOrderAndCleans()
    {
        QWidget *w = openWindow();
        QVERIFY(w);
        // Neither id has a row in this picker: 1003 has quit, and everyone is not offered when the
        // third argument is false.
        const QStringList given{QStringLiteral("1003"), QStringLiteral("-1")};
        auto *picker = new ChatAtSelectorDialog(members(), given, false, w);
        picker->resize(w->size());
        picker->show();
        bool finished = false;
        connect(picker, &ChatAtSelectorDialog::finished, this, [&] { finished = true; });
        // The one who left and an everyone the user may not pick stay chosen and counted.
        QCOMPARE(picker->confirmButton()->text(), QStringLiteral("确定(2)"));
        QVERIFY(!idsOf(picker->model()->rows()).contains(QStringLiteral("-1")));

        // New picks are appended in tap order, not in list order, so 1002 comes before 1001.
        tapRow(*picker, QStringLiteral("1002"));
        tapRow(*picker, QStringLiteral("1001"));
        QCOMPARE(picker->selected(), QStringList({QStringLiteral("1003"), QStringLiteral("-1"), QStringLiteral("1002"),
                                                  QStringLiteral("1001")}));
        // The first tap removes 1002 and the second adds it at the end, so it now follows 1001.
        tapRow(*picker, QStringLiteral("1002"));
        tapRow(*picker, QStringLiteral("1002"));
        QCOMPARE(picker->selected(), QStringList({QStringLiteral("1003"), QStringLiteral("-1"), QStringLiteral("1001"),
                                                  QStringLiteral("1002")}));
        QCOMPARE(picker->confirmButton()->text(), QStringLiteral("确定(4)"));
        // The picker changes its own selection; the caller's list keeps its two entries.
        QCOMPARE(given.size(), 2);

        // Cleaning also drops the two chosen ids that have no row, and it neither finishes nor
        // closes the picker.
        QTest::mouseClick(picker->cleanButton(), Qt::LeftButton);
        QVERIFY(picker->selected().isEmpty());
        QCOMPARE(picker->confirmButton()->text(), QStringLiteral("确定(0)"));
        QVERIFY(!finished);
        QVERIFY(picker->isVisible());
    }

    void sheetResult_data()
    {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QStringList>("result");
        // Confirming with nothing chosen is still an answer, an empty list, while the close mark
        // and a click outside give no answer even after a row was tapped.
        QTest::newRow("confirm with none") << QString() << QStringLiteral("confirm") << true << QStringList{};
        QTest::newRow("confirm one") << QStringLiteral("1004") << QStringLiteral("confirm") << true
                                     << QStringList{QStringLiteral("1004")};
        QTest::newRow("close mark") << QStringLiteral("1004") << QStringLiteral("close") << false << QStringList{};
        QTest::newRow("outside the sheet") << QStringLiteral("1004") << QStringLiteral("barrier") << false
                                           << QStringList{};
    }
    void sheetResult()
    {
        QFETCH(QString, pick);
        QFETCH(QString, leave);
        QFETCH(bool, answered);
        QFETCH(QStringList, result);
        QWidget *w = openWindow();
        QVERIFY(w);
        // The outer optional tells whether pick() has returned, the inner one whether the user
        // confirmed. Closing the sheet therefore ends with the outer set and the inner empty.
        std::optional<std::optional<QStringList>> got;
        // The window and the result are parameters, not captures: the lambda object dies at the
        // end of this statement, while the coroutine frame keeps its parameters. The task starts
        // running at once, so the sheet is already up when shownPicker() looks for it.
        auto task = [](QWidget *w, auto &got) -> QCoro::Task<> {
            got = co_await ChatAtSelectorDialog::pick(w, members(), {}, true);
        }(w, got);
        ChatAtSelectorDialog *picker = shownPicker(w);
        QVERIFY(picker);
        // The picker lives inside the test's window and is not a top-level window of its own.
        QCOMPARE(picker->window(), w);
        QCOMPARE(picker->height(), int(w->height() * ChatAtSelectorDialog::kSheetHeightFactor));
        if (!pick.isEmpty())
            tapRow(*picker, pick);
        // Any other value means the barrier: the click lands on the overlay entry near its top
        // left corner, a point the sheet must not cover.
        if (leave == QLatin1String("confirm"))
            QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        else if (leave == QLatin1String("close"))
            QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
        else
            QTest::mouseClick(OverlayLayer::find(w)->topEntry(), Qt::LeftButton, {}, QPoint(10, 10));
        // The coroutine may resume only from the event loop, so this waits for it.
        QTRY_VERIFY(got.has_value());
        // A mismatch returns here, so the double dereference below is reached only when both
        // optionals hold a value.
        QCOMPARE(got->has_value(), answered);
        if (answered)
            QCOMPARE(**got, result);
    }

    void screenshot_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // The pictures are not compared with anything; the test fails only if the picker does not
    // appear, a row is missing or a file cannot be saved.
    void screenshot()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        QWidget *w = openWindow(QSize(420, 760));
        QVERIFY(w);
        QList<GroupMemberEntity> rows;
        const QStringList names{QStringLiteral("王小明"), QStringLiteral("Lina"), QStringLiteral("陈静"),
                                QStringLiteral("Tom Baker"), QStringLiteral("赵六"), QStringLiteral("Ann")};
        // The ids run from 1001 to 1006 in name order, so 1002 (Lina) starts out chosen and the
        // tap on 1003 adds a second member to the first picture.
        for (int i = 0; i < names.size(); ++i)
            rows << member(QString::number(1001 + i), names.at(i));
        auto task = ChatAtSelectorDialog::pick(w, rows, {QStringLiteral("1002")}, true);
        ChatAtSelectorDialog *picker = shownPicker(w);
        QVERIFY(picker);
        tapRow(*picker, QStringLiteral("1003"));
        QVERIFY(testing::saveScreenshot(*w, QStringLiteral("chat_at_selector_") + (dark ? QStringLiteral("dark")
                                                                                          : QStringLiteral("light"))));
        // The second picture shows the filtered list, where Lina stays and names without an "l",
        // such as Ann, go.
        picker->searchField()->setText(QStringLiteral("L"));
        QVERIFY(testing::saveScreenshot(*w, QStringLiteral("chat_at_selector_typed_") + (dark ? QStringLiteral("dark")
                                                                                                : QStringLiteral("light"))));
        // Closing lets the pending pick() end instead of leaving it waiting on a window that
        // cleanup() destroys.
        QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included
// after the class definition.
QTEST_MAIN(TestChatAtSelector)
#include "test_chat_at_selector.moc"
