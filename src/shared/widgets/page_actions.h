#pragma once

#include "core/common/async.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// What an action says when its request ends: the success text (none when empty), or the
// prefix followed by the failure's own text.
struct ActionToasts {
    QString success;
    QString failurePrefix;
    // Said even once the page is gone, for an outcome that outlives it (a group joined).
    bool outlivesPage = false;
};

namespace page_actions_detail {

void showSuccess(const QString &text);
void showFailure(const QString &prefix, const std::exception_ptr &failure);

// Shared with the running requests, so a request that outlives its page still has somewhere to look.
template<typename Key>
struct State {
    QPointer<QObject> page;
    bool helperGone = false;
    QSet<Key> busy;
    std::function<void(const Key &, bool)> onBusyChanged;

    [[nodiscard]] bool pageAlive() const { return !helperGone && page; }

    bool claim(const Key &key)
    {
        if (busy.contains(key))
            return false;
        busy.insert(key);
        if (pageAlive() && onBusyChanged)
            onBusyChanged(key, true);
        return true;
    }

    void release(const Key &key)
    {
        if (!busy.remove(key))
            return;
        if (pageAlive() && onBusyChanged)
            onBusyChanged(key, false);
    }
};

struct NoStep {
    template<typename... Args>
    void operator()(Args &&...) const
    {
    }
};

template<typename Task>
struct TaskValue;
template<typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};

template<typename Step, typename T>
void finish(Step &step, std::optional<T> &value)
{
    if constexpr (std::is_invocable_v<Step &, T &&>)
        step(std::move(*value));
    else
        step();
}

// Everything by value: the callables, and what they capture, live until the request has ended.
template<typename Key, typename Make, typename OnDone, typename OnFailed>
QCoro::Task<> perform(std::shared_ptr<State<Key>> state, std::optional<Key> key, Make make, ActionToasts toasts,
                      OnDone onDone, OnFailed onFailed)
{
    using T = typename TaskValue<std::invoke_result_t<Make &>>::type;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await make();
            value.emplace(true);
        } else {
            T result = co_await make();
            value.emplace(std::move(result));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!state->pageAlive()) {
        if (key)
            state->busy.remove(*key);
        if (toasts.outlivesPage && failure)
            showFailure(toasts.failurePrefix, failure);
        else if (toasts.outlivesPage)
            showSuccess(toasts.success);
        co_return;
    }
    // Released before the page's own step, which may start the key again or close the page.
    if (key)
        state->release(*key);
    if (failure) {
        showFailure(toasts.failurePrefix, failure);
        onFailed();
        co_return;
    }
    showSuccess(toasts.success);
    if constexpr (std::is_void_v<T>)
        onDone();
    else
        finish(onDone, value);
}

} // namespace page_actions_detail

// A page's requests: one at a time per key, the success and failure toasts, and nothing of the
// page touched once it is gone. A member of the page; Key is the page's own enum or a row's key.
//
// A request is made by a callable returning QCoro::Task<T>, called only once the key is taken; it
// must not touch the page after its first suspension except through guard(). When it ends while the
// page is there, the key is released, the toast shown, then onDone(T) (or onFailed()) runs on the page.
// When the page is gone by then: no step, nothing of the page touched, and no toast unless the
// toasts say the outcome outlives the page.
template<typename Key>
class PageActions final {
    using State = page_actions_detail::State<Key>;

public:
    using BusyHandler = std::function<void(const Key &key, bool busy)>;

    // The key taken for a step the page runs itself before the request (a dialog); released when
    // dropped, or handed to run().
    class Hold final {
    public:
        Hold() = default;
        Hold(Hold &&other) noexcept
            : _state(std::move(other._state))
            , _key(std::move(other._key))
        {
        }
        Hold &operator=(Hold &&other) noexcept
        {
            if (this != &other) {
                reset();
                _state = std::move(other._state);
                _key = std::move(other._key);
            }
            return *this;
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { reset(); }

        // Empty when the key was busy.
        explicit operator bool() const { return bool(_state); }
        // False once the page is gone: checked after each await of the page's own step.
        [[nodiscard]] bool pageAlive() const { return _state && _state->pageAlive(); }
        void reset()
        {
            if (std::shared_ptr<State> state = std::move(_state))
                state->release(_key);
        }

    private:
        friend class PageActions;
        Hold(std::shared_ptr<State> state, Key key)
            : _state(std::move(state))
            , _key(std::move(key))
        {
        }

        std::shared_ptr<State> _state;
        Key _key{};
    };

    explicit PageActions(QObject *page)
        : _state(std::make_shared<State>())
    {
        _state->page = page;
    }
    ~PageActions()
    {
        _state->helperGone = true;
        _state->onBusyChanged = {};
    }
    PageActions(const PageActions &) = delete;
    PageActions &operator=(const PageActions &) = delete;

    [[nodiscard]] bool isBusy(const Key &key) const { return _state->busy.contains(key); }
    [[nodiscard]] bool isAnyBusy() const { return !_state->busy.isEmpty(); }
    // Called as a key is taken and released, while the page is there: a busy cursor, a disabled button.
    void onBusyChanged(BusyHandler handler) { _state->onBusyChanged = std::move(handler); }

    [[nodiscard]] Hold hold(const Key &key)
    {
        if (!_state->claim(key))
            return {};
        return Hold(_state, key);
    }

    // False, and nothing made, while the key is busy.
    template<typename Make, typename OnDone = page_actions_detail::NoStep,
             typename OnFailed = page_actions_detail::NoStep>
    bool run(const Key &key, Make make, ActionToasts toasts, OnDone onDone = {}, OnFailed onFailed = {})
    {
        return run(hold(key), std::move(make), std::move(toasts), std::move(onDone), std::move(onFailed));
    }

    // Under a key already held; false for an empty hold.
    template<typename Make, typename OnDone = page_actions_detail::NoStep,
             typename OnFailed = page_actions_detail::NoStep>
    bool run(Hold held, Make make, ActionToasts toasts, OnDone onDone = {}, OnFailed onFailed = {})
    {
        if (!held || held._state != _state)
            return false;
        std::optional<Key> key = std::move(held._key);
        held._state.reset();
        runDetached(page_actions_detail::perform<Key>(_state, std::move(key), std::move(make), std::move(toasts),
                                                      std::move(onDone), std::move(onFailed)),
                    QStringLiteral("PageActions.run"));
        return true;
    }

    // A request that is never refused: several may run at once.
    template<typename Make, typename OnDone = page_actions_detail::NoStep,
             typename OnFailed = page_actions_detail::NoStep>
    void start(Make make, ActionToasts toasts, OnDone onDone = {}, OnFailed onFailed = {})
    {
        runDetached(page_actions_detail::perform<Key>(_state, std::nullopt, std::move(make), std::move(toasts),
                                                      std::move(onDone), std::move(onFailed)),
                    QStringLiteral("PageActions.start"));
    }

    // fn made safe to call from a request: it runs only while the page is there, else gives R{}.
    template<typename Fn>
    [[nodiscard]] auto guard(Fn fn) const
    {
        return [state = _state, fn = std::move(fn)](auto &&...args) {
            using R = decltype(fn(std::forward<decltype(args)>(args)...));
            if (!state->pageAlive()) {
                if constexpr (std::is_void_v<R>)
                    return;
                else
                    return R{};
            }
            return fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<State> _state;
};
