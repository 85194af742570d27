#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

// The result a shown page closes with, awaitable once; completes with nothing
// when the page goes without a result.
class NavigationResult final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NavigationResult() override { complete({}); }

    void complete(const QVariant &value)
    {
        if (_done)
            return;
        _done = true;
        _value = value;
        emit done(value);
    }
    [[nodiscard]] bool isDone() const { return _done; }

    // The result holder may go with its page; the awaiting side keeps no reference then.
    [[nodiscard]] static QCoro::Task<QVariant> wait(QPointer<NavigationResult> result)
    {
        if (!result)
            co_return QVariant();
        if (result->_done)
            co_return result->_value;
        const QVariant value = co_await qCoro(result.data(), &NavigationResult::done);
        co_return value;
    }

signals:
    void done(const QVariant &value);

private:
    bool _done = false;
    QVariant _value;
};
