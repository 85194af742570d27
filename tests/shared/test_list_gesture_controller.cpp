/*
 * Sends mouse events to a QListView with a ListGestureController on it and checks what each press,
 * drag and release turns into: a click, a swipe row, pull signals or a menu request. Each test
 * builds its own Fixture, whose factory notes the swiped index and lays a SlidableItem over that
 * row. The open row is asked for through static functions of SlidableItem, so it is shared by the
 * whole process, and the Fixture closes it when it ends.
 */
#include "shared/widgets/list_gesture_controller.h"
#include "shared/widgets/slidable_item.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr int kPull = 60;

void sendMove(QWidget *w, QPoint pos)
{
    // A move names no button of its own; the held left button goes in the buttons state, which is
    // what marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// A plain list in an area, the controller on it, and a swipe row per request.
struct Fixture {
    // Declared first, so destroyed last: the controller and the model are gone before the area
    // deletes the view it owns.
    QWidget area;
    QListView *view = new QListView(&area);
    QStringListModel model{QStringList{"a", "b", "c"}};
    ListGestureController gestures{view, kPull};
    QList<QModelIndex> swiped;

    Fixture()
    {
        auto *layout = new QVBoxLayout(&area);
        layout->addWidget(view);
        view->setModel(&model);
        area.resize(400, 400);
        gestures.watchPresses(&area);
        gestures.setSwipeRowFactory([this](const QModelIndex &index) {
            swiped << index;
            auto *row = new SlidableItem(new QWidget, {new QWidget}, SlidableItem::kDefaultActionWidth);
            // The view takes the row over and parents it to its viewport, whose coordinates
            // visualRect() uses.
            view->setIndexWidget(index, row);
            row->setGeometry(view->visualRect(index));
            return row;
        });
        area.show();
    }
    // Runs before the members are destroyed, so the open row still exists while it is closed.
    ~Fixture() { SlidableItem::closeAll(); }

    [[nodiscard]] QPoint rowCentre(int row) const { return view->visualRect(model.index(row)).center(); }

    void drag(int row, QPoint by)
    {
        QWidget *viewport = view->viewport();
        // Starting 100 px right of the centre leaves room for a 120 px swipe to the left.
        const QPoint start = rowCentre(row) + QPoint(100, 0);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Multiplying before dividing lands the last step exactly on by: for -3, dividing first
        // would round -0.6 to -1 and end at -5.
        for (int i = 1; i <= 5; ++i)
            sendMove(viewport, start + by * i / 5);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + by);
    }
};

} // namespace

class TestListGestureController final : public QObject {
    Q_OBJECT

private slots:
    void gestures_data()
    {
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<bool>("tap");
        QTest::addColumn<bool>("swipe");
        QTest::addColumn<bool>("refresh");
        QTest::newRow("tap") << QPoint(0, 0) << true << false << false;
        QTest::newRow("within the slop is still a tap") << QPoint(-3, 0) << true << false << false;
        QTest::newRow("leftward swipe") << QPoint(-120, 0) << false << true << false;
        QTest::newRow("rightward drag") << QPoint(80, 0) << false << false << false;
        QTest::newRow("pull past the threshold") << QPoint(0, 70) << false << false << true;
        QTest::newRow("short pull") << QPoint(0, 20) << false << false << false;
    }
    void gestures()
    {
        QFETCH(QPoint, by);
        QFETCH(bool, tap);
        QFETCH(bool, swipe);
        QFETCH(bool, refresh);
        Fixture f;
        QSignalSpy clicked(f.view, &QAbstractItemView::clicked);
        QSignalSpy pulled(&f.gestures, &ListGestureController::pullReleased);
        QSignalSpy pull(&f.gestures, &ListGestureController::pullChanged);
        f.drag(1, by);
        QCOMPARE(clicked.size(), tap ? 1 : 0);
        QCOMPARE(f.swiped.size(), swipe ? 1 : 0);
        QCOMPARE(pulled.size(), refresh ? 1 : 0);
        if (swipe) {
            QCOMPARE(f.swiped.first().row(), 1);
            QVERIFY(SlidableItem::openRow());
            QCOMPARE(SlidableItem::openRow()->offset(), -SlidableItem::kDefaultActionWidth);
        }
        if (refresh) {
            // The 70 px drag moves in steps of 14, so its last step is 10 px past the threshold,
            // and the largest value reported must still be 60.
            int furthest = 0;
            for (const QList<QVariant> &args : std::as_const(pull))
                furthest = qMax(furthest, args.first().toInt());
            QCOMPARE(furthest, kPull); // capped at the threshold
        }
        if (!pull.isEmpty())
            QCOMPARE(pull.last().first().toInt(), 0); // the header folds away at the end
    }

    // While a refresh runs a pull neither shows nor refreshes again.
    void noPullWhileRefreshing()
    {
        Fixture f;
        f.gestures.setRefreshing(true);
        QSignalSpy pulled(&f.gestures, &ListGestureController::pullReleased);
        QSignalSpy pull(&f.gestures, &ListGestureController::pullChanged);
        // 90 px would be well past the threshold, so the silence comes from the refresh and not
        // from a short drag.
        f.drag(1, QPoint(0, 90));
        QCOMPARE(pulled.size(), 0);
        QCOMPARE(pull.size(), 0);
    }

    // Presses close the open row inside the watched area only, on widgets
    // that came after the controller too; the list's own tap only closes.
    void pressesCloseTheOpenRow()
    {
        Fixture f;
        auto *later = new QWidget(&f.area);
        later->setGeometry(0, 350, 400, 50);
        later->show();
        QWidget outside;
        outside.resize(100, 100);
        outside.show();
        QSignalSpy clicked(f.view, &QAbstractItemView::clicked);

        f.drag(0, QPoint(-120, 0));
        QVERIFY(SlidableItem::openRow());
        QTest::mouseClick(&outside, Qt::LeftButton);
        QVERIFY(SlidableItem::openRow());
        QTest::mouseClick(later, Qt::LeftButton);
        QVERIFY(!SlidableItem::openRow());

        f.drag(0, QPoint(-120, 0));
        QVERIFY(SlidableItem::openRow());
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.rowCentre(2));
        QVERIFY(!SlidableItem::openRow());
        // The spy has listened since before both swipes, so neither they nor the closing tap may
        // count as a click.
        QCOMPARE(clicked.size(), 0);
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.rowCentre(2));
        QCOMPARE(clicked.size(), 1);
    }

    void rightPressAsksForTheMenu()
    {
        Fixture f;
        QSignalSpy menu(&f.gestures, &ListGestureController::contextMenuRequested);
        f.drag(0, QPoint(-120, 0));
        QVERIFY(SlidableItem::openRow());
        // A press without a release: closing the row and asking for the menu both happen on the
        // press, and the index is the pressed row 2, not the open row 0.
        QTest::mousePress(f.view->viewport(), Qt::RightButton, {}, f.rowCentre(2));
        QVERIFY(!SlidableItem::openRow());
        QCOMPARE(menu.size(), 1);
        QCOMPARE(menu.first().first().toModelIndex().row(), 2);
    }
};

QTEST_MAIN(TestListGestureController)
#include "test_list_gesture_controller.moc"
