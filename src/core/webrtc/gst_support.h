#pragma once

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QString>

#include <gst/gst.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// What the GStreamer engine's files share: initialisation, references and one-shot results.
namespace webrtc::gst {

// gst_init once per process; false when GStreamer cannot start.
bool ensureInitialised();

// Sets an element's "caps" from their text form.
void setCaps(GstElement *element, const QString &caps);
// A pipeline from our own gst-launch text (elements with key=value properties, inline caps, and
// "name." to go on from a named tee), its links made without caps checks: gst_parse_launch
// checks every link by querying both sides' caps, which with the converters costs about
// 10 ms before a capture can start. Null when an element is missing or the text is malformed.
// Never for text from outside: it has no quoting.
GstElement *launch(const QString &description);
// Links a's "src" pad (else a new request pad) to b's "sink" pad (else a new request pad),
// without caps checks; false when either has none.
bool linkUnchecked(GstElement *a, GstElement *b);

// A text property of a GObject; empty when it has none or it is unset.
QString stringProperty(gpointer object, const char *name);
// A webrtcbin that reaches only 127.0.0.1: that address offered to its ICE agent (a machine with
// only the loopback interface gathers nothing without it) and no router asked for port mappings.
void useLoopbackOnly(GstElement *webrtc);

// Counts the engine's pipelines, for the tests that check none is left behind.
void pipelineMade();
void pipelineFreed();
int livePipelines();

// An owned reference to a GstObject; null-safe.
template<typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T *adopted)
        : _p(adopted)
    {
    }
    Ref(const Ref &o)
        : _p(o._p ? static_cast<T *>(gst_object_ref(o._p)) : nullptr)
    {
    }
    Ref(Ref &&o) noexcept
        : _p(std::exchange(o._p, nullptr))
    {
    }
    Ref &operator=(Ref o) noexcept
    {
        std::swap(_p, o._p);
        return *this;
    }
    ~Ref()
    {
        if (_p)
            gst_object_unref(_p);
    }
    static Ref share(T *borrowed) { return Ref(borrowed ? static_cast<T *>(gst_object_ref(borrowed)) : nullptr); }
    [[nodiscard]] T *get() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }

private:
    T *_p = nullptr;
};

// A result that arrives on any thread and is awaited on one: the first outcome wins, and the
// awaiting coroutine always resumes from its own event loop, never inside the call that
// delivered it (which may be a close() its resumption would free).
template<typename T>
class Deferred {
    struct State {
        std::mutex mutex;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        QObject *dispatcher = nullptr;
    };

public:
    Deferred()
        : _state(std::make_shared<State>())
    {
    }

    void resolve(T value) const { finish([&](State &s) { s.value.emplace(std::move(value)); }); }
    void reject(std::exception_ptr error) const { finish([&](State &s) { s.error = std::move(error); }); }
    [[nodiscard]] bool done() const
    {
        std::lock_guard lock(_state->mutex);
        return _state->done;
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        QObject *dispatcher = QAbstractEventDispatcher::instance();
        {
            std::lock_guard lock(_state->mutex);
            if (!_state->done) {
                _state->waiter = waiter;
                _state->dispatcher = dispatcher;
                return;
            }
        }
        resumeLater(dispatcher, waiter);
    }
    T await_resume() const
    {
        std::lock_guard lock(_state->mutex);
        if (_state->error)
            std::rethrow_exception(_state->error);
        return std::move(*_state->value);
    }

private:
    template<typename Set>
    void finish(Set &&set) const
    {
        std::coroutine_handle<> waiter;
        QObject *dispatcher = nullptr;
        {
            std::lock_guard lock(_state->mutex);
            if (_state->done)
                return;
            _state->done = true;
            set(*_state);
            waiter = std::exchange(_state->waiter, nullptr);
            dispatcher = _state->dispatcher;
        }
        if (waiter)
            resumeLater(dispatcher, waiter);
    }
    static void resumeLater(QObject *dispatcher, std::coroutine_handle<> waiter)
    {
        QMetaObject::invokeMethod(dispatcher, [waiter]() { waiter.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> _state;
};

struct Done {};

} // namespace webrtc::gst
