#include "core/database/app_database.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/database/database_file.h"
#include "core/database/message_store.h"
#include "core/database/store_support.h"

#include <QCoreApplication>
#include <QPointer>

#include <array>

namespace {

AppDatabase *g_instance = nullptr;

void destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

bool messageContains(const std::exception &e, const char *needle)
{
    return std::string_view(e.what()).find(needle) != std::string_view::npos;
}

// The column guard: an addition that is already there passes.
template<typename Fn>
void addColumnSafe(Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        if (messageContains(e, "duplicate column name") || messageContains(e, "already exists"))
            return;
        throw;
    }
}

// The table guard.
template<typename Fn>
void createTableSafe(Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        if (messageContains(e, "already exists"))
            return;
        throw;
    }
}

template<typename Fn>
void ignoreErrors(Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &) {
    }
}

template<typename Table>
void addColumn(SqlConnection &c, const char *column)
{
    const ColumnSpec *spec = schemaOf<Table>().column(column);
    Q_ASSERT(spec);
    c.executeRaw("ALTER TABLE " + dbschema::quoted(Table::tableName) + " ADD COLUMN " + spec->definition());
}

// Columns some builds added without their current default or check.
void addPlainIntColumn(SqlConnection &c, const char *table, const char *column)
{
    c.executeRaw("ALTER TABLE " + dbschema::quoted(table) + " ADD COLUMN " + dbschema::quoted(column)
                 + " INTEGER NOT NULL DEFAULT 0");
}

template<typename Table>
void createTable(SqlConnection &c)
{
    c.executeRaw(schemaOf<Table>().createSql());
}

template<typename Table>
void addColumnsEachGuarded(SqlConnection &c, std::initializer_list<const char *> columns)
{
    for (const char *col : columns)
        addColumnSafe([&] { addColumn<Table>(c, col); });
}

void migrateTo2(SqlConnection &c)
{
    addColumnsEachGuarded<UsersTable>(c, {"avatar_thumb", "vip_status", "beautiful_mark", "is_bf_type", "company_name"});
    addColumnSafe([&] { addPlainIntColumn(c, "users", "updated_at"); });
    addColumnsEachGuarded<SessionsTable>(c, {"user_id", "target_id", "title", "head_image", "last_message_id",
                                             "last_message_content", "last_message_time", "is_dnd", "draft"});
    addColumnSafe([&] { addPlainIntColumn(c, "sessions", "updated_at"); });
    addColumnsEachGuarded<MessagesTable>(c, {"user_id", "message_type", "send_time", "extra_json"});
    createTableSafe([&] { createTable<SyncCursorsTable>(c); });
    createTableSafe([&] { createTable<FriendsTable>(c); });
    createTableSafe([&] { createTable<FriendGroupsTable>(c); });
    createTableSafe([&] { createTable<BlacklistsTable>(c); });
    createTableSafe([&] { createTable<GroupSummariesTable>(c); });
    createTableSafe([&] { createTable<GroupMembersTable>(c); });
    createTableSafe([&] { createTable<UserEventsTable>(c); });
    createTableSafe([&] { AppDatabase::createIndexes(c); });
}

void migrateTo3(SqlConnection &c)
{
    addColumnSafe([&] { addColumn<SessionsTable>(c, "clear_timestamp"); });
    createTableSafe([&] { createTable<DeletedMessagesTable>(c); });
}

void migrateTo4(SqlConnection &c)
{
    addColumnSafe([&] { addColumn<GroupSummariesTable>(c, "beautiful_mark"); });
}

void migrateTo5(SqlConnection &c)
{
    addColumnSafe([&] {
        addColumn<SessionsTable>(c, "member_level");
        addColumn<SessionsTable>(c, "is_bf_type");
    });
}

void migrateTo6(SqlConnection &c)
{
    addColumnSafe([&] {
        addColumn<GroupSummariesTable>(c, "is_all_muted");
        addColumn<GroupSummariesTable>(c, "is_allow_invite");
        addColumn<GroupSummariesTable>(c, "is_allow_share_card");
    });
    createTableSafe([&] { createTable<UserEventsTable>(c); });
}

// The event log changed shape; its rows are only a replay guard, so it starts anew.
void recreateUserEvents(SqlConnection &c)
{
    ignoreErrors([&] { c.executeRaw("DROP TABLE \"user_events\""); });
    ignoreErrors([&] { createTable<UserEventsTable>(c); });
}

void migrateTo7(SqlConnection &c) { recreateUserEvents(c); }

void migrateTo8(SqlConnection &c)
{
    addColumnSafe([&] {
        addColumn<SessionsTable>(c, "online");
        addColumn<SessionsTable>(c, "is_busy");
        addColumn<FriendsTable>(c, "is_busy");
    });
}

void migrateTo9(SqlConnection &c) { recreateUserEvents(c); }

void migrateTo10(SqlConnection &c)
{
    addColumnSafe([&] {
        for (const char *col : {"is_forbid_forward", "is_forbid_save", "is_forbid_collect", "is_forbid_view_members",
                                "is_forbid_add_friend", "is_forbid_modify_nick", "is_close_member_change_notice",
                                "is_allow_search_group", "is_apply"})
            addColumn<GroupSummariesTable>(c, col);
    });
}

void migrateTo12(SqlConnection &c)
{
    addColumnSafe([&] {
        addPlainIntColumn(c, "friends", "no_allow_him_look");
        addPlainIntColumn(c, "friends", "no_look_him");
    });
}

void migrateTo15(SqlConnection &c)
{
    ignoreErrors([&] { addPlainIntColumn(c, "group_summaries", "group_level"); });
    ignoreErrors([&] { addPlainIntColumn(c, "group_summaries", "is_bf_type"); });
    ignoreErrors([&] { addPlainIntColumn(c, "sessions", "member_level"); });
    ignoreErrors([&] { addPlainIntColumn(c, "sessions", "is_bf_type"); });
}

void migrateTo16(SqlConnection &c)
{
    // Some files lack the column whatever their version says; the index needs it.
    ignoreErrors([&] { c.executeRaw("ALTER TABLE \"messages\" ADD COLUMN \"seq_no\" INTEGER"); });
    AppDatabase::createLookupIndexes(c);
    // In the list's own order, so its first page stops after the page instead of sorting every conversation.
    c.executeRaw("DROP INDEX IF EXISTS idx_sessions_user_top_time;");
    c.executeRaw("CREATE INDEX idx_sessions_user_top_time ON sessions (user_id, is_top DESC, last_message_time DESC);");
}

void migrateTo17(SqlConnection &c)
{
    // Some files lack the conversation's number whatever their version says; the index needs it.
    ignoreErrors([&] { c.executeRaw("ALTER TABLE \"sessions\" ADD COLUMN \"last_seq_no\" INTEGER"); });
    addColumnSafe([&] { addColumn<SessionsTable>(c, "local_seq_no"); });
    // From the rows stored under the conversation's own id; a conversation whose rows use
    // another form is checked in full at the next reconnect, and remembered then.
    c.executeRaw("UPDATE sessions SET local_seq_no = COALESCE((SELECT MAX(m.seq_no) FROM messages AS m WHERE "
                 "m.user_id = sessions.user_id AND m.session_id = sessions.session_id AND m.seq_no IS NOT NULL), 0);");
    AppDatabase::createSeqIndexes(c);
}

void migrateTo18(SqlConnection &c)
{
    // The echo also looks among rows confirmed under their temporary id.
    c.executeRaw("DROP INDEX IF EXISTS idx_messages_pending;");
    AppDatabase::createOptimisticIndex(c);
}

void migrateTo19(SqlConnection &c)
{
    // History pages and the echo also look among the failed rows.
    c.executeRaw("DROP INDEX IF EXISTS idx_messages_optimistic;");
    AppDatabase::createOptimisticIndex(c);
}

void migrateTo20(SqlConnection &c) { AppDatabase::createUnreadIndex(c); }

void migrateTo21(SqlConnection &c)
{
    // Filling the index here would hold the first screen for the whole history; the rows
    // stored so far are indexed after the opening.
    const qint64 next = c.queryInteger("SELECT COALESCE(MAX(\"id\"), 0) + 1 FROM \"messages\"").value_or(1);
    AppDatabase::createSearchIndex(c, next);
}

void migrateTo22(SqlConnection &c) { AppDatabase::createProfileLookups(c); }

struct UpgradeStep {
    int bound;
    void (*run)(SqlConnection &);
};

constexpr std::array<UpgradeStep, 18> kLadder{{
    {2, migrateTo2},
    {3, migrateTo3},
    {4, migrateTo4},
    {5, migrateTo5},
    {6, migrateTo6},
    {7, migrateTo7},
    {8, migrateTo8},
    {9, migrateTo9},
    {10, migrateTo10},
    {12, migrateTo12},
    {15, migrateTo15},
    {16, migrateTo16},
    {17, migrateTo17},
    {18, migrateTo18},
    {19, migrateTo19},
    {20, migrateTo20},
    {21, migrateTo21},
    {22, migrateTo22},
}};

void openStep(SqlConnection &c)
{
    c.executeRaw("PRAGMA foreign_keys = ON;");
    // Columns some files lack whatever their version says; on the others these fail harmlessly.
    ignoreErrors([&] { addPlainIntColumn(c, "group_summaries", "is_bf_type"); });
    ignoreErrors([&] { addPlainIntColumn(c, "group_summaries", "group_level"); });
    ignoreErrors([&] { addPlainIntColumn(c, "sessions", "is_bf_type"); });
    ignoreErrors([&] { addPlainIntColumn(c, "sessions", "member_level"); });
    ignoreErrors([&] { c.executeRaw("ALTER TABLE \"sessions\" ADD COLUMN \"avatar_accessory\" TEXT"); });
    ignoreErrors([&] { addPlainIntColumn(c, "sessions", "online"); });
    ignoreErrors([&] { addPlainIntColumn(c, "sessions", "is_busy"); });
    ignoreErrors([&] { c.executeRaw("ALTER TABLE \"messages\" ADD COLUMN \"seq_no\" INTEGER"); });
    ignoreErrors([&] { c.executeRaw("ALTER TABLE \"sessions\" ADD COLUMN \"last_seq_no\" INTEGER"); });
}

} // namespace

AppDatabase::AppDatabase(Options options)
{
    DatabaseWorker::Config config;
    config.chooseFile = [dir = options.documentsDir]() { return DatabaseFile::choose(dir); };
    config.connection.busyTimeoutMs = options.busyTimeoutMs;
    config.connection.vfs = options.vfs;
    config.onOpen = &AppDatabase::migrate;
    _worker = std::make_unique<DatabaseWorker>(std::move(config));
}

AppDatabase::AppDatabase()
    : AppDatabase(Options{})
{
}

AppDatabase::~AppDatabase() = default;

namespace {
AppDatabase *&installedDatabase()
{
    static AppDatabase *installed = nullptr;
    return installed;
}
} // namespace

void AppDatabase::installInstance(AppDatabase *db)
{
    installedDatabase() = db;
}

AppDatabase &AppDatabase::instance()
{
    if (AppDatabase *installed = installedDatabase())
        return *installed;
    if (!g_instance) {
        g_instance = new AppDatabase();
        if (QCoreApplication::instance())
            qAddPostRoutine(destroyInstance);
        runDetached(g_instance->cleanupInvalidFriends(), QStringLiteral("AppDatabase.cleanupInvalidFriends"));
        runDetached(g_instance->fillSearchIndex(), QStringLiteral("AppDatabase.fillSearchIndex"));
    }
    return *g_instance;
}

void AppDatabase::logFailure(const QString &name, const std::exception &e)
{
    debugPrint(QStringLiteral("====== AppDatabase.%1 ERROR: %2 ======").arg(name, QString::fromUtf8(e.what())));
}

void AppDatabase::createIndexes(SqlConnection &c)
{
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_messages_user_session_time ON messages (user_id, session_id, timestamp DESC);");
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_sessions_user_top_time ON sessions (user_id, is_top DESC, last_message_time DESC);");
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_group_members_version ON group_members (user_id, group_id, version DESC);");
}

void AppDatabase::createLookupIndexes(SqlConnection &c)
{
    // The newest sequence number of a conversation, by each way a row can belong to it.
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_messages_user_session_seq ON messages (user_id, session_id, seq_no);");
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_messages_user_recv_seq ON messages (user_id, recv_id, seq_no);");
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_messages_user_send_seq ON messages (user_id, send_id, seq_no);");
    // Read marks touch only the unread rows.
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_messages_unread ON messages (user_id, session_id, is_self) WHERE is_read = 0;");
    createOptimisticIndex(c);
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_sessions_user_target ON sessions (user_id, target_id);");
}

void AppDatabase::createOptimisticIndex(SqlConnection &c)
{
    // An own echo looks only among the rows still under a temporary id; its condition repeats
    // the look-up's terms, so the planner takes it.
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_messages_optimistic ON messages (user_id, session_id) "
                 "WHERE is_self = 1 AND status IN " + storesql::echoCandidateStatuses() + " AND "
                 "(substr(message_id, 1, 5) = 'temp_' OR substr(message_id, 1, 4) = 'tmp_');");
}

void AppDatabase::createSeqIndexes(SqlConnection &c)
{
    // The reconnect's candidates: only conversations whose last sequence number is ahead of the store's.
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_sessions_seq_behind ON sessions (user_id) "
                 "WHERE last_seq_no > local_seq_no;");
}

void AppDatabase::createUnreadIndex(SqlConnection &c)
{
    // The unread total re-runs on every write; only the few conversations with unread
    // messages are in here, so it costs the same with 50 conversations or 5,000.
    c.executeRaw("CREATE INDEX IF NOT EXISTS idx_sessions_unread ON sessions (user_id, is_dnd, unread_count) "
                 "WHERE unread_count != 0;");
}

void AppDatabase::createSearchIndex(SqlConnection &c, qint64 unindexedBelow)
{
    c.executeRaw("CREATE TABLE IF NOT EXISTS message_search_fill (id INTEGER PRIMARY KEY CHECK (id = 0), "
                 "below INTEGER NOT NULL);");
    c.execute("INSERT OR IGNORE INTO message_search_fill (id, below) VALUES (0, ?)", unindexedBelow);
    // Trigrams find any substring of three characters or more, Chinese or Latin; the index keeps
    // its own copy of the text so a row it never held deletes cleanly.
    c.executeRaw("CREATE VIRTUAL TABLE IF NOT EXISTS message_search USING fts5(content, tokenize = 'trigram');");
    // Kept in the writing transaction, so the index never misses a committed message.
    c.executeRaw("CREATE TRIGGER IF NOT EXISTS message_search_insert AFTER INSERT ON messages "
                 "WHEN " + storesql::searchableText("new") + " BEGIN "
                 "INSERT INTO message_search (rowid, content) VALUES (new.id, new.content); END;");
    c.executeRaw("CREATE TRIGGER IF NOT EXISTS message_search_update AFTER UPDATE ON messages "
                 "WHEN old.content IS NOT new.content OR old.type IS NOT new.type "
                 "OR old.message_type IS NOT new.message_type BEGIN "
                 "DELETE FROM message_search WHERE rowid = old.id; "
                 "INSERT INTO message_search (rowid, content) SELECT new.id, new.content WHERE "
                 + storesql::searchableText("new") + " AND new.id >= (SELECT below FROM message_search_fill); END;");
    c.executeRaw("CREATE TRIGGER IF NOT EXISTS message_search_delete AFTER DELETE ON messages BEGIN "
                 "DELETE FROM message_search WHERE rowid = old.id; END;");
}

void AppDatabase::createProfileLookups(SqlConnection &c)
{
    // Look-ups of a peer that left its conversation row unnamed or without an avatar, so a
    // start does not ask the service again for every such peer.
    c.executeRaw("CREATE TABLE IF NOT EXISTS profile_lookups (user_id TEXT NOT NULL, peer_id TEXT NOT NULL, "
                 "asked_at INTEGER NOT NULL, answered INTEGER NOT NULL, PRIMARY KEY (user_id, peer_id));");
}

QCoro::Task<> AppDatabase::fillSearchIndex()
{
    QPointer<DatabaseWorker> worker = _worker.get();
    try {
        for (;;) {
            if (!worker)
                co_return;
            const bool more = co_await worker->transaction(
                [](SqlConnection &c) { return MessageStore::fillSearchIndexBatch(c, kSearchFillBatch); });
            if (!more)
                co_return;
        }
    } catch (const std::exception &e) {
        // The store closed or failed; the unindexed rows are still found by the plain search.
        logFailure(QStringLiteral("fillSearchIndex"), e);
    }
}

void AppDatabase::migrate(SqlConnection &c)
{
    const int stored = c.userVersion();
    if (stored == 0) {
        c.transaction([](SqlConnection &tx) {
            for (const TableSchema *t : allSchemaEntities())
                tx.executeRaw(t->createSql());
            createIndexes(tx);
            createLookupIndexes(tx);
            createSeqIndexes(tx);
            createUnreadIndex(tx);
            createSearchIndex(tx, 0);
            createProfileLookups(tx);
            tx.setUserVersion(schemaVersion);
        });
    } else if (stored < schemaVersion) {
        for (const UpgradeStep &step : kLadder) {
            if (stored >= step.bound)
                continue;
            // The version moves with each step, so an interrupted upgrade resumes where it stopped.
            c.transaction([&](SqlConnection &tx) {
                step.run(tx);
                tx.setUserVersion(step.bound);
            });
        }
    } else if (stored > schemaVersion) {
        // A newer build wrote this file; keep its version so that build still recognises it.
        debugLog(QStringLiteral("AppDatabase"),
                 QStringLiteral("schema version %1 is newer than %2; opened as is").arg(stored).arg(schemaVersion));
    }
    openStep(c);
    // The file opens once per process, before any send: a row still pending lost its send with
    // the client that wrote it.
    ignoreErrors([&] { MessageStore::failInterruptedSends(c); });
}

void AppDatabase::cleanupInvalidFriends(SqlConnection &c)
{
    try {
        c.execute("DELETE FROM friends WHERE friend_id = ?", QString());
        const QString ended = QStringLiteral("%好友关系已解除%");
        c.execute("DELETE FROM sessions WHERE last_message_content LIKE ? OR last_message LIKE ?", ended, ended);
        c.execute("DELETE FROM messages WHERE (content LIKE ? OR content LIKE ?) AND type NOT IN (?, ?) "
                  "AND message_type != ?",
                  QStringLiteral("%\"applyTime\":%"), QStringLiteral("%\"recvHeadImage\":%"), QStringLiteral("22"),
                  QStringLiteral("group_invite_card"), qint64(22));
        debugPrint(QStringLiteral("====== AppDatabase.cleanupInvalidFriends SUCCESS: deleted invalid friends, orphan "
                                  "sessions, and event JSON messages ======"));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== AppDatabase.cleanupInvalidFriends ERROR: %1 ======")
                       .arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> AppDatabase::cleanupInvalidFriends()
{
    try {
        co_await _worker->run([](SqlConnection &c) { cleanupInvalidFriends(c); });
    } catch (const std::exception &e) {
        // Only the opening can fail here; the store is then unusable anyway.
        debugPrint(QStringLiteral("====== AppDatabase.cleanupInvalidFriends ERROR: %1 ======")
                       .arg(QString::fromUtf8(e.what())));
    }
}

void AppDatabase::clearAllData(SqlConnection &c)
{
    c.transaction([](SqlConnection &tx) {
        // deleted_messages survives: it keeps deleted history from coming back.
        deleteAll<UsersTable>(tx);
        deleteAll<MessagesTable>(tx);
        deleteAll<SessionsTable>(tx);
        deleteAll<SyncCursorsTable>(tx);
        deleteAll<FriendsTable>(tx);
        deleteAll<FriendGroupsTable>(tx);
        deleteAll<BlacklistsTable>(tx);
        deleteAll<GroupSummariesTable>(tx);
        deleteAll<GroupMembersTable>(tx);
        deleteAll<UserEventsTable>(tx);
        tx.executeRaw("DELETE FROM profile_lookups;");
    });
}

QCoro::Task<bool> AppDatabase::clearAllData()
{
    return guarded(QStringLiteral("clearAllData"), false, [](SqlConnection &c) {
        clearAllData(c);
        return true;
    });
}

QCoro::Task<> AppDatabase::close()
{
    co_await _worker->close();
}
