#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

// Blocks on a task in a nested event loop, as tests may. Unlike
// QCoro::waitFor in this QCoro version, a failure of the task is rethrown
// here instead of leaving the loop running for ever.
namespace testing {

namespace detail {
template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, QEventLoop &loop, bool &finished, std::optional<T> &result,
                    std::exception_ptr &failure)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    finished = true;
    loop.quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, QEventLoop &loop, bool &finished, std::exception_ptr &failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    finished = true;
    loop.quit();
}
} // namespace detail

template<typename T>
T waitFor(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        auto driver = detail::driveVoid(std::move(task), loop, finished, failure);
        if (!finished)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        auto driver = detail::drive<T>(std::move(task), loop, finished, result, failure);
        if (!finished)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

// Turns the event loop until done() holds or the time-out passes; true when it holds.
// Unlike QTRY_* and qWaitFor it naps only while nothing is pending, so work that hops
// between the UI thread and the store's worker many times is not slowed down.
template<typename Done>
[[nodiscard]] bool turnUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    const QDeadlineTimer deadline(timeout);
    QTimer wake; // ends an idle wait at the deadline
    wake.start(10);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A nested loop runs no deleteLater() of its own level; code waiting on a deletion would stall.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Turns the event loop until it has nothing left to do at once: posted events that post
// more (a layout that asks for another) and due timers run; nothing waits for a reply, a
// thread or a timer not yet due. For a screen to finish laying itself out, not for work.
inline void settleEvents(int maxTurns = 100)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < maxTurns; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents))
            return;
    }
}

} // namespace testing

// QTRY_VERIFY / QTRY_COMPARE that return as soon as the condition holds: Qt's
// wait whole 50 ms steps, which adds up over a table of cases.
#define TURN_VERIFY(expr) QVERIFY(::testing::turnUntil([&]() { return bool(expr); }, std::chrono::seconds(5)))
#define TURN_COMPARE(actual, expected)                                                                       \
    do {                                                                                                     \
        (void)::testing::turnUntil([&]() { return (actual) == (expected); }, std::chrono::seconds(5));      \
        QCOMPARE(actual, expected);                                                                          \
    } while (false)
