#pragma once

#include "core/common/clock.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// Awaiting one emission of a signal, with or without a time-out (on Clock).
//
// The waiting coroutine is resumed exactly once: by the first of the signal, the
// time-out and the sender's destruction. The resumption is posted to a helper
// owned by the awaiter, never made inside the emitter, so the woken coroutine may
// delete the sender; once the awaiter is gone, nothing it set up can resume
// anything (later emissions, a due timer and a posted resumption all die with it).
namespace signal_wait {

// Qt appends a class-private tag type to some signals (QTimer::timeout). It cannot be
// named from outside its class, so it is recognised by the type's spelled name.
template<typename T>
constexpr bool isPrivateSignalTag()
{
    constexpr std::string_view name = __PRETTY_FUNCTION__;
    constexpr std::string_view tag = "::QPrivateSignal]";
    return name.size() >= tag.size() && name.substr(name.size() - tag.size()) == tag;
}

template<typename Tuple, typename... Args>
struct Filtered;
template<typename... Kept>
struct Filtered<std::tuple<Kept...>> {
    using type = std::tuple<Kept...>;
};
template<typename... Kept, typename First, typename... Rest>
struct Filtered<std::tuple<Kept...>, First, Rest...> {
    using type = std::conditional_t<isPrivateSignalTag<First>(), typename Filtered<std::tuple<Kept...>, Rest...>::type,
                                    typename Filtered<std::tuple<Kept..., First>, Rest...>::type>;
};

template<typename Signal>
struct SignalArgs;
template<typename R, typename C, typename... A>
struct SignalArgs<R (C::*)(A...)> {
    using type = typename Filtered<std::tuple<>, std::remove_cvref_t<A>...>::type;
};
template<typename R, typename C, typename... A>
struct SignalArgs<R (C::*)(A...) const> : SignalArgs<R (C::*)(A...)> {
};

// No argument: an empty tuple; one: that value; more: a tuple of them.
template<typename Tuple>
struct ValueOf {
    using type = Tuple;
};
template<typename A>
struct ValueOf<std::tuple<A>> {
    using type = A;
};

class WaitState : public QObject {
public:
    std::coroutine_handle<> handle;

    // The first call wins; the resumption is posted, never run inside the caller.
    void finish()
    {
        if (_finished)
            return;
        _finished = true;
        _sever();
        QMetaObject::invokeMethod(
            this,
            [this]() {
                const std::coroutine_handle<> h = std::exchange(handle, {});
                if (!h)
                    return;
                _resuming = true;
                h.resume();
                // The awaiter may have let go of this state during the resumption;
                // this call is still being delivered to it, so it goes afterwards.
                _resuming = false;
                if (_released)
                    deleteLater();
            },
            Qt::QueuedConnection);
    }

    // The awaiter is gone: nothing resumes after this.
    void release()
    {
        handle = {};
        _finished = true;
        _sever();
        if (_resuming)
            _released = true;
        else
            delete this;
    }

    void watch(QMetaObject::Connection signal, QMetaObject::Connection destroyed, std::chrono::milliseconds timeout)
    {
        _signal = signal;
        _destroyed = destroyed;
        if (timeout.count() >= 0)
            _timer = Clock::current().singleShot(timeout, [this]() { finish(); });
    }

protected:
    ~WaitState() override = default;

private:
    void _sever()
    {
        QObject::disconnect(_signal);
        QObject::disconnect(_destroyed);
        _timer.reset();
    }

    std::unique_ptr<ClockTimer> _timer;
    QMetaObject::Connection _signal;
    QMetaObject::Connection _destroyed;
    bool _finished = false;
    bool _resuming = false;
    bool _released = false;
};

template<typename Value>
class ValueState final : public WaitState {
public:
    std::optional<Value> value;
};

template<typename Sender, typename Signal>
class [[nodiscard]] Awaiter final {
public:
    using Args = typename SignalArgs<Signal>::type;
    using Value = typename ValueOf<Args>::type;

    Awaiter(Sender *sender, Signal signal, std::chrono::milliseconds timeout)
        : _sender(sender)
        , _signal(signal)
        , _timeout(timeout)
    {
    }
    // Moved only before it suspends, when it owns no state yet.
    Awaiter(Awaiter &&other) noexcept
        : _sender(std::move(other._sender))
        , _signal(other._signal)
        , _timeout(other._timeout)
        , _state(std::exchange(other._state, nullptr))
    {
    }
    Awaiter(const Awaiter &) = delete;
    Awaiter &operator=(const Awaiter &) = delete;
    Awaiter &operator=(Awaiter &&) = delete;
    ~Awaiter()
    {
        if (_state)
            _state->release();
    }

    [[nodiscard]] bool await_ready() const noexcept { return _sender.isNull(); }

    void await_suspend(std::coroutine_handle<> h)
    {
        _state = new ValueState<Value>();
        _state->handle = h;
        auto *state = _state;
        const QMetaObject::Connection onSignal =
            QObject::connect(_sender.data(), _signal, state, slot(state, static_cast<Args *>(nullptr)));
        const QMetaObject::Connection onDestroyed =
            QObject::connect(_sender.data(), &QObject::destroyed, state, [state]() { state->finish(); });
        state->watch(onSignal, onDestroyed, _timeout);
    }

    // The signal's arguments; nothing after a time-out or when the sender went away first.
    std::optional<Value> await_resume() { return _state ? std::move(_state->value) : std::nullopt; }

private:
    template<typename... A>
    static auto slot(ValueState<Value> *state, std::tuple<A...> *)
    {
        return [state](const A &...args) {
            if constexpr (sizeof...(A) == 1)
                state->value.emplace(args...);
            else
                state->value.emplace(std::tuple<A...>(args...));
            state->finish();
        };
    }

    QPointer<Sender> _sender;
    Signal _signal;
    std::chrono::milliseconds _timeout;
    ValueState<Value> *_state = nullptr;
};

} // namespace signal_wait

// co_await waitForSignal(obj, &Obj::done, 2s): the signal's value, or nothing when the
// time-out passed or obj was destroyed first. A negative time-out waits without limit.
template<typename Sender, typename Signal>
[[nodiscard]] signal_wait::Awaiter<Sender, Signal> waitForSignal(
    Sender *sender, Signal signal, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
{
    return {sender, signal, timeout};
}
