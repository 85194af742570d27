#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

// What the meeting membership page makes of the service's plans, the profile's expiry and the
// purchase reply.
namespace meeting_member {

struct Plan {
    QJsonValue id; // as it came; may be absent
    QString title;
    qint64 maxCount = 0;
    QString price;
    QString desc;
    QString subtitle;
};

// The list itself, or the "data" list of a map; anything else is no plans.
[[nodiscard]] QList<Plan> plansOf(const QJsonValue &reply);
[[nodiscard]] QString subtitleFor(qint64 maxCount);
// "yyyy-MM" in local time: 10 digits are seconds, other whole numbers milliseconds, any other
// text a date-time; unparsable text is cut to 7 characters. Empty for nothing, "", "null", "0".
[[nodiscard]] QString expiryText(const QJsonValue &expireTime);
// true, 1, or the text "true".
[[nodiscard]] bool hasPayPassword(const QJsonValue &value);

struct Outcome {
    QString toast;
    bool reload = false;
};
// A map with "code": its message ("购买成功" when absent or empty), reloaded on 200 or 0 only;
// anything else: "购买成功" and a reload.
[[nodiscard]] Outcome outcomeOf(const QJsonValue &reply);

} // namespace meeting_member
