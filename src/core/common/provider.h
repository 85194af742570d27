#pragma once

#include <QMetaMethod>
#include <QObject>

#include <functional>
#include <utility>

// Base of every state holder: one change signal, so views connect uniformly.
class ProviderBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

// A state holder of one value. Silent on equal values.
template<typename T>
class StateProvider : public ProviderBase {
public:
    explicit StateProvider(T initial = T{}, QObject *parent = nullptr)
        : ProviderBase(parent)
        , _value(std::move(initial))
    {
    }

    [[nodiscard]] const T &value() const { return _value; }

    void setValue(T next)
    {
        if (_value == next)
            return;
        _value = std::move(next);
        emit changed();
    }

    // Delivers the current value now and every change after it, while context lives.
    template<typename Fn>
    QMetaObject::Connection observe(QObject *context, Fn fn)
    {
        fn(_value);
        return QObject::connect(this, &ProviderBase::changed, context, [this, fn]() { fn(_value); });
    }

private:
    T _value;
};

// A state holder that tells its owner whenever an observer lets go (its context
// died or it disconnected), so the owner can drop what feeds it once nobody is
// left. The one letting go still counts while the owner is told: check later.
template<typename T>
class ObservedStateProvider final : public StateProvider<T> {
public:
    using StateProvider<T>::StateProvider;

    void setOnRelease(std::function<void()> fn) { _onRelease = std::move(fn); }
    [[nodiscard]] int observers() const { return this->receivers(SIGNAL(changed())); }

protected:
    void disconnectNotify(const QMetaMethod &signal) override
    {
        if (_onRelease && signal == QMetaMethod::fromSignal(&ProviderBase::changed))
            _onRelease();
    }

private:
    std::function<void()> _onRelease;
};
