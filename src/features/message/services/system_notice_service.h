#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// What opening the system notices does besides showing them.
class SystemNoticeService final {
public:
    // Marks the notices read on the device and tells the service the newest one's sequence
    // number, when it has one above 0. Nothing without a user; failures are only logged.
    static QCoro::Task<> markReadAndReport(std::optional<QString> userId);
};
