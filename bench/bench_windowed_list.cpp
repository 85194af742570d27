// The chat list view over a short and a long history: scrolling a screen and
// an older page of 200 rows arriving above. The goal is that the long history
// costs about what the short one does: neither grows with the rows off screen.
#include "shared/widgets/plain_text_row_kind.h"
#include "shared/widgets/windowed_list_view.h"

#include <QAbstractListModel>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class RowsModel final : public QAbstractListModel {
public:
    explicit RowsModel(int rows)
    {
        for (int i = 0; i < rows; ++i)
            _keys.push_back(_next++);
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_keys.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int n = _keys[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("message %1 with a few words that wrap at times %2").arg(n).arg(QString(n % 7 * 9, u'x'));
        case ListRowRole::Key:
            return QString::number(n);
        case ListRowRole::Revision:
            return 1;
        default:
            return {};
        }
    }
    void prepend(int count)
    {
        beginInsertRows({}, 0, count - 1);
        _keys.insert(_keys.begin(), size_t(count), 0);
        for (int i = 0; i < count; ++i)
            _keys[size_t(i)] = _next++;
        endInsertRows();
    }
    void dropFirst(int count)
    {
        beginRemoveRows({}, 0, count - 1);
        _keys.erase(_keys.begin(), _keys.begin() + count);
        endRemoveRows();
    }

private:
    std::vector<int> _keys;
    int _next = 0;
};

struct Fixture {
    explicit Fixture(int rows)
        : model(rows)
    {
        view.setRowKind(0, std::make_unique<PlainTextRowKind>());
        view.setModel(&model);
        view.resize(400, 700);
        view.show();
    }
    RowsModel model;
    WindowedListView view;
};

// Argument: rows in the history. A screen up and back down, from the middle.
void BM_WindowedListScroll(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    QScrollBar *bar = f.view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    for (auto _ : state) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    state.counters["widgets"] = f.view.createdWidgetCount();
}
BENCHMARK(BM_WindowedListScroll)->Arg(1000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Argument: rows in the history. An older page arrives above the screen and goes again.
void BM_WindowedListOlderPage(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    QScrollBar *bar = f.view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    for (auto _ : state) {
        f.model.prepend(200);
        f.model.dropFirst(200);
    }
    state.counters["measures"] = f.view.measureCalls();
}
BENCHMARK(BM_WindowedListOlderPage)->Arg(1000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
