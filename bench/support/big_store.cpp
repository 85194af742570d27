/*
 * Builds a populated message database in three passes: the store opens once to lay out its tables
 * and record a sync cursor, plain SQLite then inserts the bulk rows in one transaction, and the
 * store opens and closes again. Each pass ends its connection before the next begins, so none
 * waits on another's lock. Conversation numbers tie the rows together, because messages, sessions
 * and lookups all derive their ids from them through the same two helpers.
 */
#include "big_store.h"

#include "core/database/app_database.h"
#include "core/database/table_access.h"
#include "support/wait_for.h"

#include <QDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bigstore {

QString chatOf(const QString &me, int conversation)
{
    return QStringLiteral("p2p_%1_%2").arg(me, peerOf(conversation));
}

QString peerOf(int conversation)
{
    return QString::number(9 + conversation);
}

namespace {

// Expects a file that already has its tables: the open flag does not create one, and the code only
// inserts. An exception before the commit rolls back all the rows.
void fill(const QString &path, const QString &me, const Shape &shape)
{
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA journal_mode = WAL");
    SQLite::Transaction tx(raw);
    SQLite::Statement message(raw, "INSERT INTO messages (user_id, message_id, session_id, send_id, recv_id, type, "
                                   "content, timestamp, is_read, is_self, status, message_type, send_time, seq_no) "
                                   "VALUES (?, ?, ?, ?, ?, '0', ?, ?, 1, ?, 1, 0, ?, ?)");
    const std::string self = me.toStdString();
    std::vector<int> counts(size_t(std::max(0, shape.conversations)), 0);
    // The default shape leaves 200000 - 50000 - 100 = 149900 messages for conversations 2 to 4999.
    // The clamp gives 0 when the first two chats already use up the total.
    const int rest = std::max(0, shape.messages - shape.bigChatMessages - shape.smallChatMessages);
    const auto add = [&](int conversation, int i) {
        // Numbering starts at 1 in each conversation, so its final count is also its highest
        // seq_no; the session rows below depend on that.
        const int seq = ++counts[size_t(conversation)];
        // Messages 0, 3, 6 and so on are the user's own; sender, receiver and is_self all follow
        // from this flag.
        const bool mine = i % 3 == 0;
        const std::string peer = peerOf(conversation).toStdString();
        message.bind(1, self);
        message.bind(2, "h" + std::to_string(i));
        message.bind(3, chatOf(me, conversation).toStdString());
        message.bind(4, mine ? self : peer);
        message.bind(5, mine ? peer : self);
        message.bind(6, "历史消息 " + std::to_string(i));
        message.bind(7, static_cast<int64_t>(1600000000000LL + i));
        message.bind(8, mine ? 1 : 0);
        message.bind(9, static_cast<int64_t>(1600000000000LL + i));
        message.bind(10, seq);
        message.exec();
        // A finished statement has to be reset before it can run again. Bindings survive the
        // reset, but each call overwrites all ten.
        message.reset();
    };
    // One counter runs through the three loops, so ids stay unique across chats and timestamps
    // rise by a millisecond per message.
    int i = 0;
    for (int n = 0; n < shape.bigChatMessages && shape.conversations > 0; ++n)
        add(0, i++);
    for (int n = 0; n < shape.smallChatMessages && shape.conversations > 1; ++n)
        add(1, i++);
    // Deals the rest out in turn: 149900 messages over 4998 chats give the first 4958 chats 30
    // each and the last 40 chats 29. The guard also keeps the modulo from dividing by zero; with
    // fewer than three conversations the rest is not written.
    for (int n = 0; n < rest && shape.conversations > 2; ++n)
        add(2 + n % (shape.conversations - 2), i++);
    SQLite::Statement session(raw, "INSERT INTO sessions (user_id, session_id, name, avatar, type, last_message, "
                                   "update_time, unread_count, target_id, last_message_time, last_seq_no, "
                                   "local_seq_no) VALUES (?, ?, ?, '', 1, '历史消息', ?, 0, ?, ?, ?, ?)");
    // Session times follow the conversation number, not the messages' timestamps, so conversation
    // 0 is the oldest however many messages it holds.
    for (int c = 0; c < shape.conversations; ++c) {
        session.bind(1, self);
        session.bind(2, chatOf(me, c).toStdString());
        session.bind(3, "联系人 " + std::to_string(c));
        session.bind(4, static_cast<int64_t>(1600000000000LL + c));
        session.bind(5, peerOf(c).toStdString());
        session.bind(6, static_cast<int64_t>(1600000000000LL + c));
        session.bind(7, counts[size_t(c)]);
        session.bind(8, counts[size_t(c)]); // every message is there
        session.exec();
        session.reset();
    }
    if (shape.peersAskedAtMs > 0) {
        SQLite::Statement asked(raw, "INSERT INTO profile_lookups (user_id, peer_id, asked_at, answered) "
                                     "VALUES (?, ?, ?, 1)");
        for (int c = 0; c < shape.conversations; ++c) {
            asked.bind(1, self);
            asked.bind(2, peerOf(c).toStdString());
            asked.bind(3, static_cast<int64_t>(shape.peersAskedAtMs));
            asked.exec();
            asked.reset();
        }
    }
    tx.commit();
}

} // namespace

QString build(const QString &documentsDir, const QString &me, const Shape &shape)
{
    QDir().mkpath(documentsDir);
    QString path;
    {
        AppDatabase::Options o;
        o.documentsDir = documentsDir;
        AppDatabase schema(o);
        SyncCursorEntity cursor;
        cursor.userId = me;
        // One past the newest session time: 5000 conversations end at 1600000004999 and the cursor
        // stands at 1600000005000, so no filled session is later than it.
        cursor.sessionSinceTime = 1600000000000LL + shape.conversations;
        cursor.eventSinceTime = cursor.sessionSinceTime;
        cursor.updatedAt = QDateTime::currentDateTimeUtc();
        // The file an instance id chooses is under documentsDir, not in it.
        path = testing::waitFor(schema.worker().run([cursor](SqlConnection &c) {
            insertRow<SyncCursorsTable>(c, cursor);
            return c.path();
        }));
        testing::waitFor(schema.close());
    }
    fill(path, me, shape);
    {
        // Opened and closed once more through the store, as a client that quit leaves its file.
        AppDatabase::Options o;
        o.documentsDir = documentsDir;
        AppDatabase store(o);
        testing::waitFor(store.worker().run([](SqlConnection &) {}));
        testing::waitFor(store.close());
    }
    return path;
}

} // namespace bigstore
