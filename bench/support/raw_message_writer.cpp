/*
 * Stores a message and updates its conversation through two statements prepared once and reused
 * for each write, so repeated writes carry no parsing cost of their own. Both run on the one
 * connection the object owns, inside a transaction per message.
 */
#include "raw_message_writer.h"

#include <SQLiteCpp/Transaction.h>

namespace {

SQLite::Database opened(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    // Set first, so the switch to WAL and later writes wait up to ten seconds for another
    // connection's lock instead of failing at once.
    db.exec("PRAGMA busy_timeout = 10000");
    db.exec("PRAGMA journal_mode = WAL");
    // SQLite keeps this setting per connection, not in the file, so it has to be set on each open.
    db.exec("PRAGMA foreign_keys = ON");
    return db;
}

} // namespace

// The statements are compiled here against the open connection, so the file and both tables must
// already exist. On conflict the session keeps its name, avatar, type and target_id; the
// last-message columns take the new values.
RawMessageWriter::RawMessageWriter(const QString &path)
    : _db(opened(path))
    , _insert(_db, "INSERT INTO messages (user_id, message_id, session_id, send_id, recv_id, type, content, timestamp, "
                   "is_read, is_self, status, message_type, send_time, seq_no) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 1, 0, ?, ?)")
    , _upsert(_db, "INSERT INTO sessions (user_id, session_id, name, avatar, type, last_message, update_time, "
                   "unread_count, target_id, last_message_id, last_message_content, last_message_time, last_seq_no) "
                   "VALUES (?, ?, '', '', 1, ?, ?, ?, ?, ?, ?, ?, ?) "
                   "ON CONFLICT (user_id, session_id) DO UPDATE SET last_message = excluded.last_message, "
                   "update_time = excluded.update_time, unread_count = unread_count + excluded.unread_count, "
                   "last_message_id = excluded.last_message_id, last_message_content = excluded.last_message_content, "
                   "last_message_time = excluded.last_message_time, last_seq_no = excluded.last_seq_no")
{
}

// Both rows commit together or, if either statement throws, roll back together. The session takes
// its last message from the latest call without comparing timestamps, so callers decide the order.
void RawMessageWriter::write(const MessageEntity &m, bool incoming)
{
    const std::string user = m.userId.toStdString();
    const std::string session = m.sessionId.toStdString();
    const std::string content = m.content.toStdString();
    const std::string id = m.messageId.toStdString();
    // A message without a sequence number is stored as 0, in its own row and as the session's
    // last_seq_no.
    const auto seqNo = static_cast<int64_t>(m.seqNo.value_or(0));
    SQLite::Transaction tx(_db);
    _insert.bind(1, user);
    _insert.bind(2, id);
    _insert.bind(3, session);
    _insert.bind(4, m.sendId.toStdString());
    _insert.bind(5, m.recvId.toStdString());
    _insert.bind(6, m.type.toStdString());
    _insert.bind(7, content);
    _insert.bind(8, static_cast<int64_t>(m.timestamp));
    _insert.bind(9, incoming ? 0 : 1);
    _insert.bind(10, static_cast<int64_t>(m.sendTime));
    _insert.bind(11, seqNo);
    _insert.exec();
    _insert.reset();
    _upsert.bind(1, user);
    _upsert.bind(2, session);
    _upsert.bind(3, content);
    _upsert.bind(4, static_cast<int64_t>(m.timestamp));
    // Added to the stored count on conflict: 3 unread become 4 after an incoming message and stay
    // 3 after an own one.
    _upsert.bind(5, incoming ? 1 : 0);
    _upsert.bind(6, (incoming ? m.sendId : m.recvId).toStdString());
    _upsert.bind(7, id);
    _upsert.bind(8, content);
    _upsert.bind(9, static_cast<int64_t>(m.timestamp));
    _upsert.bind(10, seqNo);
    _upsert.exec();
    _upsert.reset();
    tx.commit();
}
