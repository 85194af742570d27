#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What the applications page reads of a join request or an invitation.
namespace GroupApplicationRows {

// The five lists of the page; each offers its own buttons.
enum class Kind { receivedRequest, sentRequest, receivedInvite, pendingInvite, sentInvite };
enum class Action { approve, reject, recall };

// What tells a record from the others of its list: its "id" as JSON text.
[[nodiscard]] QString recordKey(const QJsonObject &record);
// "status" as an integer or numeric text; 1 (waiting) otherwise.
[[nodiscard]] int statusOf(const QJsonObject &record);
// "已同意", "已拒绝", "已撤回" for 2, 3, 4; empty for a status that still shows the buttons.
[[nodiscard]] QString statusLabel(int status);
// The buttons of a waiting row, left to right.
[[nodiscard]] QList<Action> actionsOf(Kind kind);
[[nodiscard]] QString actionText(Action action);

struct RowTexts {
    QString title;
    QStringList lines; // grey, below the title
    QString avatar;    // loaded only when it starts with "http"
    bool operator==(const RowTexts &) const = default;
};
[[nodiscard]] RowTexts textsOf(Kind kind, const QJsonObject &record);

// The invitations addressed to me that still wait for my answer, and those I sent.
[[nodiscard]] QList<QJsonObject> receivedInvites(const QList<QJsonObject> &invites, const QString &me);
[[nodiscard]] QList<QJsonObject> sentInvites(const QList<QJsonObject> &invites, const QString &me);

} // namespace GroupApplicationRows
