#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// What the meeting home page reads from the service's replies.
namespace meeting_home {

// "/user/self"'s "maxMeetingCount" (a number or its text), else the same inside "data"; nothing
// when absent, empty or not an integer. A value below 1 is the caller's to refuse.
[[nodiscard]] std::optional<qint64> maximumOf(const QJsonValue &userSelf);
// The reply's "joinUrl", else "meetingResult"'s; empty when neither has one.
[[nodiscard]] QString joinUrlOf(const QJsonObject &reply);
// The create reply's "roomId" as text; empty when absent.
[[nodiscard]] QString roomIdOf(const QJsonObject &reply);

[[nodiscard]] QString confirmText(qint64 maximum);
inline constexpr const char16_t *kUpgradeText = u"您当前最大会议人数为 0 人。请开通会议会员以获得参会权限。";

} // namespace meeting_home
