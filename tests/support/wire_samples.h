#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Payloads as the service sends them, kept as files under tests/features/data
// and named by their path below it ("sync/full_sync.json"). A sample that is
// missing, or not the JSON asked for, ends the test run.
namespace wire {

[[nodiscard]] QByteArray text(const QString &path);
[[nodiscard]] QJsonObject object(const QString &path);
[[nodiscard]] QJsonArray array(const QString &path);

} // namespace wire
