/*
 * Drives a real message list page with synthetic mouse input and checks how a row swipes open,
 * what its actions do and what closes it. Each page case stores sessions through the host, waits
 * until the model lists them, then drags on the list's viewport so that the page lays a
 * SlidableItem widget over the painted row. The open state is read from the page's swipeRow(), the
 * static SlidableItem::openRow() and the list's index widget. Closing shows in openRow() at once,
 * while the widget may go later, so its removal is polled.
 */
#include "core/theme/app_themes.h"
#include "features/message/pages/message_list_page.h"
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/session_list_item_delegate.h"
#include "features/message/widgets/session_swipe_action.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_push.h"
#include "shared/widgets/slidable_item.h"
#include "shared/widgets/vip_name_text.h"
#include "message_list_support.h"
#include "support/session_fixture.h"
#include "support/manual_clock.h"
#include "support/pictures.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

using listtest::kMe;

// The left button is passed as held but not as the button that changed, which is what makes this a
// drag move and not a hover. sendEvent delivers before it returns, so the caller sees the effect
// of each step at once.
void sendMove(QWidget *w, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// The labels keep the order of findChildren, the same order the cases index into: 0 pins, 1 mutes,
// 2 deletes.
QStringList labelsOf(SlidableItem *row)
{
    QStringList out;
    for (SessionSwipeAction *a : row->findChildren<SessionSwipeAction *>())
        out << a->label();
    return out;
}

} // namespace

// Qt Test runs init and cleanup around every data row, so each row gets a new host. The _data
// functions run before init and so must not touch h.
class TestMessageListSwipe final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    ProviderContainer &signedIn() { return h->signIn(); }
    // Also used in the middle of a case: storing a session whose id is already there changes that
    // row, and a new id adds one.
    void store(const QList<SessionEntity> &rows) { listtest::store(*h, rows); }

    // A page listing the rows, in this order, narrow so a tap would push a route.
    std::unique_ptr<MessageListPage> showPage(const QList<SessionEntity> &rows)
    {
        // The rows go in before the page is built. Callers pass them with falling times, since the
        // list shows the newest first and the cases address rows by index.
        store(rows);
        auto page = std::make_unique<MessageListPage>(signedIn(), nullptr);
        page->resize(400, 700);
        page->show();
        const bool listed = QTest::qWaitFor([&]() { return page->model()->rowCount() == rows.size(); });
        // QVERIFY contains a bare return and can't be used in a function that returns a value. A
        // timeout therefore only warns, and the caller's own checks fail on the short list.
        if (!listed)
            qWarning("the rows never showed");
        return page;
    }

    // The rectangle is in viewport coordinates and holds only until the list scrolls or reorders,
    // so it is asked for again at each use.
    static QRect rowRect(MessageListPage &page, int row)
    {
        return page.listView()->visualRect(page.model()->index(row));
    }

    // A drag on the painted list, starting right of the row's centre.
    static void drag(MessageListPage &page, int row, QPoint by)
    {
        QWidget *viewport = page.listView()->viewport();
        // In a row as wide as the 400 px page this is about x = 300, which leaves room for the
        // rightward drag of 80 as well as for the leftward ones.
        const QPoint start = rowRect(page, row).center() + QPoint(100, 0);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        const int steps = 5;
        // The product is taken before the division, so i / steps never truncates to 0. A drag of
        // -120 passes -24, -48, -72 and -96, and reaches the full -120 before the release.
        for (int i = 1; i <= steps; ++i)
            sendMove(viewport, start + by * i / steps);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + by);
    }

    // Returns null when the drag did not leave the row open, so callers check the result first.
    // The pointer is borrowed: the page drops the widget after closing, and a case that looks at
    // it later must hold a QPointer.
    static SlidableItem *openSwipe(MessageListPage &page, int row)
    {
        drag(page, row, QPoint(-120, 0));
        return page.swipeRow() && page.swipeRow()->isOpen() ? page.swipeRow() : nullptr;
    }

private slots:
    void init()
    {
        h = listtest::host();
        // From here h->pushes lists the routes, which is how the cases tell a tap that opened a
        // conversation from a gesture that didn't.
        h->recordPushes();
        // Both PUT paths answer 200 before any page exists. The mute case later reads its recorded
        // request back from this service.
        h->session.rest.service.on("PUT", QStringLiteral("/session/top"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(200); });
        h->session.rest.service.on("PUT", QStringLiteral("/session/dnd"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(200); });
    }
    void cleanup()
    {
        // The open row is static state that outlives a page, so it is cleared here for the next
        // case. cleanup also runs after a failed check.
        SlidableItem::closeAll();
        h.reset();
        // The dark screenshot changes the theme of the whole application, which would otherwise
        // carry over into the following cases.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    void gesture_data()
    {
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<bool>("open");
        // The first and third rows sit on either side of the limit: 80 px left opens, 50 px left
        // doesn't. The second moves 10 px down as well, yet stays mostly horizontal.
        QTest::newRow("past 65 opens") << QPoint(-80, 0) << true;
        QTest::newRow("beyond the area stops at it") << QPoint(-300, 10) << true;
        QTest::newRow("short drag snaps back") << QPoint(-50, 0) << false;
        QTest::newRow("rightward") << QPoint(80, 0) << false;
        QTest::newRow("mostly vertical stays a pull") << QPoint(-20, 50) << false;
    }
    void gesture()
    {
        QFETCH(QPoint, by);
        QFETCH(bool, open);
        auto page = showPage({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100})});
        drag(*page, 0, by);
        if (open) {
            QVERIFY(page->swipeRow());
            // Drags of 80 and 300 px must come to rest at the same offset, the width of the action
            // area, whatever distance the pointer covered.
            QCOMPARE(page->swipeRow()->offset(), -SlidableItem::kDefaultActionWidth);
            QCOMPARE(SlidableItem::openRow(), page->swipeRow());
            QCOMPARE(page->listView()->indexWidget(page->model()->index(0)), page->swipeRow());
        } else {
            // The widget made during the drag may outlast the release for a moment, so this waits
            // before the checks below that expect nothing left.
            QTRY_VERIFY(!page->swipeRow());
            QVERIFY(!page->listView()->indexWidget(page->model()->index(0)));
            QVERIFY(!SlidableItem::openRow());
        }
        QVERIFY(h->pushes.isEmpty()); // a drag never opens the conversation
        QCOMPARE(selectedSessionIdProvider(*h->session.container).value(), OptionalText());
    }

    void labelsFollowState_data()
    {
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("dnd");
        QTest::addColumn<QStringList>("labels");
        // A label names what the tap will do, not the present state, so a pinned session offers to
        // unpin. Delete reads the same in both rows.
        QTest::newRow("plain") << false << false
                               << QStringList{QStringLiteral("置顶"), QStringLiteral("免打扰"), QStringLiteral("删除")};
        QTest::newRow("pinned and muted")
            << true << true
            << QStringList{QStringLiteral("取消置顶"), QStringLiteral("取消免打扰"), QStringLiteral("删除")};
    }
    void labelsFollowState()
    {
        QFETCH(bool, top);
        QFETCH(bool, dnd);
        QFETCH(QStringList, labels);
        SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100});
        s.isTop = top;
        s.isDnd = dnd;
        auto page = showPage({s});
        SlidableItem *row = openSwipe(*page, 0);
        QVERIFY(row);
        QCOMPARE(labelsOf(row), labels);
        const QList<SessionSwipeAction *> actions = row->findChildren<SessionSwipeAction *>();
        // The colours don't depend on the session's state; only the labels and the first two icons
        // change.
        QCOMPARE(actions.at(0)->color(), QColor(0x38, 0x77, 0xFF));
        QCOMPARE(actions.at(1)->color(), QColor(0xFF, 0x95, 0x00));
        QCOMPARE(actions.at(2)->color(), QColor(0xFF, 0x3B, 0x30));
        QCOMPARE(actions.at(0)->iconKind(), top ? SessionSwipeAction::Icon::pinOutlined : SessionSwipeAction::Icon::pin);
        QCOMPARE(actions.at(1)->iconKind(),
                 dnd ? SessionSwipeAction::Icon::bellRinging : SessionSwipeAction::Icon::bellOff);
        // The three share the area and sit inside the row.
        for (SessionSwipeAction *a : actions) {
            QCOMPARE(a->width(), 65);
            // An action may be nested deeper than a direct child, so its corner is mapped into the
            // row's coordinates before the comparison.
            QVERIFY(QRect(QPoint(0, 0), row->size()).contains(QRect(a->mapTo(row, QPoint(0, 0)), a->size())));
        }
    }

    void actionsRunOperations_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("pin") << 0;
        QTest::newRow("do not disturb") << 1;
        QTest::newRow("delete") << 2;
    }
    void actionsRunOperations()
    {
        QFETCH(int, action);
        // The second, older row is the target, so that pinning has to move it and a mistaken
        // action on row 0 would show.
        const QString id = QStringLiteral("p2p_5_12");
        auto page = showPage(
            {rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 200}), rows::session(kMe, id, {.time = 100})});
        SlidableItem *row = openSwipe(*page, 1);
        QVERIFY(row);
        // The point (30, 30) lies inside the 65 px wide action.
        QTest::mouseClick(row->findChildren<SessionSwipeAction *>().at(action), Qt::LeftButton, {}, QPoint(30, 30));
        switch (action) {
        case 0:
            // QTRY_VERIFY evaluates its expression again on each poll, so the database is read
            // anew until the operation has been written.
            QTRY_VERIFY(await(h->session.db.getSession(kMe, id))->isTop);
            // Pinning outranks time: this session, at 100, moves above the one at 200.
            QTRY_COMPARE(page->model()->rowAt(0).item.session.sessionId, id);
            break;
        case 1:
            QTRY_COMPARE(h->session.rest.service.requestsTo(QStringLiteral("/session/dnd")).size(), 1);
            QCOMPARE(h->session.rest.service.requestsTo(QStringLiteral("/session/dnd")).first().json().toObject()
                         .value(QStringLiteral("isDnd")), QJsonValue(true));
            // Muting doesn't reorder the list, so the session is still at row 1.
            QTRY_VERIFY(page->model()->rowAt(1).isDnd);
            break;
        default:
            QTRY_COMPARE(page->model()->rowCount(), 1);
            QCOMPARE(page->model()->rowAt(0).item.session.sessionId, QStringLiteral("p2p_5_11"));
            break;
        }
        // The tap closed the row and its widget went with it.
        QTRY_VERIFY(!page->swipeRow());
        QVERIFY(!SlidableItem::openRow());
        // Pinning has moved the row and deletion has shortened the list, so every remaining row is
        // checked, not just the old index.
        for (int i = 0; i < page->model()->rowCount(); ++i)
            QVERIFY(!page->listView()->indexWidget(page->model()->index(i)));
        QVERIFY(h->pushes.isEmpty());
    }

    void oneOpenRow()
    {
        auto page = showPage({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 200}),
                              rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 100})});
        // The QPointer turns null when the widget is destroyed; a raw pointer would dangle at the
        // check below.
        QPointer<SlidableItem> first = openSwipe(*page, 0);
        QVERIFY(first);
        drag(*page, 1, QPoint(-120, 0));
        QVERIFY(page->swipeRow());
        QCOMPARE(page->swipeRowIndex().row(), 1);
        QCOMPARE(SlidableItem::openRow(), page->swipeRow());
        QTRY_VERIFY(!first); // the first row's widget is gone, not just closed
        QVERIFY(!page->listView()->indexWidget(page->model()->index(0)));
    }

    void theOpenRowTakesNoTintFromAnotherRow()
    {
        auto page = showPage({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 300}),
                              rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 200}),
                              rows::session(kMe, QStringLiteral("p2p_5_13"), {.time = 100})});
        QVERIFY(openSwipe(*page, 0));
        QWidget *viewport = page->listView()->viewport();
        // The same spot of each row, inside the open row's shifted face, where only the background shows.
        const auto backgroundOf = [&](int row) {
            // Grabbing the viewport renders its child widgets too, so for the open row this pixel
            // comes from the swipe widget, not from the painted list.
            return viewport->grab().toImage().pixelColor(rowRect(*page, row).topLeft() + QPoint(150, 4));
        };
        // Row 2 is neither swiped nor hovered, which makes it the reference for an untinted
        // background.
        const QColor plain = backgroundOf(2);
        QTest::mouseMove(viewport, rowRect(*page, 1).center());
        // Row 1 must be seen to take the hover tint first. Without this wait, the next comparison
        // could pass merely because no hover had been drawn yet.
        QTRY_VERIFY(backgroundOf(1) != plain);
        QCOMPARE(backgroundOf(0), plain);
        QVERIFY(page->swipeRow()->isOpen());
    }

    // A primary tap while a row stands open only closes it.
    void tapWhileOpenOnlyCloses_data()
    {
        QTest::addColumn<bool>("onOpenRow");
        QTest::newRow("another row") << false;
        QTest::newRow("the open row") << true;
    }
    void tapWhileOpenOnlyCloses()
    {
        QFETCH(bool, onOpenRow);
        auto page = showPage({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 200}),
                              rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 100})});
        SlidableItem *row = openSwipe(*page, 0);
        QVERIFY(row);
        if (onOpenRow)
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 30));
        else
            QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rowRect(*page, 1).center());
        // Checked without waiting: the row has to be closed by the time the click returns. Only
        // the widget's removal may lag behind.
        QVERIFY(!SlidableItem::openRow());
        QTRY_VERIFY(!page->swipeRow());
        QVERIFY(h->pushes.isEmpty());
        QCOMPARE(selectedSessionIdProvider(*h->session.container).value(), OptionalText());
        // Closed, the next tap opens the row again.
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rowRect(*page, 1).center());
        QCOMPARE(h->pushes, QStringList{QStringLiteral("/chat?id=p2p_5_12")});
    }

    // The open row stays on its conversation while the list changes around it,
    // and goes only with its own row.
    void openRowFollowsItsConversation_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("row"); // where the open conversation ends up; -1: gone
        // The open conversation starts at row 1 with time 200. Lifting the third to 400 or adding
        // one at 500 puts a row above it, giving 2; removing the one at 300 gives 0.
        QTest::newRow("another moves above it") << "move" << 2;
        QTest::newRow("a new one above it") << "insert" << 2;
        QTest::newRow("one above it goes") << "remove" << 0;
        QTest::newRow("its own row goes") << "own" << -1;
    }
    void openRowFollowsItsConversation()
    {
        QFETCH(QString, change);
        QFETCH(int, row);
        const QString open = QStringLiteral("p2p_5_12");
        auto page = showPage({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 300}),
                              rows::session(kMe, open, {.time = 200}),
                              rows::session(kMe, QStringLiteral("p2p_5_13"), {.time = 100})});
        QPointer<SlidableItem> swipe = openSwipe(*page, 1);
        QVERIFY(swipe);
        // A model reset makes the view discard its index widgets, so the open row can survive only
        // if changes arrive as row moves, inserts and removals.
        QSignalSpy resets(page->model(), &QAbstractItemModel::modelReset);
        if (change == QLatin1String("move")) {
            SessionEntity lifted = *await(h->session.db.getSession(kMe, QStringLiteral("p2p_5_13")));
            lifted.lastMessage = QStringLiteral("新消息");
            // 400 exceeds the first row's 300, so the last session rises to the top.
            lifted.lastMessageTime = lifted.updateTime = 400;
            store({lifted});
            QTRY_COMPARE(page->model()->rowAt(0).item.session.sessionId, QStringLiteral("p2p_5_13"));
        } else if (change == QLatin1String("insert")) {
            store({rows::session(kMe, QStringLiteral("p2p_5_14"), {.time = 500})});
            QTRY_COMPARE(page->model()->rowCount(), 4);
        } else {
            // Either deletion leaves two of the three rows; only the id tells whether the open
            // conversation was the one that went.
            const QString gone = change == QLatin1String("own") ? open : QStringLiteral("p2p_5_11");
            await(h->session.db.deleteSession(kMe, gone));
            QTRY_COMPARE(page->model()->rowCount(), 2);
        }
        QCOMPARE(resets.size(), 0);
        if (row < 0) {
            QTRY_VERIFY(!swipe);
            QVERIFY(!page->swipeRow());
            QVERIFY(!SlidableItem::openRow());
            return;
        }
        QVERIFY(swipe);
        QCOMPARE(page->swipeRow(), swipe.data());
        QVERIFY(swipe->isOpen());
        QCOMPARE(SlidableItem::openRow(), swipe.data());
        QCOMPARE(page->swipeRowIndex().row(), row);
        QCOMPARE(page->model()->rowAt(row).item.session.sessionId, open);
        QCOMPARE(page->listView()->indexWidget(page->model()->index(row)), swipe.data());
        // The view lays out its index widgets after the model has changed, so the geometry is
        // polled until it matches the row.
        QTRY_COMPARE(swipe->geometry(), rowRect(*page, row));
        // Its actions still act on its own conversation.
        QTest::mouseClick(swipe->findChildren<SessionSwipeAction *>().at(0), Qt::LeftButton, {}, QPoint(30, 30));
        QTRY_VERIFY(await(h->session.db.getSession(kMe, open))->isTop);
    }

    void pressElsewhereCloses()
    {
        auto page = showPage({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 200})});
        QVERIFY(openSwipe(*page, 0));
        // The click lands on another widget than the list, so closing can't depend on mouse events
        // that reach the list's viewport.
        QTest::mouseClick(page->searchField(), Qt::LeftButton);
        QVERIFY(!SlidableItem::openRow());
        QTRY_VERIFY(!page->swipeRow());
    }

    // Right click closes the open row, then opens the menu of the row under the pointer.
    void rightClickClosesThenMenu_data()
    {
        QTest::addColumn<bool>("onOpenRow");
        QTest::addColumn<QString>("firstEntry");
        // The first menu entry tells which row the menu belongs to: row 0 is pinned and offers
        // unpinning, row 1 isn't and offers pinning.
        QTest::newRow("on the open row") << true << "取消置顶";
        QTest::newRow("on another row") << false << "置顶对话";
    }
    void rightClickClosesThenMenu()
    {
        QFETCH(bool, onOpenRow);
        QFETCH(QString, firstEntry);
        SessionEntity pinned = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 200});
        pinned.isTop = true;
        auto page = showPage({pinned, rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 100})});
        SlidableItem *row = openSwipe(*page, 0);
        QVERIFY(row);
        if (onOpenRow)
            QTest::mousePress(row, Qt::RightButton, {}, QPoint(40, 30));
        else
            QTest::mousePress(page->listView()->viewport(), Qt::RightButton, {}, rowRect(*page, 1).center());
        // The row is already closed when the press returns, while the menu is waited for. No
        // release is sent, so the press alone has to bring it up.
        QVERIFY(!SlidableItem::openRow());
        QTRY_VERIFY(page->openMenu());
        QCOMPARE(page->openMenu()->actions().first()->text(), firstEntry);
        page->openMenu()->close();
        QTRY_VERIFY(!page->swipeRow());
    }

    void scrollingCloses()
    {
        // The rows must overflow the 700 px page. With a list that fits, the scroll bar would
        // clamp 30 to 0 and nothing would scroll. Times of 1000 - i keep the rows in the order
        // built.
        QList<SessionEntity> rows;
        for (int i = 0; i < 20; ++i)
            rows << rows::session(kMe, QStringLiteral("p2p_5_%1").arg(100 + i), {.time = 1000 - i});
        auto page = showPage(rows);
        QVERIFY(openSwipe(*page, 0));
        page->listView()->verticalScrollBar()->setValue(30);
        QVERIFY(!SlidableItem::openRow());
        QTRY_VERIFY(!page->swipeRow());
    }

    void longPress_data()
    {
        QTest::addColumn<bool>("onTitle");
        QTest::newRow("title copies") << true;
        QTest::newRow("preview does not") << false;
    }
    void longPress()
    {
        QFETCH(bool, onTitle);
        SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100});
        s.name = QStringLiteral("长按的朋友");
        auto page = showPage({s});
        // A known text makes "nothing copied" checkable, whatever the clipboard held before.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        const QRect row = rowRect(*page, 0);
        const QRect title = SessionListItemDelegate::titleRect(row);
        // Both points share the same x, 10 px into the title; they differ in height, so only the
        // line under the pointer decides.
        const QPoint at = onTitle ? title.topLeft() + QPoint(10, title.height() / 2)
                                  : QPoint(title.left() + 10, row.top() + 46);
        QWidget *viewport = page->listView()->viewport();
        // The clock stands ready before the press, so the hold time is stepped by hand without
        // real waiting.
        ManualClock clock;
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        // One millisecond short of the limit nothing may be copied yet; the single step below then
        // reaches it exactly.
        clock.advance(std::chrono::milliseconds(VipNameText::kLongPressMs - 1));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        if (onTitle) {
            clock.advance(std::chrono::milliseconds(1));
            QCOMPARE(PageHost::toastText(), QStringLiteral("已复制"));
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("长按的朋友"));
        } else {
            // Together with the step above this holds for 2 * kLongPressMs - 1, well past the
            // limit, and the preview still copies nothing.
            clock.advance(std::chrono::milliseconds(VipNameText::kLongPressMs));
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        // The long press is not also a tap; a plain press and release is.
        QCOMPARE(h->pushes.isEmpty(), onTitle);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        // The theme is applied before the page is built, so the page is created under the colours
        // it is pictured in.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        SessionEntity top
            = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = QDateTime::currentMSecsSinceEpoch()});
        top.isTop = true;
        top.name = QStringLiteral("置顶的朋友");
        top.unreadCount = 3;
        SessionEntity muted
            = rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = QDateTime::currentMSecsSinceEpoch() - 3600000});
        muted.name = QStringLiteral("安静的朋友");
        muted.isDnd = true;
        auto page = showPage({top, muted, rows::session(kMe, QStringLiteral("p2p_5_13"), {.time = 1000})});
        QVERIFY(openSwipe(*page, 1));
        // The data tag goes into the name, as in message_list_swipe_dark, so the two themes don't
        // overwrite each other's picture.
        QVERIFY(testing::saveScreenshot(*page, QStringLiteral("message_list_swipe_") + QString::fromLatin1(QTest::currentDataTag())));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after
// it.
QTEST_MAIN(TestMessageListSwipe)
#include "test_message_list_swipe.moc"
