/*
 * Tests EmptyState, a placeholder with an optional action button, and SearchField, a line edit
 * with a clear button. The tests click at chosen points and read back rectangles, heights, signals
 * and focus. The click points of the button test follow from the sizes in buttonLook(), so the two
 * have to change together.
 */
#include "shared/widgets/empty_state.h"
#include "shared/widgets/search_widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestListPlaceholders final : public QObject {
    Q_OBJECT

    static EmptyState::Look buttonLook()
    {
        EmptyState::Look look;
        look.placement = EmptyState::Placement::aboveMiddle;
        look.ringSide = 80;
        look.figureGap = 10;
        look.title = {.px = 16, .height = 24, .gap = 4};
        look.hint = {.px = 13, .height = 20, .gap = 12};
        return look;
    }

private slots:
    void emptyStateButtonTriggersOnlyItsAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("triggered");
        QTest::newRow("a tap on the button") << "创建群聊" << "button" << int(Qt::LeftButton) << 1;
        QTest::newRow("a right click on it") << "创建群聊" << "button" << int(Qt::RightButton) << 0;
        QTest::newRow("a tap on the title") << "创建群聊" << "title" << int(Qt::LeftButton) << 0;
        // With no action the click stays at y = 370, inside the place the button takes in the
        // other rows.
        QTest::newRow("no action, a tap where a button would be") << "" << "below" << int(Qt::LeftButton) << 0;
    }
    void emptyStateButtonTriggersOnlyItsAction()
    {
        QFETCH(QString, action);
        QFETCH(QString, where);
        QFETCH(int, button);
        QFETCH(int, triggered);
        EmptyState state(buttonLook());
        state.resize(400, 600);
        state.setContent({.glyph = QStringLiteral("groups"), .title = QStringLiteral("还没有群聊"),
                          .hint = QStringLiteral("创建或加入群聊"), .action = action});
        state.show();
        QVERIFY(QTest::qWaitForWindowExposed(&state));
        QSignalSpy spy(&state, &EmptyState::actionTriggered);
        QCOMPARE(state.buttonRect().isEmpty(), action.isEmpty());
        // The button stands 50 px below the middle.
        QPoint at(200, 300 + 50 + 20);
        // Counting down from the ring's centre at y = 240: half the ring 40, the figure gap 10 and
        // half the title 12 give 302. The title then ends at 314, and 4 + 20 + 12 for gap, hint
        // and gap put the button's top at 350.
        if (where == QLatin1String("button"))
            QVERIFY(state.buttonRect().contains(at));
        else if (where == QLatin1String("title"))
            at = QPoint(200, 300 - 60 + 40 + 10 + 12);
        QTest::mouseClick(&state, Qt::MouseButton(button), {}, at);
        QCOMPARE(spy.count(), triggered);
    }

    void emptyStateAtTheTopGrowsWithItsWrappedHint()
    {
        EmptyState::Look look;
        look.placement = EmptyState::Placement::top;
        look.glyphSide = 72;
        look.figureGap = 6;
        // Word wrap makes the hint's height depend on the width: 24 characters at about 15 px need
        // some 360 px, one line at 800 but several at 120.
        look.hint = {.px = 15, .flags = Qt::AlignCenter | Qt::TextWordWrap};
        EmptyState state(look);
        state.setContent({.glyph = QStringLiteral("person_add_disabled"),
                          .hint = QStringLiteral("您未收到申请 您未收到申请 您未收到申请 您未收到申请")});
        QVERIFY(state.hasHeightForWidth());
        const int wide = state.heightForWidth(800);
        const int narrow = state.heightForWidth(120);
        // Glyph, gap and one line of text are the least height: 93 px.
        QVERIFY(wide >= 72 + 6 + 15);
        QVERIFY(narrow > wide);
    }

    void searchFieldClearMarkEmptiesAndFocusesTheField()
    {
        QWidget window;
        auto *field = new SearchField(QStringLiteral("搜索"), &window);
        field->resize(320, 36);
        window.resize(320, 36);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit *edit = field->lineEdit();
        QToolButton *clear = field->clearButton();
        QVERIFY(clear);
        // isVisible() holds only when the window is shown too, so these checks come after show().
        QVERIFY(!clear->isVisible());
        edit->setText(QStringLiteral("ab"));
        QVERIFY(clear->isVisible());
        // Made after setText(), so the one change it counts is the clearing.
        QSignalSpy changed(edit, &QLineEdit::textChanged);
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), QString());
        QVERIFY(!clear->isVisible());
        // Focus can arrive through later events, hence the retry; it needs the window active.
        QTRY_VERIFY(edit->hasFocus());
    }
};

QTEST_MAIN(TestListPlaceholders)
#include "test_list_placeholders.moc"
