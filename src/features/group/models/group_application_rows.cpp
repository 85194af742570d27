/*
 * Reads the loosely shaped JSON of join requests and invitations and turns it into what a row
 * shows: status, buttons, title, lines and picture. Most texts go through firstText, which tries
 * several key names in order, so a record may carry a name directly or inside a nested object. The
 * two invitation filters use the same look-up to match a record against the current account.
 * Nothing is kept between calls.
 */
#include "features/group/models/group_application_rows.h"

#include "core/common/json_read.h"

namespace GroupApplicationRows {

namespace {

// The first non-empty text among the keys; "a.b" reads key b of the object at a.
QString firstText(const QJsonObject &record, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString path = QString::fromLatin1(key);
        const int dot = path.indexOf(QLatin1Char('.'));
        // For "group.name" the dot is at 5, so "name" is read from the object "group". If "group"
        // is missing or no object, toObject gives an empty one and the look-up finds nothing.
        const QJsonValue v = dot < 0 ? record.value(path)
                                     : record.value(path.left(dot)).toObject().value(path.mid(dot + 1));
        const QString t = json::text(v);
        if (!t.isEmpty())
            return t;
    }
    return {};
}

bool isRequest(Kind kind)
{
    return kind == Kind::receivedRequest || kind == Kind::sentRequest;
}

} // namespace

QString recordKey(const QJsonObject &record)
{
    // Encoding keeps the type apart: the number 7 and the text "7" give different keys.
    return QString::fromUtf8(json::encode(record.value(QLatin1String("id"))));
}

int statusOf(const QJsonObject &record)
{
    const QJsonValue v = record.value(QLatin1String("status"));
    // A boolean, null, object or missing value counts as waiting before any conversion is tried.
    if (!v.isDouble() && !v.isString())
        return 1;
    const std::optional<qint64> n = json::intOf(v);
    return n ? int(*n) : 1;
}

QString statusLabel(int status)
{
    switch (status) {
    case 2:
        return QStringLiteral("已同意");
    case 3:
        return QStringLiteral("已拒绝");
    case 4:
        return QStringLiteral("已撤回");
    default:
        return {};
    }
}

QList<Action> actionsOf(Kind kind)
{
    if (kind == Kind::sentRequest || kind == Kind::sentInvite)
        return {Action::recall};
    // Received requests, received invitations and pending ones share this pair.
    return {Action::reject, Action::approve};
}

QString actionText(Action action)
{
    switch (action) {
    case Action::approve:
        return QStringLiteral("同意");
    case Action::reject:
        return QStringLiteral("拒绝");
    case Action::recall:
        break;
    }
    return QStringLiteral("撤回");
}

RowTexts textsOf(Kind kind, const QJsonObject &record)
{
    RowTexts t;
    if (isRequest(kind)) {
        // A request without the group's name falls back to the names an invitation carries.
        t.title = firstText(record, {"recvNickName", "groupName", "group.name"});
        if (t.title.isEmpty())
            t.title = QStringLiteral("群聊");
        // The sender's picture comes last, used only when the record has none of the group.
        t.avatar = firstText(record, {"groupHeadImage", "group.headImage", "sendHeadImage"});
        const QString applicant = firstText(record, {"sendNickName", "sendUser.nickname"});
        if (!applicant.isEmpty())
            t.lines << QStringLiteral("申请人: ") + applicant;
        const QString remark = firstText(record, {"remark", "reason"});
        // A request has this line in any case, so its lines are never empty; the applicant's line
        // above it may be missing.
        t.lines << (remark.isEmpty() ? QStringLiteral("申请加入群聊") : remark);
        return t;
    }
    t.title = firstText(record, {"groupName", "group.name"});
    if (t.title.isEmpty())
        t.title = QStringLiteral("群聊");
    t.avatar = firstText(record, {"groupHeadImage", "group.headImage"});
    // A pending invitation matches neither branch and keeps just its title and picture.
    if (kind == Kind::receivedInvite) {
        const QString inviter = firstText(record, {"inviterNickName", "inviter.nickname"});
        if (!inviter.isEmpty())
            t.lines << QStringLiteral("邀请人: ") + inviter;
    } else if (kind == Kind::sentInvite) {
        const QString invitee = firstText(record, {"inviteeNickName", "invitee.nickname"});
        if (!invitee.isEmpty())
            t.lines << QStringLiteral("被邀请: ") + invitee;
    }
    return t;
}

QList<QJsonObject> receivedInvites(const QList<QJsonObject> &invites, const QString &me)
{
    QList<QJsonObject> out;
    // firstText gives an empty text for a record without an invitee, so an empty account id would
    // match exactly those records.
    if (me.isEmpty())
        return out;
    for (const QJsonObject &r : invites) {
        if (firstText(r, {"inviteeId", "invitee.id"}) != me)
            continue;
        // Without "inviteeStatus" the invitation's own status decides, which counts as waiting when absent.
        const QJsonValue answer = r.value(QLatin1String("inviteeStatus"));
        // A present answer wins over the invitation's status: with "inviteeStatus" 2 and "status"
        // 1 the record is left out. An answer that is not an integer compares unequal to 1 and is
        // left out too.
        if (json::isPresent(answer) ? json::intOf(answer) == 1 : statusOf(r) == 1)
            out << r;
    }
    return out;
}

QList<QJsonObject> sentInvites(const QList<QJsonObject> &invites, const QString &me)
{
    QList<QJsonObject> out;
    if (me.isEmpty())
        return out;
    // Status plays no part here, so invitations already answered or recalled stay in the list.
    for (const QJsonObject &r : invites)
        if (firstText(r, {"inviterId", "inviter.id"}) == me)
            out << r;
    return out;
}

} // namespace GroupApplicationRows
