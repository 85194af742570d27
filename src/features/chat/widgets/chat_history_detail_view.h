#pragma once

#include "core/common/height_index.h"
#include "features/chat/models/chat_history_detail_model.h"
#include "features/chat/widgets/chat_history_detail_delegate.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <memory>
#include <vector>

class ClockTimer;

// The scrolling list of a merged chat record, painted row by row through its delegate. Only
// rows that come into view are read and measured; the others stand in with an estimate, and
// the row at the top edge keeps its place while heights become exact, so a record of
// thousands of items costs what its screenful costs.
class ChatHistoryDetailView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kEstimatedHeight = 80;

    ChatHistoryDetailView(ChatHistoryDetailModel *model, ChatHistoryDetailDelegate *delegate,
                          QWidget *parent = nullptr);
    ~ChatHistoryDetailView() override;

    [[nodiscard]] ChatHistoryDetailModel *model() const { return _model; }
    [[nodiscard]] ChatHistoryDetailDelegate *delegate() const { return _delegate; }

    // In viewport coordinates.
    [[nodiscard]] QRect entryRect(int row) const;
    [[nodiscard]] QRect contentRect(int row) const;
    // The row under a viewport point, -1 for none.
    [[nodiscard]] int rowAt(const QPoint &point) const;
    [[nodiscard]] qint64 contentHeight() const;
    [[nodiscard]] qint64 top() const { return _top; }
    [[nodiscard]] int measuredCount() const { return _measuredCount; }
    [[nodiscard]] bool isAtEnd() const;
    void scrollToEnd();
    // Brings the row's entry into view (tests and keyboard use).
    void scrollToRow(int row);
    // Lays out what is in view now instead of at the next paint.
    void layoutNow() { _layout(); }

signals:
    // A press and release on a row's content.
    void contentTapped(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void _reset();
    void _layout();
    void _syncScrollBar();
    [[nodiscard]] qint64 _maxTop() const;
    [[nodiscard]] int _firstInView() const;
    void _syncTicker();

    QPointer<ChatHistoryDetailModel> _model;
    QPointer<ChatHistoryDetailDelegate> _delegate;
    HeightIndex _heights;
    std::vector<char> _measured;
    int _measuredCount = 0;
    int _width = -1;
    qint64 _top = 0; // content y at the viewport's top edge
    bool _syncing = false;
    bool _stickToEnd = false;
    int _pressedRow = -1;
    std::unique_ptr<ClockTimer> _spinner;
};
