/*
 * Tests a list view that keeps widgets only for rows near the screen, over a model of 10000 rows
 * with differing heights. The model gives each row a key and a revision, and its editing methods
 * send the standard Qt change signals that the view must follow. The tests scroll or edit, then
 * compare row positions, pixels and the view's counters of live widgets, created widgets and
 * height measurements. init() builds the model, its checker and the view anew for each test, and
 * the view opens at the last row.
 */
#include "shared/widgets/plain_text_row_kind.h"
#include "shared/widgets/windowed_list_view.h"

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

struct PlainRow {
    QString key;
    // Rises when the text changes. The view takes an unchanged revision to mean that the height it
    // measured still holds.
    qint64 revision = 0;
    QString text;
};

// Rows of one to four lines, so heights differ.
QString textFor(int n)
{
    QString text = QStringLiteral("message %1").arg(n);
    // Adds n % 4 lines to the first: row 7 gets three more and so has four, row 8 has just one.
    for (int i = 0; i < n % 4; ++i)
        text += QStringLiteral("\nline %1 of message %2").arg(i).arg(n);
    return text;
}

// Wraps each edit of the vector in the matching begin and end calls, so the view learns of the
// change before and after it happens.
class PlainRowsModel final : public QAbstractListModel {
public:
    explicit PlainRowsModel(int rows)
    {
        for (int i = 0; i < rows; ++i)
            _rows.push_back(make());
    }

    // A flat list: a valid parent is itself a row and has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        const PlainRow &row = _rows[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return row.text;
        case ListRowRole::Key:
            return row.key;
        case ListRowRole::Revision:
            return row.revision;
        // One kind for all rows, the number under which init() registers its row kind.
        case ListRowRole::Kind:
            return 0;
        default:
            return {};
        }
    }

    void insertAt(int at, int count)
    {
        // Qt counts the last row as part of the range, hence the minus one: three rows at 10 are
        // announced as 10 to 12. So count must be at least 1.
        beginInsertRows({}, at, at + count - 1);
        std::vector<PlainRow> rows;
        // New rows take the next unused keys wherever they land, so keys are unique but not in row
        // order.
        for (int i = 0; i < count; ++i)
            rows.push_back(make());
        _rows.insert(_rows.begin() + at, rows.begin(), rows.end());
        endInsertRows();
    }
    void removeAt(int at, int count)
    {
        beginRemoveRows({}, at, at + count - 1);
        _rows.erase(_rows.begin() + at, _rows.begin() + at + count);
        endRemoveRows();
    }
    // Moves one row to sit before destination (counted before the move).
    void moveRowTo(int from, int destination)
    {
        // Destination must be neither from nor from + 1: Qt refuses such a move because the row
        // would stay where it is.
        beginMoveRows({}, from, from, {}, destination);
        PlainRow row = _rows[size_t(from)];
        _rows.erase(_rows.begin() + from);
        // Erasing the row shifts later ones up by one. Moving row 2 to before row 5 therefore
        // inserts at 4, while moving row 5 to before row 0 inserts at 0.
        _rows.insert(_rows.begin() + (destination > from ? destination - 1 : destination), row);
        endMoveRows();
    }
    // Without bumpRevision the change signal goes out under the old revision, which lets a test
    // check that the view does not measure again.
    void setText(int at, const QString &text, bool bumpRevision = true)
    {
        _rows[size_t(at)].text = text;
        if (bumpRevision)
            ++_rows[size_t(at)].revision;
        emit dataChanged(index(at), index(at));
    }
    // The key counter is not rewound, so rows after a reset share no key with those before it.
    void resetTo(int rows)
    {
        beginResetModel();
        _rows.clear();
        for (int i = 0; i < rows; ++i)
            _rows.push_back(make());
        endResetModel();
    }
    // Announces a layout change that moves nothing, to make the view lay itself out again.
    void relayout()
    {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    [[nodiscard]] QString keyAt(int row) const { return _rows[size_t(row)].key; }

private:
    PlainRow make()
    {
        const int n = _next++;
        return PlainRow{QStringLiteral("k%1").arg(n), 1, textFor(n)};
    }

    std::vector<PlainRow> _rows;
    // Only ever grows, so a removed row's key is not given out again.
    int _next = 0;
};

} // namespace

class TestWindowedListView final : public QObject {
    Q_OBJECT

    std::unique_ptr<PlainRowsModel> _model;
    // Checks the model's signals and answers as they occur and fails the running test on a breach,
    // so a mistake in the model is not taken for one in the view.
    std::unique_ptr<QAbstractItemModelTester> _tester;
    std::unique_ptr<WindowedListView> _view;

    [[nodiscard]] int screen() const { return _view->viewport()->height(); }
    // The smallest row: one line and the padding.
    [[nodiscard]] int smallestRow() const
    {
        return PlainTextRowKind::textHeight(QString(), _view->font(), 100) + 2 * PlainTextRowKind::kPadding;
    }
    // Rows overlapping the screen and one screen on each side, each at least smallestRow() tall.
    [[nodiscard]] int widgetBound() const { return 3 * screen() / smallestRow() + 3; }
    void scrollToFraction(double fraction)
    {
        QScrollBar *bar = _view->verticalScrollBar();
        bar->setValue(int(bar->maximum() * fraction));
    }
    [[nodiscard]] QImage shot() const { return _view->viewport()->grab().toImage(); }
    // Every row that shows on screen has its widget, at the row's place.
    void verifyScreenCovered() const
    {
        // Needs a list with rows, since firstVisibleRow() is -1 on an empty one. A failed check
        // leaves only this helper: the test is marked as failed, but its caller runs on.
        const int first = _view->firstVisibleRow();
        for (int row = first; row < _model->rowCount() && _view->visualRect(row).top() < screen(); ++row) {
            QWidget *widget = _view->rowWidget(row);
            QVERIFY2(widget, qPrintable(QStringLiteral("row %1 has no widget").arg(row)));
            QCOMPARE(widget->geometry(), _view->visualRect(row));
            // The cast holds because PlainTextRowKind is the only kind registered. Comparing the
            // text catches a reused widget that still shows its former row.
            QCOMPARE(static_cast<PlainTextRowWidget *>(widget)->text(), _model->data(_model->index(row), Qt::DisplayRole).toString());
        }
    }

private slots:
    void init()
    {
        // Far more rows than widgetBound() allows, so measuring or building them all would be
        // noticed.
        _model = std::make_unique<PlainRowsModel>(10000);
        _tester = std::make_unique<QAbstractItemModelTester>(_model.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        _view = std::make_unique<WindowedListView>();
        // Registered before the model is set, so the view knows the kind when it first lays out
        // rows.
        _view->setRowKind(0, std::make_unique<PlainTextRowKind>(_view->font()));
        _view->setModel(_model.get());
        _view->resize(360, 600);
        _view->show();
        // Waits for the window to be shown, so the tests start from a view with its real size.
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }
    void cleanup()
    {
        // The view and the checker both point at the model, so the model goes last.
        _view.reset();
        _tester.reset();
        _model.reset();
    }

    void shortListAlignment_data()
    {
        QTest::addColumn<bool>("alignTop");
        QTest::newRow("next to the newest") << false;
        QTest::newRow("from the top") << true;
    }
    void shortListAlignment()
    {
        QFETCH(bool, alignTop);
        _model->resetTo(3);
        _view->setAlignTop(alignTop);
        const int last = _model->rowCount() - 1;
        if (alignTop)
            QCOMPARE(_view->visualRect(0).top(), 0);
        else
            QCOMPARE(_view->visualRect(last).bottom(), screen() - 1);
        // Rows arriving keep growing the list from where it starts.
        _model->insertAt(3, 1);
        if (alignTop)
            QCOMPARE(_view->visualRect(0).top(), 0);
        else
            QCOMPARE(_view->visualRect(last + 1).bottom(), screen() - 1);
        // A list shorter than the screen has nowhere to scroll and counts as being at the bottom
        // under either alignment.
        QVERIFY(_view->isAtBottom());
    }

    void centringARow()
    {
        const int row = 5000;
        // The first jump measures the rows around it; aimed again, it lands centred.
        _view->setDistanceFromBottom(_view->distanceCentring(row));
        _view->setDistanceFromBottom(_view->distanceCentring(row));
        const QRect rect = _view->visualRect(row);
        // One pixel of slack, as the middle of a row and of the screen are both rounded to whole
        // pixels.
        QVERIFY2(qAbs(rect.center().y() - screen() / 2) <= 1, qPrintable(QString::number(rect.center().y())));
        // Near either end the position stays inside the content.
        QCOMPARE(_view->distanceCentring(_model->rowCount() - 1), qint64(0));
        // Row 0 has nothing above it and cannot reach the middle, so the list stops at its very
        // top.
        _view->setDistanceFromBottom(_view->distanceCentring(0));
        QCOMPARE(_view->distanceFromTop(), qint64(0));
        // A distance below zero is clamped to zero, the bottom.
        _view->setDistanceFromBottom(-50);
        QVERIFY(_view->isAtBottom());
    }

    // Setting a model shows its last row flush with the lower edge, without any scrolling by the
    // caller.
    void opensAtTheNewestRow()
    {
        QVERIFY(_view->isAtBottom());
        const int last = _model->rowCount() - 1;
        QCOMPARE(_view->visualRect(last).bottom(), screen() - 1);
        verifyScreenCovered();
        // Only rows near the screen were measured, not the whole history.
        QVERIFY(_view->measureCalls() <= widgetBound());
    }

    void widgetsBoundedByTheScreen_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::newRow("middle") << 0.5;
        QTest::newRow("top") << 0.0;
        QTest::newRow("near the bottom") << 0.98;
    }
    void widgetsBoundedByTheScreen()
    {
        QFETCH(double, fraction);
        // Checked before the jump as well, so that a later failure can be put down to the
        // scrolling.
        QVERIFY(_view->liveWidgetCount() <= widgetBound());
        scrollToFraction(fraction);
        QVERIFY2(_view->liveWidgetCount() <= widgetBound(),
                 qPrintable(QStringLiteral("%1 live, bound %2").arg(_view->liveWidgetCount()).arg(widgetBound())));
        // Widgets that left the band were reused, not piled up.
        QVERIFY(_view->createdWidgetCount() <= widgetBound());
        verifyScreenCovered();
        if (fraction == 0.0) {
            QCOMPARE(_view->firstVisibleRow(), 0);
            QCOMPARE(_view->visualRect(0).top(), 0);
        }
        // A line at a time through a few screens.
        for (int i = 0; i < 40; ++i)
            _view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // Forty small steps make rows enter and leave the band one by one, where a jump swaps them
        // all at once.
        QVERIFY(_view->liveWidgetCount() <= widgetBound());
        QVERIFY(_view->createdWidgetCount() <= widgetBound());
        verifyScreenCovered();
    }

    // The shift is negative when rows above go away. Moving a row from just above the screen to
    // the top of the list keeps it above, so the first visible row keeps its index.
    void changesOffScreenKeepTheScreen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("shiftOfFirstRow"); // how the first visible row's index moves
        QTest::newRow("older page of 200 above") << "insert above" << 200;
        QTest::newRow("rows appended below") << "append" << 0;
        QTest::newRow("rows removed above") << "remove above" << -50;
        QTest::newRow("rows removed below") << "remove below" << 0;
        QTest::newRow("row above moved further up") << "move above" << 0;
        QTest::newRow("row just above grows") << "grow above" << 0;
        QTest::newRow("row just below grows") << "grow below" << 0;
    }
    void changesOffScreenKeepTheScreen()
    {
        QFETCH(QString, change);
        QFETCH(int, shiftOfFirstRow);
        scrollToFraction(0.5);
        const int first = _view->firstVisibleRow();
        // The key is what identifies the row after the edit, as its index may have changed.
        const QString key = _model->keyAt(first);
        const QRect place = _view->rowWidget(first)->geometry();
        // Finds the last row that shows at least in part, so that the edits below the screen
        // really start outside it.
        int lastShown = first;
        while (_view->visualRect(lastShown + 1).top() < screen())
            ++lastShown;
        const QImage before = shot();

        // The growing rows sit two past an edge, near enough to have live widgets. Two joined
        // copies of textFor(3) make seven lines, more than the four of the tallest ordinary row.
        if (change == QLatin1String("insert above"))
            _model->insertAt(0, 200);
        else if (change == QLatin1String("append"))
            _model->insertAt(_model->rowCount(), 30);
        else if (change == QLatin1String("remove above"))
            _model->removeAt(0, 50);
        else if (change == QLatin1String("remove below"))
            _model->removeAt(lastShown + 5, 100);
        else if (change == QLatin1String("move above"))
            _model->moveRowTo(first - 2, 0);
        else if (change == QLatin1String("grow above"))
            _model->setText(first - 2, textFor(3) + textFor(3));
        else if (change == QLatin1String("grow below"))
            _model->setText(lastShown + 2, textFor(3) + textFor(3));

        const int now = first + shiftOfFirstRow;
        QCOMPARE(_view->firstVisibleRow(), now);
        QCOMPARE(_model->keyAt(now), key);
        QVERIFY(_view->rowWidget(now));
        QCOMPARE(_view->rowWidget(now)->geometry(), place);
        // Comparing pixels also catches changes inside a widget that its geometry would not show.
        QCOMPARE(shot(), before);
        QVERIFY(_view->liveWidgetCount() <= widgetBound());
        verifyScreenCovered();
    }

    // With the default setting a view at the bottom scrolls along with new rows, so the newest
    // ends flush with the lower edge.
    void appendedRowsFollowedAtTheBottom()
    {
        QVERIFY(_view->isAtBottom());
        _model->insertAt(_model->rowCount(), 3);
        QVERIFY(_view->isAtBottom());
        QCOMPARE(_view->visualRect(_model->rowCount() - 1).bottom(), screen() - 1);
        verifyScreenCovered();
    }

    // A feed paging in at its end: the screen stays on what was read, so the new rows wait below.
    void appendedRowsWaitBelowAFeed()
    {
        // With following off the same append leaves the last read row where it was, and the view
        // is no longer at the bottom.
        _view->setFollowsNewest(false);
        QVERIFY(_view->isAtBottom());
        const int last = _model->rowCount() - 1;
        const QRect before = _view->visualRect(last);
        _model->insertAt(_model->rowCount(), 3);
        QCOMPARE(_view->visualRect(last), before);
        QVERIFY(!_view->isAtBottom());
        verifyScreenCovered();
    }

    // Uses the count of measurements to show when a height is taken anew; each new baseline is
    // read after a step that may measure.
    void heightsComeFromTheCache()
    {
        const int first = _view->measureCalls();
        QVERIFY(first > 0);
        // A second layout at the same width, and a trip away and back, measure nothing new.
        _model->relayout();
        QCOMPARE(_view->measureCalls(), first);
        scrollToFraction(0.0);
        // The rows at the top were not measured before, so this trip may add to the count. The way
        // back must not.
        const int afterTop = _view->measureCalls();
        _view->scrollToBottom();
        QCOMPARE(_view->measureCalls(), afterTop);

        // Rows wrap differently at another width: the band is measured again, once.
        _view->resize(260, 600);
        const int narrow = _view->measureCalls();
        QVERIFY(narrow > afterTop);
        _view->resize(360, 600);
        // Heights for the first width are still known after the narrower one, so returning to 360
        // costs nothing.
        QCOMPARE(_view->measureCalls(), narrow);
        verifyScreenCovered();

        // Same revision: no measure. New revision: that row alone.
        const int row = _model->rowCount() - 2;
        _model->setText(row, _model->data(_model->index(row), Qt::DisplayRole).toString(), false);
        QCOMPARE(_view->measureCalls(), narrow);
        const int oldHeight = _view->visualRect(row).height();
        _model->setText(row, textFor(3) + textFor(3));
        // One more measurement exactly: the neighbours only move, and their own heights still
        // hold.
        QCOMPARE(_view->measureCalls(), narrow + 1);
        QVERIFY(_view->visualRect(row).height() > oldHeight);
        QVERIFY(_view->isAtBottom());
        verifyScreenCovered();
    }

    void resetReturnsToTheBottom()
    {
        scrollToFraction(0.3);
        const int created = _view->createdWidgetCount();
        _model->resetTo(500);
        QVERIFY(_view->isAtBottom());
        QCOMPARE(_view->visualRect(499).bottom(), screen() - 1);
        // A reset may reuse the widgets already made. The larger of the two figures is allowed
        // because few may exist before it.
        QVERIFY(_view->createdWidgetCount() <= std::max(created, widgetBound()));
        verifyScreenCovered();
        _model->resetTo(0);
        QCOMPARE(_view->liveWidgetCount(), 0);
        // An empty list answers -1 for the first visible row, and the widgets that were live have
        // been given up.
        QCOMPARE(_view->firstVisibleRow(), -1);
    }

    void shortListSitsAtTheBottom()
    {
        _model->resetTo(2);
        QCOMPARE(_view->visualRect(1).bottom(), screen() - 1);
        // The free space lies above the rows, since the list is anchored at its lower edge by
        // default.
        QVERIFY(_view->visualRect(0).top() > 0);
        QCOMPARE(_view->liveWidgetCount(), 2);
        // Above the first row there is no row.
        QVERIFY(!_view->indexAt(QPoint(10, 5)).isValid());
    }

    void indexAtFindsTheRowUnderThePoint_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::newRow("bottom") << 1.0;
        QTest::newRow("middle") << 0.5;
    }
    void indexAtFindsTheRowUnderThePoint()
    {
        QFETCH(double, fraction);
        scrollToFraction(fraction);
        // The first pixel, a point inside and the last pixel, so both edges of the screen are
        // covered.
        for (int y : {0, screen() / 3, screen() - 1}) {
            const QModelIndex index = _view->indexAt(QPoint(20, y));
            QVERIFY(index.isValid());
            QVERIFY(_view->visualRect(index.row()).contains(QPoint(20, y)));
        }
        // A point below the screen gives no row, even in the middle of the list where more rows
        // follow.
        QVERIFY(!_view->indexAt(QPoint(20, screen() + 5)).isValid());
    }
};

// As the test class with Q_OBJECT is defined here, its .moc file has to be compiled in with this
// source.
QTEST_MAIN(TestWindowedListView)
#include "test_windowed_list_view.moc"
