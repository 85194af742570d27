/*
 * Stores an account's chat messages, reads them back by page, id and search, and keeps the
 * conversation rows in step with them. An incoming message is first matched to a stored row, by
 * its id, by a pending own row under a temporary id, or by its invitation id, and is then merged
 * into that row or inserted. A recalled row stays a recall notice whatever copy arrives later.
 * Previews go through SessionStore, whose fill requests are handed back to the caller. Reads
 * generally take in rows of the empty account beside the account's own.
 */
#include "core/database/message_store.h"

#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/message_kind.h"
#include "core/common/message_status.h"
#include "core/common/session_id_util.h"
#include "core/database/message_extra.h"
#include "core/database/session_store.h"
#include "core/database/store_support.h"
#include "core/database/table_access.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using storesql::compactJson;
using storesql::decodeObject;
using storesql::echoCandidateStatuses;
using storesql::containsPattern;
using storesql::escapeLike;
using storesql::jsonArrayText;
using storesql::kOwned;

// Rows written before the account column existed carry the empty text.
constexpr const char *kInviteKinds = "(\"type\" IN ('group_invite_card','22','72','77') OR \"message_type\" = 22)";
// Prefix tests, not LIKE: "_" would be a wildcard there.
constexpr const char *kOptimisticId = "(substr(\"message_id\", 1, 5) = 'temp_' OR substr(\"message_id\", 1, 4) = 'tmp_')";
// The id settles ties between equal timestamps, so the order of a page does not depend on how it
// was scanned. refreshMessagePage and searchSessionMessages sort in memory by the same two keys
// and must change together with this.
constexpr const char *kChatOrder = "ORDER BY \"timestamp\" DESC, \"id\" DESC";

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The event types a chat never shows.
std::vector<qint64> hiddenTypes()
{
    std::vector<qint64> types{FrameType::groupSettingsChanged,  FrameType::groupCreated,
                              FrameType::groupAllMuted,         FrameType::groupMemberMuted,
                              FrameType::groupForbidNickChange, FrameType::groupMemberChange,
                              FrameType::friendRequest,         FrameType::friendRequestAccepted,
                              FrameType::friendRequestClosed,   FrameType::friendRequestRecalled,
                              FrameType::groupJoinRequest,      FrameType::groupJoinRequestClosed,
                              FrameType::groupRequestNotice,    FrameType::groupInvitation,
                              FrameType::groupInvitationClosed, FrameType::groupInviteCardUpdate,
                              FrameType::newFriend,             FrameType::friendDeleted};
    // Presence events are a closed range of numbers, so both ends are hidden too.
    for (qint64 t = FrameType::firstPresence; t <= FrameType::lastPresence; ++t)
        types.push_back(t);
    return types;
}

// A row names its type as text or as number, so both columns leave the events out.
const std::string &visibleCondition()
{
    // Built once and shared. The numbers are written into the SQL instead of being bound, so
    // visiblePage can repeat the condition in each branch without shifting its parameter
    // positions. For hidden types 5 and 6 the loop collects ('5','6' and (5,6 and the return adds
    // the closing brackets.
    static const std::string condition = [] {
        std::string texts;
        std::string numbers;
        for (const qint64 t : hiddenTypes()) {
            texts += (texts.empty() ? "('" : ",'") + std::to_string(t) + "'";
            numbers += (numbers.empty() ? "(" : ",") + std::to_string(t);
        }
        return "\"type\" NOT IN " + texts + ") AND \"message_type\" NOT IN " + numbers + ")";
    }();
    return condition;
}

// Either column is enough to tell. Such an event is not stored as a message of its own: its
// trimmed content is the id of the message to recall.
bool isRecallEvent(const MessageEntity &m)
{
    return m.type == QLatin1String("10") || m.messageType == FrameType::recall;
}

// Has to accept the same kinds as kInviteKinds. A card recognised here but not by that condition
// would not be found again, and its next copy would become a second row.
bool isInviteCard(const MessageEntity &m)
{
    static const QStringList kinds = {QStringLiteral("group_invite_card"), QStringLiteral("22"), QStringLiteral("72"),
                                      QStringLiteral("77")};
    return kinds.contains(m.type) || m.messageType == FrameType::groupInviteCard;
}

bool isTextKind(const QString &type)
{
    return type == QLatin1String("text") || type == QLatin1String("0");
}

// The client names the kinds it writes; the service numbers them. Both stand for one kind.
bool sameKind(const QString &a, const QString &b)
{
    // The second argument is read as a code and the name of that code compared with the first,
    // which is why the helper is tried both ways round. Where neither side is a number, only equal
    // texts are the same kind.
    const auto names = [](const QString &name, const QString &number) {
        const std::optional<qint64> code = json::parseInt(number);
        return code && messageKindOfCode(*code) == name;
    };
    return a == b || names(a, b) || names(b, a);
}

// The stored card of one invitation. The LIKE patterns narrow the rows; the
// decoded id must then equal the given one exactly, so card 12 never finds 123.
QList<MessageEntity> findInviteCards(SqlConnection &c, const QString &userId, const QString &inviteId)
{
    // The id is escaped so that "%" and "_" in it match only themselves. It may be stored as a
    // number or as a string, hence two patterns: for 12 they look for "id":12 and "id":"12". Both
    // count on JSON written without a space after the colon.
    const QString id = escapeLike(inviteId);
    const QString unquoted = QStringLiteral("%\"id\":") + id + u'%';
    const QString quoted = QStringLiteral("%\"id\":\"") + id + QStringLiteral("\"%");
    const QList<MessageEntity> candidates = selectRows<MessagesTable>(
        c,
        std::string("WHERE ") + kOwned + " AND " + kInviteKinds
            + " AND (\"content\" LIKE ? ESCAPE '\\' OR \"content\" LIKE ? ESCAPE '\\')",
        userId, unquoted, quoted);
    QList<MessageEntity> cards;
    for (const MessageEntity &row : candidates) {
        // The patterns also hit an "id" nested deeper in the content; only the one at the top
        // level counts.
        const auto content = decodeObject(row.content);
        if (content && json::textOf(content->value(QStringLiteral("id"))) == inviteId)
            cards.append(row);
    }
    return cards;
}

// Nothing when the content is no JSON object or its id is absent or null. The save paths then skip
// the invitation look-up, and the card is stored under its own message id.
std::optional<QString> inviteIdOf(const MessageEntity &m)
{
    const auto content = decodeObject(m.content);
    if (!content)
        return std::nullopt;
    const QJsonValue id = content->value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    return json::textOf(id);
}

// The sender's bubble style survives a copy that does not carry one.
OptText mergedExtra(const OptText &stored, const OptText &incoming)
{
    // This is no merge key by key: the incoming text wins as a whole, and only "chatBubble" may be
    // carried over into it. An empty side gives way to the other. When either text does not decode
    // to an object, the incoming one is kept unchanged.
    if (!stored || stored->isEmpty())
        return incoming;
    if (!incoming || incoming->isEmpty())
        return stored;
    const auto s = decodeObject(*stored);
    auto m = decodeObject(*incoming);
    if (!s || !m)
        return incoming;
    // A null bubble counts as none on both sides, so a stored style is put back over an incoming
    // null but does not replace an incoming style.
    const QJsonValue bubble = s->value(QStringLiteral("chatBubble"));
    const QJsonValue own = m->value(QStringLiteral("chatBubble"));
    if (!bubble.isNull() && !bubble.isUndefined() && (own.isUndefined() || own.isNull())) {
        m->insert(QStringLiteral("chatBubble"), bubble);
        return compactJson(*m);
    }
    return incoming;
}

// A failed row is the service's copy only when the two are this close: the
// user may have typed the same text again after a refusal.
constexpr qint64 kFailedMatchWindowMs = 120000;

bool sameOwnMessage(const MessageEntity &candidate, const MessageEntity &m)
{
    // One agreeing column is enough, as the local row and the service's copy may name the same
    // kind differently.
    if (candidate.type != m.type && candidate.messageType != m.messageType)
        return false;
    const qint64 gap = std::llabs(candidate.timestamp - m.timestamp);
    if (candidate.status == MessageStatus::failed && gap >= kFailedMatchWindowMs)
        return false;
    // Text is matched by its trimmed words, for a pending row at whatever distance in time. Other
    // kinds are matched by time alone: a row at 100000 matches a copy at 129999 but not one at
    // 130000.
    return isTextKind(candidate.type) ? candidate.content.trimmed() == m.content.trimmed() : gap < 30000;
}

// The own row still under a temporary id that the service's copy m stands for: a pending
// one first, else the failed one closest in time (its send may have reached the service
// before the reply was lost, or before the client ended). Rows in `taken` are skipped.
std::optional<MessageEntity> findOptimisticMatch(SqlConnection &c, const MessageEntity &m,
                                                 const QSet<qint64> &taken = {})
{
    // Only the user's own rows of this conversation that still carry a temporary id can match. A
    // row already completed under a service id is never taken over here, even when it says the
    // same words.
    const QList<MessageEntity> candidates = selectRows<MessagesTable>(
        c,
        std::string("WHERE ") + kOwned
            + " AND \"session_id\" = ? AND \"send_id\" = ? AND \"is_self\" = 1 AND \"status\" IN "
            + echoCandidateStatuses() + " AND " + kOptimisticId,
        m.userId, m.sessionId, m.sendId);
    std::optional<MessageEntity> failed;
    for (const MessageEntity &candidate : candidates) {
        if (taken.contains(candidate.id) || !sameOwnMessage(candidate, m))
            continue;
        // A pending match ends the search at once, while failed ones are held back until all
        // candidates have been seen. Of the failed ones the closest in time remains, and on a tie
        // the one read first.
        if (candidate.status != MessageStatus::failed)
            return candidate;
        if (!failed || std::llabs(candidate.timestamp - m.timestamp) < std::llabs(failed->timestamp - m.timestamp))
            failed = candidate;
    }
    return failed;
}

// Own rows first, so a legacy twin never shadows the account's own row.
std::optional<MessageEntity> findByMessageId(SqlConnection &c, const QString &userId, const QString &messageId)
{
    // The account's own row before a legacy one ('' sorts first), in the unique index's order: no sort.
    return selectOne<MessagesTable>(
        c, "WHERE \"message_id\" = ? AND \"user_id\" IN (?, '') ORDER BY \"user_id\" DESC", messageId, userId);
}

// The conversation's rows, newest first, limit n. Each key of the session is
// read through the (user_id, session_id, timestamp) index and the pieces are
// merged, so the cost follows the page, not the table. Only a bare id (an
// older form of a private chat) also matches the sender and receiver columns.
// With `only`, just those of the rows with these ids, looked up by id.
QList<MessageEntity> visiblePage(SqlConnection &c, const QString &userId, const QString &sessionId, int limit,
                                 const std::vector<qint64> *only = nullptr)
{
    const QStringList keys = MessageStore::_buildSessionIdSet(sessionId).values();
    // These forms name their conversation in full. Any other id may be the bare id of a peer, so
    // its rows are also looked for by receiver and sender.
    const bool canonical = sessionId.startsWith(QLatin1String("p2p_")) || sessionId.startsWith(QLatin1String("group_"))
        || sessionId == QLatin1String("system_notification") || sessionId == QLatin1String("dynamic_notice");
    // Rows of the empty account are read along with the user's own. With an empty userId the two
    // would be the same owner, and UNION ALL would return each row twice.
    QStringList owners{userId};
    if (!userId.isEmpty())
        owners << QString();

    // Only the forms of the conversation that hold rows: merging in a branch, even an empty
    // one, cost more than reading the page itself, and every message in the open chat re-runs this.
    struct Branch {
        QString owner;
        QString key;
    };
    std::vector<Branch> branches;
    for (const QString &owner : std::as_const(owners)) {
        for (const QString &key : keys) {
            if (c.queryInteger("SELECT EXISTS (SELECT 1 FROM \"messages\" WHERE \"user_id\" = ? AND \"session_id\" = ?)",
                               owner, key)
                    .value_or(0)
                != 0)
                branches.push_back({owner, key});
        }
    }
    // A bare id goes on even without a branch, since its rows may still be found through the
    // receiver and sender columns.
    if (canonical && branches.empty())
        return {};

    const std::string visible = visibleCondition();
    const std::string columns = schemaOf<MessagesTable>().selectList();
    // By id, the columns' indexes stay out of it (the unary +): a chat's index would walk the whole chat.
    const std::string byId = only ? "\"id\" IN (SELECT value FROM json_each(?)) AND " : "";
    const char *ownerColumn = only ? "+\"user_id\"" : "\"user_id\"";
    const char *keyColumn = only ? "+\"session_id\"" : "\"session_id\"";
    const std::string branchSql = " FROM \"messages\" WHERE " + byId + ownerColumn + " = ? AND " + keyColumn + " = ? AND "
        + visible + " " + kChatOrder + " LIMIT ?";
    // A single branch is already sorted and cut, so it needs no outer query. Otherwise each branch
    // gives up to limit rows and the outer order picks the page: with limit 50 and rows under both
    // "group_7" and "7", at most 100 rows are sorted to return 50.
    const bool single = canonical && branches.size() == 1;
    std::string sql;
    if (single) {
        sql = "SELECT " + columns + branchSql;
    } else {
        sql = "SELECT " + columns + " FROM (";
        // SQLite allows ORDER BY and LIMIT only at the end of a compound select, so each branch is
        // wrapped in a subquery to keep its own.
        for (size_t b = 0; b < branches.size(); ++b)
            sql += std::string(b ? " UNION ALL " : "") + "SELECT * FROM (SELECT *" + branchSql + ")";
        if (!canonical) {
            const std::string peers = only ? "(+\"user_id\" = ? OR +\"user_id\" = '') AND (+\"recv_id\" = ? OR +\"send_id\" = ?)"
                                           : std::string(kOwned) + " AND (\"recv_id\" = ? OR \"send_id\" = ?)";
            // Rows stored under one of the session keys are left out here because the branches
            // above have them already, and UNION ALL does not remove duplicates.
            sql += std::string(branches.empty() ? "" : " UNION ALL ") + "SELECT * FROM (SELECT * FROM \"messages\" WHERE "
                + byId + peers + " AND \"session_id\" NOT IN (SELECT value FROM json_each(?)) "
                  "AND "
                + visible + " " + kChatOrder + " LIMIT ?)";
        }
        sql += std::string(") ") + kChatOrder + " LIMIT ?";
    }

    QString ids;
    if (only) {
        QStringList parts;
        parts.reserve(qsizetype(only->size()));
        for (const qint64 id : *only)
            parts << QString::number(id);
        // Ids 3 and 8 become the text [3,8], which json_each turns back into integers. One bound
        // value thus serves a list of any length and keeps the statement text the same.
        ids = QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    StatementRef s = c.prepare(sql);
    // The values must follow the question marks of the SQL built above. Each branch takes the ids
    // if given, owner, key and limit; the part for a bare id takes the ids if given, user, session
    // id twice, the key list and limit; the outer query takes a last limit. A change to one of
    // these texts needs the same change here.
    int i = 1;
    for (const Branch &b : branches) {
        if (only)
            sqlbind::bindOne(*s, i++, ids);
        sqlbind::bindOne(*s, i++, b.owner);
        sqlbind::bindOne(*s, i++, b.key);
        sqlbind::bindOne(*s, i++, limit);
    }
    if (!single) {
        if (!canonical) {
            if (only)
                sqlbind::bindOne(*s, i++, ids);
            sqlbind::bindOne(*s, i++, userId);
            sqlbind::bindOne(*s, i++, sessionId);
            sqlbind::bindOne(*s, i++, sessionId);
            sqlbind::bindOne(*s, i++, jsonArrayText(keys));
            sqlbind::bindOne(*s, i++, limit);
        }
        sqlbind::bindOne(*s, i++, limit);
    }
    QList<MessageEntity> rows;
    while (s->executeStep())
        rows.append(mapRowAt<MessagesTable>(*s));
    return rows;
}

// The unread ones are a conversation's newest messages: a row older than as many of the
// peers' messages as the count says was seen, whatever its flag (history and repair pages
// often carry none).
bool amongUnread(SqlConnection &c, const MessageEntity &row, qint64 unreadCount)
{
    // With an unread count of 2, a row with one newer peer message is among the unread, and a row
    // with two is not. The inner LIMIT stops the count as soon as the answer is settled. A message
    // of the same millisecond does not count as newer.
    if (unreadCount <= 0)
        return false;
    const qint64 newer = c.queryInteger("SELECT COUNT(*) FROM (SELECT 1 FROM \"messages\" WHERE \"user_id\" = ? AND "
                                        "\"session_id\" = ? AND \"is_self\" = 0 AND \"timestamp\" > ? LIMIT ?)",
                                        row.userId, row.sessionId, row.timestamp, unreadCount)
                             .value_or(0);
    return newer < unreadCount;
}

// Ids are the service's, but a message of another sender under a stored row's id is no copy of
// it: taking the row over would put the user's words in a member's mouth, or lose them.
bool clashesBySender(const MessageEntity &stored, const MessageEntity &incoming)
{
    // An empty sender on either side proves nothing, so the two are then taken as the same
    // message. On true the caller must drop the incoming message, as its id is already in use by
    // the stored row.
    if (stored.sendId.isEmpty() || incoming.sendId.isEmpty() || stored.sendId == incoming.sendId)
        return false;
    debugPrint(QStringLiteral("====== message %1 of %2 clashes with the stored one of %3; stored row kept ======")
                   .arg(incoming.messageId, incoming.sendId, stored.sendId));
    return true;
}

bool belongsTo(const MessageEntity &row, const QString &sessionId, const QString &userId)
{
    // The literal forms come first. With sessionId "group_7" a row stored under "7" is accepted
    // here, as the key set holds both.
    if (MessageStore::_buildSessionIdSet(sessionId).contains(row.sessionId) || row.recvId == sessionId
        || row.sendId == sessionId)
        return true;
    // From here on the ids are compared in the form they resolve to for this account. Groups stop
    // before that: only the literal matches above can tie a row to a group.
    if (sessionId.startsWith(QLatin1String("group_")) || row.sessionId.startsWith(QLatin1String("group_")))
        return false;
    return SessionIdUtil::resolve(row.sessionId, userId) == SessionIdUtil::resolve(sessionId, userId);
}

// Both search operations accept the session id and the id without "group_".
std::string searchSessionCondition()
{
    return "(\"session_id\" = ? OR \"session_id\" = ?)";
}

} // namespace

QSet<QString> MessageStore::_buildSessionIdSet(const QString &sessionId)
{
    // "group_7" gives both "group_7" and "7", as rows may be stored under either. A bare "7" gives
    // only itself, since it may just as well name a private peer.
    QSet<QString> keys{sessionId};
    if (sessionId.startsWith(QLatin1String("group_")))
        keys.insert(sessionId.mid(6));
    return keys;
}

// Returns the incoming card with the decisions of the stored one put back, or nothing when the
// incoming content can be used as it is. Without this, a late copy of the card that still says
// open would undo an answer already recorded. Contents that are not JSON objects on both sides are
// not merged.
std::optional<QString> MessageStore::mergeInviteCard(const QString &storedContent, const QString &incomingContent)
{
    const auto stored = decodeObject(storedContent);
    auto incoming = decodeObject(incomingContent);
    if (!stored || !incoming)
        return std::nullopt;
    const QJsonObject &s = *stored;
    QJsonObject &n = *incoming;
    const auto number = [](const QJsonValue &v) -> std::optional<qint64> {
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return json::intOf(v);
    };
    // A missing, null or unreadable state counts as open just as 1 does, so a stored decision may
    // replace it. An incoming 2 or 3 is a decision of its own and is kept.
    const auto isOpen = [&](const QJsonValue &v) {
        const auto x = number(v);
        return !x || *x == 1;
    };
    const QString kStatus = QStringLiteral("status");
    const QString kInvitee = QStringLiteral("inviteeStatus");
    const QString kAdmin = QStringLiteral("adminStatus");

    bool changed = false;
    const auto storedStatus = number(s.value(kStatus));
    // A stored status other than 0 and 1 overrides the incoming one, whatever that says. A present
    // value that cannot be read as a number falls under this as well, because an empty optional
    // differs from both.
    if (!s.value(kStatus).isNull() && !s.value(kStatus).isUndefined() && storedStatus != 0 && storedStatus != 1) {
        n.insert(kStatus, s.value(kStatus));
        changed = true;
    }
    const auto storedInvitee = number(s.value(kInvitee));
    if ((storedInvitee == 2 || storedInvitee == 3) && isOpen(n.value(kInvitee))) {
        n.insert(kInvitee, s.value(kInvitee));
        changed = true;
    }
    const auto storedAdmin = number(s.value(kAdmin));
    // The last of the three checks. When the stored approval is decided, the incoming one is
    // decided too and nothing was put back before, there is nothing to merge. The flag is not set
    // after the insert because it is not read again.
    if (storedAdmin == 2 || storedAdmin == 3) {
        if (isOpen(n.value(kAdmin)))
            n.insert(kAdmin, s.value(kAdmin));
        else if (!changed)
            return std::nullopt;
    } else if (!changed) {
        return std::nullopt;
    }

    // The overall status follows from the merged states, and the first matching case wins. Invitee
    // 2 with admin 1 and approval needed gives 1, still open; invitee 2 with admin 2, or with no
    // approval needed, gives 2; otherwise a 3 on either side gives 3. This may replace the status
    // put back above; in other combinations the status stays.
    const auto invitee = number(n.value(kInvitee));
    const auto admin = number(n.value(kAdmin));
    const bool needsApproval = n.value(QStringLiteral("needAdminApprove")) == QJsonValue(true);
    if (invitee == 2 && admin == 1 && needsApproval)
        n.insert(kStatus, 1);
    else if (invitee == 2 && admin == 2)
        n.insert(kStatus, 2);
    else if (invitee == 2 && !needsApproval)
        n.insert(kStatus, 2);
    else if (invitee == 3 || admin == 3)
        n.insert(kStatus, 3);

    // An incoming card may leave a state out altogether. The stored one is then kept, even when it
    // is still open.
    for (const QString &key : {kInvitee, kAdmin}) {
        const QJsonValue sv = s.value(key);
        const QJsonValue nv = n.value(key);
        if (!sv.isUndefined() && !sv.isNull() && (nv.isUndefined() || nv.isNull()))
            n.insert(key, sv);
    }
    return compactJson(n);
}

bool MessageStore::isOptimisticId(const QString &id)
{
    // The same two prefixes as in kOptimisticId. If they differed, a pending row could be saved
    // that the service's copy cannot find, and the message would show twice.
    return id.startsWith(QLatin1String("temp_")) || id.startsWith(QLatin1String("tmp_"));
}

void MessageStore::saveMessage(SqlConnection &c, const MessageEntity &incoming)
{
    QElapsedTimer clock;
    clock.start();
    MessageEntity m = incoming;

    // A recall event acts on its target and leaves no row of its own. Without a target id there is
    // nothing to do.
    if (isRecallEvent(m)) {
        const QString target = m.content.trimmed();
        if (!target.isEmpty())
            recallMessage(c, m.userId, m.sessionId, target, m.isSelf ? QStringLiteral("你") : QStringLiteral("对方"));
        return;
    }

    // The stored row is looked for from the strongest tie to the weakest: the same id, then an own
    // row under a temporary id, then the card of the same invitation. Finding one means an update
    // that keeps the row's database id, even if its message id changes; finding none means an
    // insert.
    std::optional<MessageEntity> stored = findByMessageId(c, m.userId, m.messageId);
    if (stored && clashesBySender(*stored, m))
        return;
    // Only the service's copy of an own message takes its pending row over: two pending sends
    // (two pictures picked together, the same text twice) stay two rows.
    if (!stored && m.isSelf && !isOptimisticId(m.messageId)) {
        // A failure of this look-up only costs the match: the message is then inserted as a new
        // row and not lost.
        try {
            stored = findOptimisticMatch(c, m);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== saveMessage match temporary message error: %1 ======")
                           .arg(QString::fromUtf8(e.what())));
        }
    }
    if (!stored && isInviteCard(m)) {
        try {
            if (const auto inviteId = inviteIdOf(m)) {
                const QList<MessageEntity> cards = findInviteCards(c, m.userId, *inviteId);
                // Only a single card is a clear match. With two or more there is no telling which
                // one this copy stands for, so it gets its own row.
                if (cards.size() == 1) {
                    stored = cards.first();
                    if (const auto merged = mergeInviteCard(stored->content, m.content))
                        m.content = *merged;
                }
            }
        } catch (const std::exception &) {
            // The card is then stored as it came.
        }
    }

    if (!stored) {
        // The look-up above read every row this id could clash with. A plain insert: REPLACE would
        // also make the text index delete a row that is not there first.
        insertRow<MessagesTable>(c, companionOfRow(m, false));
    } else {
        // The notice has replaced the content of this row, and a late copy of the message must not
        // bring the words back.
        if (stored->status == MessageStatus::recalled) {
            debugPrint(QStringLiteral("====== saveMessage SKIPPED: message %1 is already recalled (status=3) ======")
                           .arg(m.messageId));
            return;
        }
        // The incoming time is used first, then the stored one, then the present. A copy with time
        // 0 for a row stored at 5000 leaves it at 5000, so a message without a time does not fall
        // to the bottom of the chat.
        const qint64 t = m.timestamp > 0 ? m.timestamp : stored->timestamp > 0 ? stored->timestamp : nowMs();
        // The incoming message supplies the row, its message id and read flag included. The
        // database id, both times, the extra JSON and the type are then settled one by one.
        MessageEntity row = m;
        row.id = stored->id;
        row.timestamp = t;
        row.sendTime = t;
        row.extraJson = mergedExtra(stored->extraJson, m.extraJson);
        // The service's number for the kind the row already names is no change.
        if (sameKind(stored->type, m.type))
            row.type = stored->type;
        // The echo of a message confirmed before it came changes nothing: no write transaction for it.
        if (row == *stored)
            return;
        updateChangedRow<MessagesTable>(c, *stored, row);
    }
    debugPrint(QStringLiteral("⏱️ [DB PERF] saveMessage 成功 | 耗时: %1ms | sessionId: %2 | msgId: %3")
                   .arg(clock.elapsed())
                   .arg(m.sessionId, m.messageId));
}

namespace {
std::optional<SessionFillRequest> saveAndUpdateSession(SqlConnection &tx, const MessageEntity &message,
                                                       const QString &previewPrefix, bool incrementUnread)
{
    // The message goes first and its conversation follows, and both callers wrap the two in one
    // transaction, so a preview is not left without its message. The prefix goes into the preview
    // only; the stored message keeps its own content.
    MessageStore::saveMessage(tx, message);
    MessageEntity preview = message;
    if (!previewPrefix.isEmpty())
        preview.content = previewPrefix + message.content;
    return SessionStore::updateSessionOnMessage(tx, message.userId, message.sessionId, preview, incrementUnread);
}
} // namespace

std::optional<SessionFillRequest> MessageStore::saveMessageAndUpdateSession(SqlConnection &c,
                                                                          const MessageEntity &message,
                                                                          const QString &previewPrefix,
                                                                          bool incrementUnread)
{
    return c.transaction(
        [&](SqlConnection &tx) { return saveAndUpdateSession(tx, message, previewPrefix, incrementUnread); });
}

std::optional<SessionFillRequest> MessageStore::savePendingMessage(SqlConnection &c, const MessageEntity &message)
{
    return c.unsyncedTransaction(
        [&](SqlConnection &tx) { return saveAndUpdateSession(tx, message, QString(), false); });
}

// The batch form of saveMessage, with a fixed order: drop what was cleared, set recall events
// aside, find the stored rows, write in one transaction, apply the recalls, refresh the previews.
// Recalls follow the write so that an event can recall a message of the same batch. The account
// for all look-ups is that of the first message, so a batch must belong to one account.
SessionFillRequests MessageStore::saveMessages(SqlConnection &c, const QList<MessageEntity> &input)
{
    SessionFillRequests fills;
    if (input.isEmpty())
        return fills;
    QElapsedTimer clock;
    clock.start();
    const QString account = input.first().userId;

    // Drop what the user cleared.
    QSet<QString> keySet;
    // A clear may be recorded under a conversation whose session id or target id equals any of
    // these three, so all of them are collected for one query.
    for (const MessageEntity &m : input) {
        for (const QString &k : {m.sessionId, m.recvId, m.sendId}) {
            if (!k.isEmpty())
                keySet.insert(k);
        }
    }
    const QString keys = jsonArrayText(keySet.values());
    QHash<QString, qint64> clearTimes;
    for (const SessionEntity &s : selectRows<SessionsTable>(
             c,
             std::string("WHERE ") + kOwned
                 + " AND (\"session_id\" IN (SELECT value FROM json_each(?)) OR \"target_id\" IN (SELECT value FROM "
                   "json_each(?)))",
             account, keys, keys)) {
        if (s.clearTimestamp <= 0)
            continue;
        // The time is filed under both ids of the conversation, so that a message naming only the
        // peer or group finds it too.
        clearTimes.insert(s.sessionId, s.clearTimestamp);
        if (s.targetId && !s.targetId->isEmpty())
            clearTimes.insert(*s.targetId, s.clearTimestamp);
    }
    const auto clearTimeOf = [&clearTimes](const MessageEntity &m) -> qint64 {
        // The session id is tried before receiver and sender, and the first one with a clear time
        // decides. No hit gives 0, which means never cleared.
        for (const QString &k : {m.sessionId, m.recvId, m.sendId}) {
            if (const auto it = clearTimes.constFind(k); it != clearTimes.constEnd())
                return it.value();
        }
        return 0;
    };
    QList<MessageEntity> kept;
    for (const MessageEntity &m : input) {
        const qint64 cleared = clearTimeOf(m);
        // The moment of clearing belongs to the cleared part: with a clear at 5000 a message at
        // 5000 is dropped and one at 5001 is kept.
        if (cleared < 1 || m.timestamp > cleared)
            kept.append(m);
    }
    if (kept.isEmpty())
        return fills;

    struct Recall {
        bool isSelf;
        QString sessionId;
        QString targetMsgId;
        QString userId;
    };
    QList<Recall> recalls;
    QList<MessageEntity> ordinary;
    for (const MessageEntity &m : kept) {
        if (isRecallEvent(m)) {
            const QString target = m.content.trimmed();
            if (!target.isEmpty())
                recalls.append({m.isSelf, m.sessionId, target, m.userId});
        } else {
            ordinary.append(m);
        }
    }
    // Called on each way out from here on, so a batch of nothing but recall events, or one whose
    // other messages were all dropped, still has its recalls applied.
    const auto applyRecalls = [&]() {
        for (const Recall &r : recalls)
            recallMessage(c, r.userId, r.sessionId, r.targetMsgId, r.isSelf ? QStringLiteral("你") : QStringLiteral("对方"));
    };
    if (ordinary.isEmpty()) {
        applyRecalls();
        return fills;
    }

    QStringList ids;
    ids.reserve(ordinary.size());
    for (const MessageEntity &m : ordinary)
        ids << m.messageId;
    // Maps an incoming message id to the stored row it will be written over. The two passes below
    // add pending rows and invitation cards under the incoming id, so the write loop can treat all
    // three kinds of match alike.
    QHash<QString, MessageEntity> existing;
    for (const MessageEntity &row : selectRows<MessagesTable>(
             c, std::string("WHERE ") + kOwned + " AND \"message_id\" IN (SELECT value FROM json_each(?))", account,
             jsonArrayText(ids)))
        existing.insert(row.messageId, row);
    ordinary.removeIf([&existing](const MessageEntity &m) {
        const auto found = existing.constFind(m.messageId);
        return found != existing.constEnd() && clashesBySender(found.value(), m);
    });
    if (ordinary.isEmpty()) {
        applyRecalls();
        return fills;
    }

    // A history or repair page may hold the service's copy of an own message whose reply
    // never came (the client ended, the link dropped): it takes that row over, as the echo does.
    QSet<qint64> taken;
    // Each pending row may stand for one message only. If "ok" was sent twice and rows 4 and 5 are
    // both pending, the first copy takes one of them and the second copy the other; without the
    // set both would claim the same row and one message would vanish.
    for (const MessageEntity &m : ordinary) {
        if (existing.contains(m.messageId) || !m.isSelf || isOptimisticId(m.messageId))
            continue;
        if (const auto own = findOptimisticMatch(c, m, taken)) {
            taken.insert(own->id);
            existing.insert(m.messageId, *own);
        }
    }

    for (MessageEntity &m : ordinary) {
        // Only cards still without a stored row are looked up by their invitation. As in
        // saveMessage, the match counts only when there is exactly one card, and the stored
        // decisions are merged into the incoming content.
        if (existing.contains(m.messageId) || !isInviteCard(m))
            continue;
        try {
            const auto inviteId = inviteIdOf(m);
            if (!inviteId)
                continue;
            const QList<MessageEntity> cards = findInviteCards(c, account, *inviteId);
            if (cards.size() != 1)
                continue;
            existing.insert(m.messageId, cards.first());
            if (const auto merged = mergeInviteCard(cards.first().content, m.content))
                m.content = *merged;
        } catch (const std::exception &) {
            // This card is stored as it came.
        }
    }

    c.transaction([&](SqlConnection &tx) {
        // Several messages of a batch can map to the same stored row, for example two copies of
        // one invitation. The time written last is remembered per row because the rows in the map
        // are not refreshed while the loop writes.
        QHash<qint64, qint64> chosenTimestamp;
        for (const MessageEntity &m : ordinary) {
            const auto found = existing.constFind(m.messageId);
            if (found == existing.constEnd()) {
                // Replacing lets an id that comes twice in one batch, and was not stored before,
                // end as one row holding the later copy.
                insertRow<MessagesTable>(tx, companionOfRow(m, false), InsertMode::OrReplace);
                continue;
            }
            const MessageEntity &r = found.value();
            if (r.status == MessageStatus::recalled) {
                // Only the time of a recalled row may change. recallMessage stamps the present on
                // a notice whose message was not stored, and a later page brings the real time. A
                // difference of up to 60000 ms is left alone: a notice at 1000000 stays for a copy
                // at 1060000 and moves for one at 1060001.
                if (m.timestamp < 1 || std::llabs(r.timestamp - m.timestamp) <= 60000)
                    continue;
                MessagesCompanion times;
                times.timestamp = m.timestamp;
                times.sendTime = m.sendTime;
                updateRows<MessagesTable>(tx, times, "WHERE \"id\" = ?", r.id);
                continue;
            }
            MessageEntity row = m;
            row.id = r.id;
            // A row already filed under the full private form keeps it. Taking over a bare id from
            // the incoming copy would move the message to another key.
            if (r.sessionId.startsWith(QLatin1String("p2p_")) && !m.sessionId.startsWith(QLatin1String("p2p_")))
                row.sessionId = r.sessionId;
            const qint64 before = chosenTimestamp.value(r.id, r.timestamp);
            // The time of a row never goes back. Stored at 100 with copies at 300 and then 200, it
            // ends at 300.
            row.timestamp = std::max(m.timestamp, before);
            chosenTimestamp.insert(r.id, row.timestamp);
            row.extraJson = mergedExtra(r.extraJson, m.extraJson);
            insertRow<MessagesTable>(tx, row, InsertMode::OrReplace);
        }
    });

    applyRecalls();

    // One preview refresh per conversation, from its newest message of the batch.
    QList<QString> order;
    // Holds the newest message of each conversation, while the list beside it keeps the order in
    // which the conversations first appeared. On equal times the earlier item stays. Messages
    // without a session id have no preview to refresh.
    QHash<QString, MessageEntity> newest;
    for (const MessageEntity &m : ordinary) {
        if (m.sessionId.isEmpty())
            continue;
        const auto it = newest.find(m.sessionId);
        if (it == newest.end()) {
            order.append(m.sessionId);
            newest.insert(m.sessionId, m);
        } else if (m.timestamp > it->timestamp) {
            *it = m;
        }
    }
    for (const QString &sessionId : order) {
        const MessageEntity &m = newest.value(sessionId);
        // The messages are written by now, so a preview that fails is only logged and the other
        // conversations still get theirs. The unread count is not raised by a batch.
        try {
            if (auto fill = SessionStore::updateSessionOnMessage(c, m.userId, sessionId, m, false))
                fills.push_back(*fill);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== Error updating session preview on saveMessages: %1 ======")
                           .arg(QString::fromUtf8(e.what())));
        }
    }
    debugPrint(QStringLiteral("⏱️ [DB PERF] saveMessages 批量保存完成 | 传入: %1条, 过滤有效: %2条, 撤回事件: %3条 | 耗时: %4ms")
                   .arg(input.size())
                   .arg(ordinary.size())
                   .arg(recalls.size())
                   .arg(clock.elapsed()));
    return fills;
}

// Rows of all accounts are covered, as the condition names none. A send still under way looks
// exactly like one that was cut off, so this must run before the first new send is stored. Returns
// how many rows were marked.
int MessageStore::failInterruptedSends(SqlConnection &c)
{
    // The optimistic index's own terms, so both statements read only that index. Read first: a
    // write would wait out another program's lock at every start, with nothing to change.
    static const std::string interrupted = storesql::integerList({MessageStatus::sending, MessageStatus::uploading});
    const std::string pending = "\"is_self\" = 1 AND \"status\" IN " + echoCandidateStatuses() + " AND "
        + kOptimisticId + " AND \"status\" IN " + interrupted;
    if (c.queryInteger("SELECT EXISTS (SELECT 1 FROM \"messages\" WHERE " + pending + ")").value_or(0) == 0)
        return 0;
    const int failed =
        c.execute("UPDATE \"messages\" SET \"status\" = ? WHERE " + pending, qint64(MessageStatus::failed));
    if (failed > 0)
        debugPrint(QStringLiteral("====== %1 sends cut off by the last exit marked failed ======").arg(failed));
    return failed;
}

void MessageStore::recallMessage(SqlConnection &c, const QString &userId, const QString &sessionId,
                                 const QString &targetMessageId, const QString &actor)
{
    const QString notice = actor + QStringLiteral("撤回了一条消息");
    // Only rows under the account's own id are recalled. A row of the empty account is not found
    // here, and the event then leaves a notice under the account itself.
    const auto target = selectOne<MessagesTable>(c, "WHERE \"user_id\" = ? AND \"message_id\" = ?", userId,
                                                 targetMessageId);
    // An event may only recall a message of its own conversation.
    if (target && !belongsTo(*target, sessionId, userId)) {
        debugPrint(QStringLiteral("====== recallMessage SKIPPED: message %1 is not in %2 ======")
                       .arg(targetMessageId, sessionId));
        return;
    }
    auto session = SessionStore::getSession(c, userId, sessionId);
    // Worked out before the update below, which marks the row as read and would hide the answer.
    // Only a peer's message that is really among the unread may lower the count later.
    const bool wasUnread = target && !target->isRead && !target->isSelf && session
        && amongUnread(c, *target, session->unreadCount);
    if (target) {
        // The row is rewritten in place: its id, sender and times are not touched, so the notice
        // stands where the message stood in the chat.
        MessagesCompanion notice21;
        notice21.type = QStringLiteral("21");
        notice21.content = notice;
        notice21.isRead = true;
        notice21.status = MessageStatus::recalled;
        notice21.messageType = FrameType::textTip;
        updateRows<MessagesTable>(c, notice21, "WHERE \"user_id\" = ? AND \"message_id\" = ?", userId,
                                  targetMessageId);
    } else {
        // The message has not arrived yet, so a notice is stored under its id. When a late copy
        // comes, the save paths find a recalled row and do not show the message. The present time
        // stands in until a later batch brings the real one.
        const qint64 now = nowMs();
        MessagesCompanion row = MessagesCompanion::insert(targetMessageId, sessionId, userId, sessionId,
                                                          QStringLiteral("21"), notice, now);
        row.userId = userId;
        row.sendTime = now;
        row.isRead = true;
        row.isSelf = false;
        row.status = MessageStatus::recalled;
        row.messageType = FrameType::textTip;
        row.extraJson.emplace();
        row.seqNo.emplace();
        insertRow<MessagesTable>(c, row, InsertMode::OrReplace);
    }
    if (!session)
        return;
    // The clamp keeps a count that is already 0 from turning negative.
    if (wasUnread)
        session->unreadCount = std::clamp<qint64>(session->unreadCount - 1, 0, 999999);
    // The preview changes only if it shows the recalled message; the text of a newer message
    // stays.
    if (session->lastMessageId == targetMessageId) {
        session->lastMessage = notice;
        session->lastMessageContent = notice;
    }
    upsertRow<SessionsTable>(c, *session);
}

namespace {
// The pending row `tempId` completed under the service's id. `pending` is that row when the
// caller has read it already in this transaction; without it the row is read here.
void completeSend(SqlConnection &tx, const QString &content, const QString &serverId, const QString &tempId,
                  qint64 status, const QString &userId, std::optional<qint64> seqNo, std::optional<qint64> timestamp,
                  std::optional<MessageEntity> pending)
{
    const auto complete = [&](MessageEntity row) {
        row.status = status;
        row.content = content;
        // A positive time from the service replaces both times, so the message takes its place
        // among the others by the service's clock. Without one the row stays where it was, and its
        // send time is set to match.
        if (timestamp && *timestamp > 0) {
            row.timestamp = *timestamp;
            row.sendTime = *timestamp;
        } else {
            row.sendTime = row.timestamp;
        }
        if (seqNo)
            row.seqNo = *seqNo;
        return row;
    };
    // The echo may have been stored before the reply to the send was handled, which leaves two
    // rows for one message. The row under the service's id then stays and is completed, and the
    // temporary one goes. If the stored row is already recalled, it is left as it is.
    if (const auto server = findByMessageId(tx, userId, serverId)) {
        // A failed send completes under its own temporary id: that row is the one to keep.
        if (serverId != tempId)
            tx.execute(std::string("DELETE FROM \"messages\" WHERE ") + kOwned + " AND \"message_id\" = ?", userId,
                       tempId);
        if (server->status != MessageStatus::recalled)
            updateChangedRow<MessagesTable>(tx, *server, complete(*server));
        return;
    }
    const std::optional<MessageEntity> optimistic = pending ? std::move(pending) : findByMessageId(tx, userId, tempId);
    // A pending row that is gone was deleted or cleared in the meantime, so nothing is written and
    // it does not come back.
    if (!optimistic || optimistic->status == MessageStatus::recalled)
        return;
    MessageEntity row = complete(*optimistic);
    // Only the message id changes hands. The database id stays, so the row remains the same one to
    // a page that is refreshed by row ids.
    row.messageId = serverId;
    updateChangedRow<MessagesTable>(tx, *optimistic, row);
}
} // namespace

void MessageStore::updateMessageStatusAndId(SqlConnection &c, const QString &content, const QString &serverId,
                                            const QString &tempId, qint64 status, const QString &userId,
                                            std::optional<qint64> seqNo, std::optional<qint64> timestamp)
{
    c.transaction([&](SqlConnection &tx) {
        completeSend(tx, content, serverId, tempId, status, userId, seqNo, timestamp, std::nullopt);
    });
}

MessageStore::SentConfirmation MessageStore::confirmSentMessage(SqlConnection &c, const QString &tempId,
                                                               const MessageEntity &confirmed,
                                                               std::optional<qint64> serverTime, bool requireRow)
{
    // The row, the preview and the look at the sequence numbers share one transaction, so all
    // three see the same state. With requireRow, a missing pending row ends it with confirmed
    // still false and the preview untouched; without it, confirmed is set even if no row was there
    // to complete.
    return c.transaction([&](SqlConnection &tx) {
        SentConfirmation out;
        std::optional<MessageEntity> pending;
        if (requireRow) {
            pending = findByMessageId(tx, confirmed.userId, tempId);
            if (!pending)
                return out;
        }
        completeSend(tx, confirmed.content, confirmed.messageId, tempId, confirmed.status, confirmed.userId,
                     confirmed.seqNo, serverTime, std::move(pending));
        out.confirmed = true;
        out.fill = SessionStore::updateSessionOnMessage(tx, confirmed.userId, confirmed.sessionId, confirmed, false);
        // The message's own number is left out, so the caller can compare the two: a confirmed
        // number of 12 with a local maximum of 10 means that 11 is not stored here.
        if (confirmed.seqNo && *confirmed.seqNo > 0)
            out.localMaxSeqNo = getMaxSeqNoOfSession(tx, confirmed.userId, confirmed.sessionId, confirmed.seqNo);
        return out;
    });
}

void MessageStore::markSentMessagesAsRead(SqlConnection &c, const QString &userId, const QString &sessionId)
{
    // The conversation's rows may be stored under more than one form of its id, so all of them are
    // passed. Only the user's own messages are marked, and the test for 0 leaves rows already
    // marked unwritten.
    const QStringList keys = SessionIdUtil::storedForms(sessionId, userId);
    c.execute("UPDATE \"messages\" SET \"is_read\" = 1 WHERE \"user_id\" = ? AND \"session_id\" IN (SELECT value FROM "
              "json_each(?)) AND \"is_self\" = 1 AND \"is_read\" = 0",
              userId, jsonArrayText(keys));
}

void MessageStore::updateGroupInviteStatus(SqlConnection &c, const QString &userId, const QString &inviteId,
                                           qint64 status, std::optional<qint64> inviteeStatus,
                                           std::optional<qint64> adminStatus)
{
    // All cards of the invitation are updated, each on its own: a failure is thrown and caught
    // within the loop, logged, and does not keep the next card from its new status. A state that
    // is not given stays as the card has it.
    for (const MessageEntity &card : findInviteCards(c, userId, inviteId)) {
        try {
            auto content = decodeObject(card.content);
            if (!content)
                throw std::runtime_error("content is not a JSON object");
            content->insert(QStringLiteral("status"), status);
            if (inviteeStatus)
                content->insert(QStringLiteral("inviteeStatus"), *inviteeStatus);
            if (adminStatus)
                content->insert(QStringLiteral("adminStatus"), *adminStatus);
            MessagesCompanion update;
            update.content = compactJson(*content);
            updateRows<MessagesTable>(c, update, "WHERE \"id\" = ?", card.id);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== updateGroupInviteStatus error: %1 ======").arg(QString::fromUtf8(e.what())));
        }
    }
}

QList<MessageEntity> MessageStore::getMessagePage(SqlConnection &c, const QString &userId, const QString &sessionId,
                                                  int limit)
{
    return visiblePage(c, userId, sessionId, limit);
}

// Brings a page up to date by reading only the rows that changed. Nothing as a result means the
// answer cannot be worked out from the old page, and the caller has to read the page anew. The old
// page must come from the same conversation and limit.
std::optional<QList<MessageEntity>> MessageStore::refreshMessagePage(SqlConnection &c, const QString &userId,
                                                                     const QString &sessionId, int limit,
                                                                     QList<MessageEntity> last,
                                                                     const std::vector<qint64> &changedIds)
{
    if (limit <= 0)
        return std::nullopt;
    if (changedIds.empty())
        return last;
    // A binary search, so changedIds must be sorted in ascending order.
    const auto changed = [&changedIds](qint64 id) {
        return std::binary_search(changedIds.begin(), changedIds.end(), id);
    };
    const auto before = [](const MessageEntity &a, const MessageEntity &b) {
        return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.id > b.id;
    };
    // Rows past a full page were not read, so a changed row may only land within it; and rows
    // leaving a full page must leave enough behind.
    const bool full = last.size() >= limit;
    // For a limit of 3 and a page with times 9, 8 and 7, a changed row now at 5 is not taken,
    // because an unread row at 6 might come before it. If the row at 8 was deleted, two remain and
    // the page must be read again. A page that was not full held the whole conversation, so it has
    // no edge.
    const std::optional<MessageEntity> edge = full ? std::optional<MessageEntity>(last.back()) : std::nullopt;
    QList<MessageEntity> rows;
    rows.reserve(limit);
    for (const MessageEntity &m : std::as_const(last))
        if (!changed(m.id))
            rows.append(m);
    for (MessageEntity &m : visiblePage(c, userId, sessionId, limit, &changedIds))
        if (!edge || !before(*edge, m))
            rows.append(std::move(m));
    if (full && rows.size() < limit)
        return std::nullopt;
    std::sort(rows.begin(), rows.end(), before);
    // New messages push the oldest rows off the end, so the page keeps its size.
    if (rows.size() > limit)
        rows.resize(limit);
    return rows;
}

std::optional<MessageEntity> MessageStore::getLastMessageOfSession(SqlConnection &c, const QString &userId,
                                                                   const QString &sessionId)
{
    // Event rows that a chat never shows are passed over, so this may be older than the newest row
    // stored.
    const QList<MessageEntity> page = visiblePage(c, userId, sessionId, 1);
    if (page.isEmpty())
        return std::nullopt;
    return page.first();
}

std::optional<qint64> MessageStore::getMaxSeqNoOfSession(SqlConnection &c, const QString &userId,
                                                         const QString &sessionId, std::optional<qint64> excludeSeqNo)
{
    // One indexed maximum per account key and per way a row belongs to the conversation. Each
    // correlated maximum has only equalities before seq_no, so SQLite reads one index entry for
    // it; an OR, or IN lists over the index's leading columns, would walk the whole conversation.
    const std::string bound = excludeSeqNo ? " AND \"seq_no\" < ?3" : "";
    // The parameters are numbered because the branches share them: ?1 the account keys, ?2 the
    // session keys, ?3 the upper bound, ?4 the session id as given. The bound is strict, so the
    // result is the largest number below the excluded one and not merely another one.
    const auto branch = [&bound](const char *condition, const char *sources) {
        return std::string("SELECT (SELECT MAX(\"seq_no\") FROM \"messages\" WHERE \"user_id\" = u.value AND ")
            + condition + bound + ") AS m FROM json_each(?1) u" + sources;
    };
    const std::string sql = "SELECT MAX(m) FROM (" + branch("\"session_id\" = k.value", ", json_each(?2) k")
        + " UNION ALL " + branch("\"recv_id\" = ?4", "") + " UNION ALL " + branch("\"send_id\" = ?4", "") + ")";
    const QString keys = jsonArrayText(_buildSessionIdSet(sessionId).values());
    // Without a bound ?3 does not occur in the text, yet ?4 still makes it a statement of four
    // parameters. The 0 bound in its place has no effect.
    return c.queryInteger(sql, jsonArrayText({userId, QString()}), keys, excludeSeqNo.value_or(0), sessionId);
}

QList<MessageStore::SeqGap> MessageStore::conversationsWithSeqGap(SqlConnection &c, const QString &userId)
{
    struct Candidate {
        QString sessionId;
        qint64 last = 0;
    };
    // The list is read to its end before the loop below starts, because that loop writes to the
    // table it is read from.
    std::vector<Candidate> behind;
    {
        // Only the conversations whose last number is ahead of what the store remembers holding.
        StatementRef s = c.prepare("SELECT \"session_id\", \"last_seq_no\" FROM \"sessions\" WHERE \"user_id\" = ? "
                                   "AND \"last_seq_no\" > \"local_seq_no\"");
        sqlbind::bindAll(*s, userId);
        while (s->executeStep())
            behind.push_back({QString::fromStdString(s->getColumn(0).getString()), s->getColumn(1).getInt64()});
    }
    // The remembered number can lag (rows stored under another form of the id, or by a
    // path that does not keep it): each candidate is counted in full, and remembered when whole.
    QList<SeqGap> gaps;
    for (const Candidate &candidate : behind) {
        const qint64 localMax = getMaxSeqNoOfSession(c, userId, candidate.sessionId).value_or(0);
        // With a last number of 20 and a remembered 15, a real maximum of 17 is reported as a gap
        // from 17 to 20. A real maximum of 20 is no gap; it is written back, so the conversation
        // is not a candidate next time.
        if (candidate.last > localMax) {
            gaps.append(SeqGap{candidate.sessionId, localMax, candidate.last});
            continue;
        }
        c.execute("UPDATE \"sessions\" SET \"local_seq_no\" = ? WHERE \"user_id\" = ? AND \"session_id\" = ?",
                  localMax, userId, candidate.sessionId);
    }
    return gaps;
}

std::optional<MessageEntity> MessageStore::getMessageByMessageId(SqlConnection &c, const QString &userId,
                                                                 const QString &messageId)
{
    return findByMessageId(c, userId, messageId);
}

std::optional<QString> MessageStore::readReportId(SqlConnection &c, const QString &userId, const QString &sessionId,
                                                  const std::optional<QString> &lastMessageId)
{
    const auto madeHere = [](const MessageEntity &m) {
        return isOptimisticId(m.messageId) || hasMadeHereIdMark(m.extraJson);
    };
    // The given id is used unless it was made here. If no row is stored under it, nothing speaks
    // against it and it is returned as it came.
    if (lastMessageId && !lastMessageId->isEmpty() && !isOptimisticId(*lastMessageId)) {
        const std::optional<MessageEntity> row = findByMessageId(c, userId, *lastMessageId);
        if (!row || !madeHere(*row))
            return lastMessageId;
    }
    // The newest rows are looked at; a conversation of nothing but events has no id to name.
    constexpr int kLookedAt = 50;
    // Walks from the newest visible message back to the first whose id the service knows. When all
    // of the rows looked at carry ids made here, there is nothing to report.
    for (const MessageEntity &m : visiblePage(c, userId, sessionId, kLookedAt)) {
        if (!madeHere(m))
            return m.messageId;
    }
    return std::nullopt;
}

qint64 MessageStore::countMessagesSince(SqlConnection &c, const QString &userId, const QString &sessionId,
                                        qint64 since)
{
    // One indexed branch per way a row belongs to the conversation; UNION keeps a row
    // that matches two of them from counting twice.
    const std::string owned = "\"user_id\" IN (?1, '')";
    // The lower bound is inclusive, so a message exactly at since counts. The receiver and sender
    // parts compare with the id as given, while the first part also accepts a group's bare id.
    const std::string sql = "SELECT COUNT(*) FROM (SELECT \"id\" FROM \"messages\" WHERE " + owned
        + " AND \"session_id\" IN (SELECT value FROM json_each(?2)) AND \"timestamp\" >= ?3"
          " UNION SELECT \"id\" FROM \"messages\" WHERE "
        + owned + " AND \"recv_id\" = ?4 AND \"timestamp\" >= ?3 UNION SELECT \"id\" FROM \"messages\" WHERE " + owned
        + " AND \"send_id\" = ?4 AND \"timestamp\" >= ?3)";
    QStringList keys{sessionId};
    if (sessionId.startsWith(QLatin1String("group_")))
        keys << sessionId.mid(6);
    return c.queryInteger(sql, userId, jsonArrayText(keys), since, sessionId).value_or(0);
}

QList<MessageEntity> MessageStore::searchSessionMessagesByType(SqlConnection &c, const QString &userId,
                                                               const QString &sessionId, const QStringList &types,
                                                               const QList<qint64> &messageTypes)
{
    // A row matches when its number is in one list or its type text in the other, so a caller can
    // cover rows that fill only one of the columns. An empty list matches nothing by itself.
    QJsonArray numbers;
    for (qint64 n : messageTypes)
        numbers.append(n);
    return selectRows<MessagesTable>(
        c,
        std::string("WHERE ") + kOwned + " AND " + searchSessionCondition()
            + " AND (\"message_type\" IN (SELECT value FROM json_each(?)) OR \"type\" IN (SELECT value FROM "
              "json_each(?))) "
            + kChatOrder,
        userId, sessionId, QString(sessionId).remove(QStringLiteral("group_")),
        QString::fromUtf8(json::encode(numbers)), jsonArrayText(types));
}

QList<MessageEntity> MessageStore::searchSessionMessages(SqlConnection &c, const QString &userId,
                                                         const QString &sessionId, const QString &keyword)
{
    const std::optional<QString> pattern = containsPattern(keyword);
    // A keyword that gives no pattern finds nothing, instead of matching the whole conversation.
    if (!pattern)
        return {};
    const QString bare = QString(sessionId).remove(QStringLiteral("group_"));
    // The LIKE stays on every path: the index only narrows the rows, the answer is the same.
    const std::string matching = std::string("WHERE ") + kOwned + " AND " + searchSessionCondition() + " AND "
        + storesql::searchableText("messages") + " AND lower(\"content\") LIKE ? ESCAPE '\\' ";
    // Length is counted in code points: two emoji take four units in a QString but are two
    // characters, so they go the LIKE way. So do keywords of one or two letters.
    const QString needle = keyword.trimmed().toLower();
    // Trigrams cannot find fewer than three characters.
    if (needle.toUcs4().size() < 3)
        return selectRows<MessagesTable>(c, matching + kChatOrder, userId, sessionId, bare, *pattern);

    // Quoting makes the keyword one phrase, so words such as AND or a star in it are searched for
    // and not read as operators. An inner quote is doubled: a"b becomes "a""b".
    const QString phrase = u'"' + QString(needle).replace(u'"', QStringLiteral("\"\"")) + u'"';
    // The conversation's conditions are left out of the index choice (unary +): driving from the
    // text index reads the hits, not the conversation.
    const std::string indexed = std::string("WHERE \"id\" IN (SELECT rowid FROM message_search WHERE message_search "
                                            "MATCH ?) AND (+\"user_id\" = ? OR +\"user_id\" = '') AND "
                                            "(+\"session_id\" = ? OR +\"session_id\" = ?) AND ")
        + storesql::searchableText("messages") + " AND lower(\"content\") LIKE ? ESCAPE '\\' ";
    QList<MessageEntity> found = selectRows<MessagesTable>(c, indexed, phrase, userId, sessionId, bare, *pattern);
    // Rows an upgraded file held that the index has not taken in yet.
    const qint64 below = c.queryInteger("SELECT below FROM message_search_fill").value_or(0);
    // The index is filled from the newest row downwards. With the mark at 500, rows below 500 are
    // searched by LIKE and added to the hits of the index; at 0 the index is complete and this
    // step falls away.
    if (below > 0)
        found += selectRows<MessagesTable>(c, matching + "AND \"id\" < ? ", userId, sessionId, bare, *pattern, below);
    // The two parts come without an order of their own, so they are brought into the chat order
    // here.
    std::sort(found.begin(), found.end(), [](const MessageEntity &a, const MessageEntity &b) {
        return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.id > b.id;
    });
    return found;
}

bool MessageStore::fillSearchIndexBatch(SqlConnection &c, int batch)
{
    const qint64 below = c.queryInteger("SELECT below FROM message_search_fill").value_or(0);
    if (below <= 0)
        return false;
    // Finds the lowest id of the next batch. With the mark at 1001, a batch of 100 and no missing
    // ids, low is 901 and rows 901 to 1000 are taken in. When fewer rows than a batch remain there
    // is no such row, and 0 takes in all that are left.
    const qint64 low = c.queryInteger("SELECT \"id\" FROM \"messages\" WHERE \"id\" < ? ORDER BY \"id\" DESC "
                                      "LIMIT 1 OFFSET ?",
                                      below, qint64(batch - 1))
                           .value_or(0);
    c.execute("INSERT INTO message_search (rowid, content) SELECT \"id\", \"content\" FROM \"messages\" WHERE "
              "\"id\" >= ? AND \"id\" < ? AND "
                  + storesql::searchableText("messages"),
              low, below);
    // The mark moves only after its rows are in, and the two belong together: if the rows were
    // kept but the old mark stayed, the next batch would insert them again.
    c.execute("UPDATE message_search_fill SET below = ?", low);
    // True asks for another call. If the last rows fill a batch exactly, one more call follows,
    // finds nothing and sets the mark to 0.
    return low > 0;
}

QSet<QString> MessageStore::getDeletedMessageIds(SqlConnection &c, const QString &userId, const QStringList &messageIds)
{
    QSet<QString> found;
    if (messageIds.isEmpty())
        return found;
    StatementRef s = c.prepare(std::string("SELECT \"message_id\" FROM \"deleted_messages\" WHERE ") + kOwned
                               + " AND \"message_id\" IN (SELECT value FROM json_each(?))");
    // Answers for the whole list with one query; only those of the given ids that were deleted
    // come back.
    sqlbind::bindAll(*s, userId, jsonArrayText(messageIds));
    while (s->executeStep())
        found.insert(QString::fromStdString(s->getColumn(0).getString()));
    return found;
}

void MessageStore::clearSessionMessages(SqlConnection &c, const QString &userId, const QString &key)
{
    const qint64 now = nowMs();
    c.transaction([&](SqlConnection &tx) {
        // The key may be the session id or the target id. Once the conversation is found, messages
        // under either of its ids and under the key itself are removed; without a conversation
        // only those under the key go, and no clear time is recorded.
        auto session = selectOne<SessionsTable>(
            tx, std::string("WHERE ") + kOwned + " AND (\"session_id\" = ? OR \"target_id\" = ?)", userId, key, key);
        QStringList keys{session ? session->sessionId : key, key};
        if (session && session->targetId && !session->targetId->isEmpty())
            keys << *session->targetId;
        tx.execute(std::string("DELETE FROM \"messages\" WHERE ") + kOwned
                       + " AND \"session_id\" IN (SELECT value FROM json_each(?))",
                   userId, jsonArrayText(keys));
        if (!session)
            return;
        // Deleting the rows is not enough, as a later history page could bring them back.
        // saveMessages compares against this time and drops what is not newer.
        session->clearTimestamp = now;
        session->lastMessage = QString();
        session->lastMessageContent = QString();
        session->lastMessageId = QString();
        session->unreadCount = 0;
        session->updatedAt = QDateTime::currentDateTime();
        upsertRow<SessionsTable>(tx, *session);
    });
}

void MessageStore::deleteMessagesWithBlacklist(SqlConnection &c, const QString &userId, const QStringList &messageIds)
{
    if (messageIds.isEmpty())
        return;
    const qint64 now = nowMs();
    c.transaction([&](SqlConnection &tx) {
        // Deleted ids are remembered in the same transaction that removes the rows, so neither is
        // done without the other. Deleting an id again only renews its time. The save functions
        // here do not consult this list; getDeletedMessageIds is the way to filter incoming
        // messages by it.
        for (const QString &id : messageIds) {
            tx.execute("INSERT INTO \"deleted_messages\" (\"user_id\", \"message_id\", \"deleted_time\") VALUES (?, ?, ?) "
                       "ON CONFLICT (\"user_id\", \"message_id\") DO UPDATE SET \"deleted_time\" = excluded.\"deleted_time\"",
                       userId, id, now);
        }
        tx.execute(std::string("DELETE FROM \"messages\" WHERE ") + kOwned
                       + " AND \"message_id\" IN (SELECT value FROM json_each(?))",
                   userId, jsonArrayText(messageIds));
    });
}
