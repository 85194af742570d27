/*
 * Keeps the conversation list's rows in step with messages and peer profiles. A message updates
 * its conversation's row or creates one, naming it from the stored groups, friends or users; a
 * private row that still lacks a name or avatar is returned as a fill request. A fetched profile
 * comes back through applyFetchedUser(), while rememberLookup() records look-ups so that
 * repairSessionPreviews() can leave out recent ones. The placeholder name, the placeholder preview
 * and the peer id from fillPeerId() are shared between these steps, so a change to one of them has
 * to be made in all.
 */
#include "core/database/session_store.h"

#include "core/common/bidi_controls.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "core/database/store_support.h"
#include "core/database/table_access.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

using storesql::decodeObject;


// "label " + the object's value, or the bare label when the content is no object.
QString labelled(const char *label, const char *key, const QString &content)
{
    const auto o = decodeObject(content);
    if (!o)
        return QString::fromUtf8(label);
    // The value was typed by some user; direction controls in it could reorder the text shown
    // around it.
    return QString::fromUtf8(label) + u' ' + withoutBidiControls(json::text(o->value(QLatin1String(key))));
}

// The text form of the first present key, or nothing when none is present.
std::optional<QString> firstPresentText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    const QJsonValue v = json::firstPresent(o, keys);
    if (v.isUndefined())
        return std::nullopt;
    return json::text(v);
}

// The preview before its bound.
QString messagePreview(const QString &type, const QString &content)
{
    // Most kinds come under a word or a number, both as text, so "image" and "1" give the same
    // preview.
    const auto is = [&type](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (type == QLatin1String(n))
                return true;
        }
        return false;
    };
    if (is({"image", "1"}))
        return QStringLiteral("[图片]");
    if (is({"video", "4"}))
        return QStringLiteral("[视频]");
    if (is({"file", "2"}))
        return labelled("[文件]", "name", content);
    if (is({"audio", "3"}))
        return QStringLiteral("[语音]");
    if (is({"user_card", "5"}))
        return labelled("[个人名片]", "nickName", content);
    if (is({"group_card", "6"}))
        return labelled("[群名片]", "groupName", content);
    if (is({"sticker", "7"}))
        return labelled("[动画表情]", "name", content);
    if (is({"forward_record", "23"}))
        return labelled("[聊天记录]", "title", content);
    if (is({"act_rt_voice"}))
        return QStringLiteral("[语音通话]");
    if (is({"act_rt_video"}))
        return QStringLiteral("[视频通话]");
    // A recall text that already says so is kept, since it may name who recalled; other content is
    // replaced by the fixed sentence.
    if (is({"recall", "10"}))
        return content.contains(QStringLiteral("撤回")) ? content : QStringLiteral("撤回了一条消息");
    if (is({"tip_text", "text", "0"}))
        return content;
    if (is({"system", "50", "53", "54", "55"})) {
        const auto o = decodeObject(content);
        if (!o)
            return content;
        return firstPresentText(*o, {"content", "text", "msg"}).value_or(QStringLiteral("[系统消息]"));
    }
    // An unknown type shows plain text as it is, but never raw JSON: {"text":"hi"} gives hi, while
    // an object without any of the three keys gives the placeholder. repairSessionPreviews() looks
    // for that same placeholder and tries such rows again.
    const QString trimmed = content.trimmed();
    if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
        return content;
    if (const auto o = decodeObject(trimmed)) {
        if (const auto text = firstPresentText(*o, {"content", "text", "msg"}))
            return *text;
    }
    return QStringLiteral("[消息]");
}

} // namespace

// The key may be a session id or a target id. Rows with an empty user id are the legacy ones and
// match for whichever account asks, but only after its own.
std::optional<SessionEntity> SessionStore::getSession(SqlConnection &c, const QString &userId, const QString &key)
{
    // The account's row under this session id comes first in the order below, and there is at most one:
    // most calls end here, without the merge and its sort.
    if (auto own = selectOne<SessionsTable>(c, "WHERE \"user_id\" = ? AND \"session_id\" = ?", userId, key))
        return own;
    // Two indexed look-ups; an OR of the two columns walks every conversation. The account's own
    // row before a legacy one, then a session id before a target id.
    return selectOne<SessionsTable>(
        c,
        "WHERE \"id\" IN (SELECT \"id\" FROM \"sessions\" WHERE \"user_id\" IN (?1, '') AND \"session_id\" = ?2 "
        "UNION ALL SELECT \"id\" FROM \"sessions\" WHERE \"user_id\" IN (?1, '') AND \"target_id\" = ?2) "
        "ORDER BY (\"user_id\" = '') ASC, (\"session_id\" = ?2) DESC, \"last_message_time\" DESC",
        userId, key);
}

QString SessionStore::boundedPreview(const QString &text)
{
    if (text.size() <= kPreviewMaxLength)
        return text;
    // A boundary up to the cut depends on what precedes it and the character after: the head is enough.
    const QString head = text.left(kPreviewMaxLength + 2);
    // The bound counts UTF-16 units, so it can fall inside a character. If it were 10 and an emoji
    // took units 9 and 10, position 10 would be no boundary and the text would end at 9, without
    // the emoji.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(kPreviewMaxLength);
    qsizetype end = graphemes.isAtBoundary() ? kPreviewMaxLength : graphemes.toPreviousBoundary();
    if (end <= 0) {
        // One character longer than the bound (a base under endless marks): cut between code points.
        end = kPreviewMaxLength;
        if (head.at(end - 1).isHighSurrogate())
            --end;
    }
    return text.left(end);
}

QString SessionStore::formatMessagePreview(const QString &type, const QString &content)
{
    return boundedPreview(messagePreview(type, content));
}

// Returns a request only when it creates a private row that is not named from a friend and still
// has the placeholder name or no avatar. An existing row never yields one here;
// repairSessionPreviews() picks those up.
std::optional<SessionFillRequest> SessionStore::updateSessionOnMessage(SqlConnection &c, const QString &userId,
                                                                       const QString &sessionId,
                                                                       const MessageEntity &message,
                                                                       bool incrementUnread)
{
    const QString preview = formatMessagePreview(message.type, message.content);
    // The row is read and written in one transaction, because the new unread count is worked out
    // from the one just read.
    return c.transaction([&](SqlConnection &tx) -> std::optional<SessionFillRequest> {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (auto existing = getSession(tx, userId, sessionId)) {
            const qint64 unread = existing->unreadCount + (incrementUnread ? 1 : 0);
            OptInt seq = existing->lastSeqNo;
            // The number only rises, and a message without one, or with one below 1, leaves it
            // alone. A late older message therefore cannot pull the conversation back.
            if (message.seqNo && *message.seqNo >= 1 && (!seq || *message.seqNo > *seq))
                seq = message.seqNo;
            // Changes go into a copy, since updateChangedRow() needs the row as it was read as
            // well as the new one.
            SessionEntity row = *existing;
            row.unreadCount = unread;
            row.lastSeqNo = seq;
            // The message is stored in this transaction.
            if (message.seqNo && *message.seqNo > row.localSeqNo)
                row.localSeqNo = *message.seqNo;
            row.updatedAt = now;
            // Counters follow every message, the preview only the newest. With the row at time
            // 1000 and number 10, a message of time 900 and number 12 raises the number and may
            // add an unread, but the preview stays. At equal times the later arrival wins.
            if (message.timestamp >= existing->lastMessageTime) {
                row.lastMessage = preview;
                row.lastMessageId = message.messageId;
                row.lastMessageContent = preview;
                row.lastMessageTime = message.timestamp;
                row.updateTime = message.timestamp;
            }
            updateChangedRow<SessionsTable>(tx, *existing, row);
            return std::nullopt;
        }

        // The notice that a friendship has ended must not bring back a conversation that has no
        // row; one that still has its row was updated above. Both forms are searched: the phrase
        // may lie past the preview's bound, or be written with JSON escapes in the content and
        // readable only in the preview.
        if (preview.contains(QStringLiteral("好友关系已解除")) || message.content.contains(QStringLiteral("好友关系已解除"))) {
            debugPrint(QStringLiteral("====== [updateSessionOnMessage] Intercepted unbind message for deleted session, "
                                      "skipping session creation ======"));
            return std::nullopt;
        }

        // Name and title, avatar and head image, and the two preview columns are filled in pairs
        // with the same value; applyFetchedUser() keeps the first two pairs equal later on.
        const auto baseRow = [&](const QString &name, const QString &avatar, const QString &target, qint64 type) {
            SessionsCompanion row = SessionsCompanion::insert(sessionId, name, avatar, type, message.timestamp);
            row.userId = userId;
            row.title = name;
            row.headImage = avatar;
            row.targetId = target;
            row.lastMessage = preview;
            row.lastMessageContent = preview;
            row.lastMessageId = message.messageId;
            row.lastMessageTime = message.timestamp;
            row.unreadCount = incrementUnread ? 1 : 0;
            row.isTop = false;
            row.isMute = false;
            row.isDnd = false;
            row.updatedAt = now;
            return row;
        };

        // Handled before the peer is worked out: the private branch below would turn this
        // conversation into a type 1 row with a made-up peer name.
        if (sessionId == QLatin1String("system_notification")) {
            SessionsCompanion row = baseRow(QStringLiteral("系统通知"), QString(), QStringLiteral("0"), 3);
            row.lastSeqNo = message.seqNo;
            // The local number cannot be null, so a missing or negative one becomes 0.
            row.localSeqNo = std::max<qint64>(0, message.seqNo.value_or(0));
            insertRow<SessionsTable>(tx, row);
            return std::nullopt;
        }

        const bool isGroup = sessionId.startsWith(QLatin1String("group_"));
        QString target;
        if (isGroup) {
            // Drops the prefix: "group_42" gives "42", the id the group table is searched by.
            target = sessionId.mid(6);
        } else {
            // The peer is the other side: the receiver of an own message, else the sender. If that
            // is "0", empty or itself a pair id, the peer is taken from the session id, then from
            // the pair id, and last the session id itself is used. So session "77" with sender "0"
            // gets target "77".
            target = message.sendId == userId ? message.recvId : message.sendId;
            if (target == QLatin1String("0") || target.isEmpty() || target.startsWith(QLatin1String("p2p_"))) {
                if (sessionId.startsWith(QLatin1String("p2p_")))
                    target = SessionIdUtil::peerOf(sessionId, userId).value_or(target);
                else if (target.startsWith(QLatin1String("p2p_")))
                    target = SessionIdUtil::peerOf(target, userId).value_or(target);
                else if (sessionId != QLatin1String("0") && !sessionId.isEmpty())
                    target = sessionId;
            }
            if (target == QLatin1String("0") || target.isEmpty()) {
                debugPrint(QStringLiteral("====== [updateSessionOnMessage] Intercepted invalid targetId '%1', skipping "
                                          "ghost session creation ======")
                               .arg(target));
                return std::nullopt;
            }
        }

        QString name;
        QString avatar;
        bool fromFriend = false;
        if (isGroup) {
            const auto group = selectOne<GroupSummariesTable>(tx, "WHERE \"user_id\" = ? AND \"group_id\" = ?", userId,
                                                              target);
            if (group) {
                name = group->showGroupName.isEmpty() ? group->name : group->showGroupName;
                avatar = group->headImageThumb.isEmpty() ? group->headImage : group->headImageThumb;
            } else {
                // A group that is not stored yet gets a generic name and no request, since
                // look-ups are for private peers only.
                name = QStringLiteral("群聊");
            }
        } else {
            const auto friendRow =
                selectOne<FriendsTable>(tx, "WHERE \"user_id\" = ? AND \"friend_id\" = ?", userId, target);
            // A deleted friend counts as a stranger, so the name comes from the users table or the
            // placeholder.
            if (friendRow && !friendRow->deleted) {
                name = friendRow->showNickName.isEmpty() ? friendRow->nickname : friendRow->showNickName;
                avatar = friendRow->headImage;
                fromFriend = true;
            } else {
                const auto cached = selectOne<UsersTable>(tx, "WHERE \"user_id\" = ?", target);
                if (cached && !cached->nickname.isEmpty()) {
                    name = cached->nickname;
                    avatar = cached->avatar;
                } else {
                    // The prefix with its trailing space marks a row as unnamed. The check below
                    // and repairSessionPreviews() test for exactly this text.
                    name = QStringLiteral("用户 ") + target;
                }
            }
        }
        insertRow<SessionsTable>(tx, baseRow(name, avatar, target, isGroup ? 2 : 1));
        // A cached user with a nickname but no avatar is still asked for; a friend's row is not,
        // even without an avatar.
        if (!isGroup && !fromFriend && (name.startsWith(QStringLiteral("用户 ")) || avatar.isEmpty()))
            return SessionFillRequest{userId, target, sessionId};
        return std::nullopt;
    });
}

// Removes unusable private rows, rewrites empty or placeholder previews from the stored messages
// and collects the peers still to look up. An error is logged, not passed on: the caller gets the
// requests gathered up to then, and no transaction is opened here to undo earlier repairs.
SessionFillRequests SessionStore::repairSessionPreviews(SqlConnection &c, const QString &userId,
                                                         RememberedSince since)
{
    SessionFillRequests fills;
    try {
        QSet<QString> remembered;
        {
            // Answered and failed look-ups expire by separate limits. With limits of 400 for
            // answered and 600 for failed, a look-up made at 500 still counts if it was answered
            // but is asked again if it failed.
            StatementRef s = c.prepare("SELECT \"peer_id\" FROM \"profile_lookups\" WHERE \"user_id\" = ? AND "
                                       "\"asked_at\" >= CASE WHEN \"answered\" THEN ? ELSE ? END");
            sqlbind::bindAll(*s, userId, since.answered, since.failed);
            while (s->executeStep())
                remembered.insert(sqlvalue::readText(s->getColumn(0)));
        }
        // The type condition and the brackets matter: the system notification row has target "0"
        // too and is spared only because its type is 3. The bare name without a trailing space is
        // not the placeholder given to new rows, so those are kept.
        c.execute("DELETE FROM \"sessions\" WHERE \"user_id\" = ? AND \"type\" = 1 AND (\"name\" = '用户' OR "
                  "\"target_id\" = '0' OR \"target_id\" = '')",
                  userId);
        // Only the columns the repair looks at: a long history has thousands of rows. In the
        // list's order, so the look-ups of the rows on screen go first.
        struct Row {
            QString sessionId;
            QString name;
            QString avatar;
            OptText targetId;
            OptText lastMessage;
            OptText lastMessageContent;
        };
        // All rows are read before the first is repaired. SQLite does not define whether a select
        // still being stepped sees rows of the same table that are changed meanwhile.
        QList<Row> rows;
        {
            StatementRef s = c.prepare("SELECT \"session_id\", \"name\", \"avatar\", \"target_id\", \"last_message\", "
                                       "\"last_message_content\" FROM \"sessions\" WHERE \"user_id\" = ? ORDER BY "
                                       "\"is_top\" DESC, \"last_message_time\" DESC, \"id\"");
            sqlbind::bindAll(*s, userId);
            const auto optText = [&s](int i) {
                const SQLite::Column column = s->getColumn(i);
                return column.isNull() ? OptText() : OptText(sqlvalue::readText(column));
            };
            while (s->executeStep())
                rows.push_back(Row{sqlvalue::readText(s->getColumn(0)), sqlvalue::readText(s->getColumn(1)),
                                   sqlvalue::readText(s->getColumn(2)), optText(3), optText(4), optText(5)});
        }
        for (const Row &row : std::as_const(rows)) {
            // The second column is used only when the first is null; an empty first column counts
            // as a missing preview and is repaired.
            const QString text = row.lastMessageContent.value_or(row.lastMessage.value_or(QString()));
            const QString trimmed = text.trimmed();
            if (text.isEmpty() || trimmed == QStringLiteral("[消息]") || trimmed == QStringLiteral("消息")) {
                // A conversation without stored messages keeps the text it has.
                if (const auto last = MessageStore::getLastMessageOfSession(c, userId, row.sessionId)) {
                    const QString preview = formatMessagePreview(last->type, last->content);
                    // Only these columns are written. The message time is left alone, so a repair
                    // does not move the conversation in the list.
                    SessionsCompanion update;
                    update.lastMessage = preview;
                    update.lastMessageContent = preview;
                    update.lastMessageId = last->messageId;
                    update.updatedAt = QDateTime::currentDateTimeUtc();
                    updateRows<SessionsTable>(c, update, "WHERE \"user_id\" = ? AND \"session_id\" = ?", userId,
                                              row.sessionId);
                    debugPrint(QStringLiteral("====== [repairSessionPreviews] Repaired session %1 preview to '%2' ======")
                                   .arg(row.sessionId, preview));
                }
            }
            // Comes after the preview repair, which groups and system notifications need as well;
            // only the peer look-up does not apply to them.
            if (row.sessionId.startsWith(QLatin1String("group_")) || row.sessionId == QLatin1String("system_notification"))
                continue;
            // A pair id as target also counts as unfilled, because applyFetchedUser() replaces it
            // with the peer's own id.
            if (row.name.startsWith(QStringLiteral("用户 ")) || row.avatar.isEmpty()
                || (row.targetId && row.targetId->startsWith(QLatin1String("p2p_")))) {
                SessionFillRequest fill{userId, row.targetId.value_or(QString()), row.sessionId};
                // Compared by resolved peer, the form the look-ups are remembered in. A row whose
                // peer cannot be resolved is still added here, and ProfileFillQueue::add() then
                // drops it.
                if (!remembered.contains(fillPeerId(userId, fill.targetId, fill.sessionId)))
                    fills.push_back(std::move(fill));
            }
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [repairSessionPreviews] Error: %1 ======").arg(QString::fromUtf8(e.what())));
    }
    return fills;
}

// Gives the id to ask the service for, or an empty string when there is none. A plain target such
// as "42" is returned as it is; a pair id is resolved to the side that is not userId; an empty
// target falls back to a pair id in the session id. A target of "0" gives nothing, without a look
// at the session id. The queue's keys and the remembered look-ups rely on this one form.
QString SessionStore::fillPeerId(const QString &userId, const QString &targetId, const QString &sessionId)
{
    QString peer = targetId;
    if (targetId.startsWith(QLatin1String("p2p_")))
        peer = SessionIdUtil::peerOf(targetId, userId).value_or(targetId);
    else if (targetId.isEmpty() && sessionId.startsWith(QLatin1String("p2p_")))
        peer = SessionIdUtil::peerOf(sessionId, userId).value_or(targetId);
    if (peer.isEmpty() || peer == QLatin1String("0") || peer.startsWith(QLatin1String("p2p_")))
        return {};
    return peer;
}

void SessionStore::rememberLookup(SqlConnection &c, const QString &userId, const QString &peerId, qint64 askedAt,
                                  bool answered)
{
    // One row per account and peer, holding only the latest attempt, so a later answer replaces an
    // earlier failure. The time has to be on the same scale as the limits given to
    // repairSessionPreviews(), which compares the two directly.
    c.execute("INSERT INTO \"profile_lookups\" (\"user_id\", \"peer_id\", \"asked_at\", \"answered\") VALUES (?, ?, ?, ?) "
              "ON CONFLICT (\"user_id\", \"peer_id\") DO UPDATE SET \"asked_at\" = excluded.\"asked_at\", "
              "\"answered\" = excluded.\"answered\"",
              userId, peerId, askedAt, qint64(answered ? 1 : 0));
}

void SessionStore::applyFetchedUser(SqlConnection &c, const QString &userId, const QString &peerId,
                                    const QString &sessionId, const QString &name, const QString &avatar)
{
    // The users table is written first and regardless of the conversation, so a row created later
    // for this peer can take its name from there.
    if (selectOne<UsersTable>(c, "WHERE \"user_id\" = ?", peerId)) {
        UsersCompanion update;
        update.nickname = name;
        update.avatar = avatar;
        updateRows<UsersTable>(c, update, "WHERE \"user_id\" = ?", peerId);
    } else {
        insertRow<UsersTable>(c, UsersCompanion::insert(peerId, name, avatar));
    }
    auto session = getSession(c, userId, sessionId);
    // The conversation may have been deleted while the look-up was under way; it is not created
    // again.
    if (!session)
        return;
    session->targetId = peerId;
    // An empty name or avatar does not erase what the row shows; the twin column is then set from
    // the kept value, so the pair stays equal.
    if (!name.isEmpty()) {
        session->name = name;
        session->title = name;
    } else {
        session->title = session->name;
    }
    if (!avatar.isEmpty()) {
        session->avatar = avatar;
        session->headImage = avatar;
    } else {
        session->headImage = session->avatar;
    }
    session->updatedAt = QDateTime::currentDateTimeUtc();
    // Writes back the whole row read above, unread count and numbers included, so no other write
    // to this conversation may come between the read and this line.
    upsertRow<SessionsTable>(c, *session);
    debugPrint(QStringLiteral("====== [_fetchAndFillSessionUser] SUCCESS: updated session %1 -> name: %2, avatar: %3 ======")
                   .arg(sessionId, name, avatar));
}
