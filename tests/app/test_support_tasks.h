#pragma once

#include <QCoroTask>
#include <QVariant>

#include <memory>

// Follows a task the test does not block on; the outcome fills in when it completes.
struct TaskOutcome {
    bool done = false;
    QVariant value;
};

inline std::shared_ptr<TaskOutcome> track(QCoro::Task<QVariant> task)
{
    auto outcome = std::make_shared<TaskOutcome>();
    [[maybe_unused]] auto follower = [](QCoro::Task<QVariant> t, std::shared_ptr<TaskOutcome> o) -> QCoro::Task<> {
        o->value = co_await std::move(t);
        o->done = true;
    }(std::move(task), outcome);
    return outcome;
}
