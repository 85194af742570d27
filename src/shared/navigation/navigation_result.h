#pragma once

#include "core/common/signal_wait.h"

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
        co_return (co_await waitForSignal(result.data(), &NavigationResult::done)).value_or(QVariant());
    }

signals:
    void done(const QVariant &value);

private:
    bool _done = false;
    QVariant _value;
};
