#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <functional>

// Chat and event frames that arrive while a sync runs, held back and then
// applied one after another in arrival order once the sync is over.
class RealtimeFrameBuffer final {
public:
    using Apply = std::function<QCoro::Task<>(QJsonObject frame)>;

    void append(const QJsonObject &frame);
    void clear();
    [[nodiscard]] bool isEmpty() const { return _frames.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return _frames.size(); }

    // Takes what is buffered now and applies it in order, awaiting each frame.
    // A frame that fails is logged and the replay goes on with the next one;
    // frames buffered meanwhile wait for the next flush.
    QCoro::Task<> flush(Apply apply);

private:
    QList<QJsonObject> _frames;
};
