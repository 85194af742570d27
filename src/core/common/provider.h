#pragma once

#include <QObject>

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
