// Applying a first sync (1,000 conversations, 2,000 friends, 500 groups) and
// then a home sync of 20,000 changes through the sync service's transaction
// bodies, against raw prepared inserts of the same rows with the store's
// pragmas. The figure that matters is the ratio of the two medians, measured in
// the same process. Each side is timed from its first statement until its
// second transaction has committed: closing (and the checkpoint SQLite runs
// then) stays outside on both. The two sides run in turn, on the disk and on a
// RAM disk.
#include "core/database/app_database.h"
#include "core/database/contact_store.h"
#include "features/sync/services/sync_service.h"
#include "support/alternate.h"
#include "support/samples.h"
#include "support/store_media.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The session ids that sessionJson and RawSync build carry this id in their text ("p2p_10_100"),
// so changing it here means changing it there too.
const QString kMe = QStringLiteral("10");
constexpr int kSessions = 1000, kFriends = 2000, kGroups = 500;
constexpr int kChangeEach = 5000; // four kinds: 20,000 changes

// Row i of the sessions. RawSync::run derives the same ids, names and counters from i, so the two
// must change together: i = 7 gives session p2p_10_107, target 107 and unread count 1 on both
// sides.
QJsonObject sessionJson(int i, qint64 t)
{
    QJsonObject o;
    o.insert(QStringLiteral("sessionId"), QStringLiteral("p2p_10_%1").arg(100 + i));
    o.insert(QStringLiteral("targetId"), QString::number(100 + i));
    o.insert(QStringLiteral("name"), QStringLiteral("用户%1").arg(i));
    o.insert(QStringLiteral("avatar"), QStringLiteral("a%1.png").arg(i));
    o.insert(QStringLiteral("lastMessageContent"), QStringLiteral("消息 %1").arg(i));
    o.insert(QStringLiteral("lastMessageTime"), t + i);
    o.insert(QStringLiteral("unreadCount"), i % 3);
    o.insert(QStringLiteral("lastMessageId"), QStringLiteral("m%1").arg(i));
    o.insert(QStringLiteral("sessionType"), 1);
    return o;
}

// The friend id is 100 + i, the same as the target id of session i, so friend i is the peer of
// conversation i.
QJsonObject friendJson(int i)
{
    QJsonObject o;
    o.insert(QStringLiteral("friendId"), QString::number(100 + i));
    o.insert(QStringLiteral("nickname"), QStringLiteral("朋友%1").arg(i));
    o.insert(QStringLiteral("showNickName"), QStringLiteral("朋友%1").arg(i));
    o.insert(QStringLiteral("headImage"), QStringLiteral("f%1.png").arg(i));
    return o;
}

// Group ids start at 5000. The id and owner are JSON numbers here, while the raw side binds the id
// as text and writes the owner as the literal '1'.
QJsonObject groupJson(int i)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), 5000 + i);
    o.insert(QStringLiteral("ownerId"), 1);
    o.insert(QStringLiteral("name"), QStringLiteral("群%1").arg(i));
    o.insert(QStringLiteral("showGroupName"), QStringLiteral("群%1").arg(i));
    o.insert(QStringLiteral("memberVersion"), i);
    return o;
}

// Carries sessions only; the benchmark hands the friends and groups of the first sync over
// separately, in the same transaction.
QJsonObject bootstrapResponse()
{
    QJsonArray sessions;
    for (int i = 0; i < kSessions; ++i)
        sessions.append(sessionJson(i, 1700000000000));
    QJsonObject r;
    r.insert(QStringLiteral("sessionSinceTime"), 1);
    r.insert(QStringLiteral("sessions"), sessions);
    return r;
}

// Each kind counts from i = 0 again, so the changes overlap the first sync: of the 5,000 sessions,
// 100 to 1099 are there already and 4,000 are new; 2,000 friends and 500 groups likewise come a
// second time. The run therefore mixes overwriting with inserting. Only the events are all new.
QJsonObject changeResponse()
{
    QJsonArray sessions, friends, groups, events;
    for (int i = 0; i < kChangeEach; ++i) {
        // This base lies 100,000 above the first sync's, so even the first changed session
        // (1700000100000) is later than the last one stored before it (1700000000999).
        sessions.append(sessionJson(i, 1700000100000));
        friends.append(friendJson(i));
        groups.append(groupJson(i));
        QJsonObject e;
        e.insert(QStringLiteral("eventId"), QStringLiteral("e%1").arg(i));
        e.insert(QStringLiteral("eventType"), 1);
        e.insert(QStringLiteral("createTime"), 1700000000 + i);
        events.append(e);
    }
    // Each block gets both cursors, so one helper serves all four kinds and only the name of the
    // list differs.
    const auto block = [](const char *list, const QJsonArray &items) {
        QJsonObject b;
        b.insert(QStringLiteral("nextSinceTime"), 2);
        b.insert(QStringLiteral("nextSinceVersion"), 2);
        b.insert(QLatin1String(list), items);
        return b;
    };
    QJsonObject r;
    r.insert(QStringLiteral("sessionChanges"), block("updatedSessions", sessions));
    r.insert(QStringLiteral("friendChanges"), block("updatedFriends", friends));
    r.insert(QStringLiteral("groupChanges"), block("updatedGroups", groups));
    r.insert(QStringLiteral("eventChanges"), block("events", events));
    return r;
}

AppDatabase::Options optionsIn(const QTemporaryDir &dir)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    return o;
}


// The same rows written with prepared statements, two transactions. Its statements
// live on past the timing, as the service connection's cached ones do until its close.
struct RawSync {
    // Constructing this prepares the four statements below, so the tables must exist by then.
    explicit RawSync(SQLite::Database &db)
        : raw(db)
    {
    }

    // Writes one transaction's worth of rows. A count of 0 skips that kind, and eventPrefix then
    // goes unused. The binds pass temporary strings, which works because bind() copies the text;
    // bindNoCopy() would leave the statement pointing at freed memory.
    void run(int sessions, int friends, int groups, int events, const char *eventPrefix, qint64 t)
    {
        // IMMEDIATE takes the write lock at the start instead of at the first insert. If a
        // statement throws, the destructor of tx rolls the whole run back.
        SQLite::Transaction tx(raw, SQLite::TransactionBehavior::IMMEDIATE);
        for (int i = 0; i < sessions; ++i) {
            const std::string name = QStringLiteral("用户%1").arg(i).toStdString();
            const std::string preview = QStringLiteral("消息 %1").arg(i).toStdString();
            const std::string peer = std::to_string(100 + i);
            session.bind(1, kMe.toStdString());
            session.bind(2, "p2p_10_" + peer);
            session.bind(3, name);
            session.bind(4, "a.png");
            // Parameter numbers run one behind the column list from here on: type is the literal 1
            // in the SQL, so parameter 5 fills the sixth column, last_message. The same preview
            // goes into last_message_content.
            session.bind(5, preview);
            session.bind(6, preview);
            session.bind(7, static_cast<int64_t>(t + i));
            session.bind(8, i % 3);
            session.bind(9, peer);
            session.bind(10, name);
            session.bind(11, "a.png");
            session.bind(12, "m" + std::to_string(i));
            session.bind(13, static_cast<int64_t>(t + i));
            session.exec();
            // A statement that has been stepped must be reset before it can be bound again. The
            // reset keeps the old bindings, so a parameter left out of the loop would silently
            // repeat the previous row's value.
            session.reset();
        }
        for (int i = 0; i < friends; ++i) {
            const std::string name = QStringLiteral("朋友%1").arg(i).toStdString();
            friendRow.bind(1, kMe.toStdString());
            friendRow.bind(2, std::to_string(100 + i));
            friendRow.bind(3, name);
            friendRow.bind(4, name);
            friendRow.bind(5, "f.png");
            friendRow.exec();
            friendRow.reset();
        }
        for (int i = 0; i < groups; ++i) {
            const std::string name = QStringLiteral("群%1").arg(i).toStdString();
            group.bind(1, kMe.toStdString());
            group.bind(2, std::to_string(5000 + i));
            group.bind(3, name);
            group.bind(4, name);
            group.bind(5, i);
            group.exec();
            group.reset();
        }
        for (int i = 0; i < events; ++i) {
            event.bind(1, kMe.toStdString());
            event.bind(2, eventPrefix + std::to_string(i));
            event.bind(3, static_cast<int64_t>(1700000000000 + i));
            event.exec();
            event.reset();
        }
        tx.commit();
    }

    // Must stay declared before the statements: members are initialised in declaration order, and
    // each statement is prepared on this reference.
    SQLite::Database &raw;
    SQLite::Statement session{raw, "INSERT OR REPLACE INTO sessions (user_id, session_id, name, avatar, type, "
                                   "last_message, last_message_content, update_time, unread_count, target_id, "
                                   "title, head_image, last_message_id, last_message_time) "
                                   "VALUES (?,?,?,?,1,?,?,?,?,?,?,?,?,?)"};
    SQLite::Statement friendRow{raw, "INSERT OR REPLACE INTO friends (user_id, friend_id, nickname, show_nick_name, "
                                     "head_image) VALUES (?,?,?,?,?)"};
    SQLite::Statement group{raw, "INSERT OR REPLACE INTO group_summaries (user_id, group_id, owner_id, name, "
                                 "show_group_name, head_image, head_image_thumb, member_version) "
                                 "VALUES (?,?,'1',?,?,'','',?)"};
    // A plain INSERT, unlike the others: only the second run writes events, so no event id comes
    // twice within a store.
    SQLite::Statement event{raw, "INSERT INTO user_events (user_id, event_id, event_type, payload_json, "
                                 "create_time) VALUES (?,?,1,'{}',?)"};
};

// One fresh store per sample, opened and migrated before it and closed after it.
struct FreshStore {
    storemedia::Medium medium;
    // Declared before db so that it is destroyed after it; the directory's destructor deletes the
    // files.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppDatabase> db;

    void open()
    {
        dir = storemedia::tempDir(medium);
        db = std::make_unique<AppDatabase>(optionsIn(*dir));
        // An empty job: once it has run, the worker has its connection, so the cost of opening
        // does not fall into the first timed transaction.
        testing::waitFor(db->worker().run([](SqlConnection &) {}));
    }

    void close()
    {
        // Waits for the close to finish before the object and then its directory go.
        testing::waitFor(db->close());
        db.reset();
        dir.reset();
    }
};

// A plain connection on a file the store's own migration laid out.
struct FreshRaw {
    storemedia::Medium medium;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SQLite::Database> raw;
    std::unique_ptr<RawSync> writer;

    void open()
    {
        dir = storemedia::tempDir(medium);
        QString path;
        {
            // Lives only in this block, so the store has closed its file and is gone before the
            // plain connection opens it.
            AppDatabase schema(optionsIn(*dir));
            path = testing::waitFor(schema.worker().run([](SqlConnection &c) { return c.path(); }));
            testing::waitFor(schema.close());
        }
        // Without OPEN_CREATE a wrong path throws instead of yielding an empty database.
        // OPEN_NOMUTEX drops SQLite's own locking, so this connection must not be used by two
        // threads at once.
        raw = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
        // The busy timeout and foreign_keys belong to a connection, not to the file, so what the
        // store set on its own does not carry over. SQLite normally leaves foreign keys off, which
        // would spare the raw side checks.
        raw->exec("PRAGMA busy_timeout = 10000");
        raw->exec("PRAGMA journal_mode = WAL");
        raw->exec("PRAGMA foreign_keys = ON");
    }

    void close()
    {
        // The statements must be finalized before their connection closes, and the connection must
        // close before its directory is deleted.
        writer.reset();
        raw.reset();
        dir.reset();
    }
};

// The service and the raw inserts in turn, each iteration.
void BM_SyncServiceVsRaw(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const storemedia::Medium medium = storemedia::of(state);
    const std::string suffix = storemedia::suffix(medium);
    // The JSON is built once, ahead of the samples, so the service side is not charged for it. The
    // raw side formats its strings inside its run.
    const QJsonObject boot = bootstrapResponse();
    const QJsonObject changes = changeResponse();
    QJsonArray friends, groups;
    for (int i = 0; i < kFriends; ++i)
        friends.append(friendJson(i));
    for (int i = 0; i < kGroups; ++i)
        groups.append(groupJson(i));
    FreshStore store{medium};
    FreshRaw raw{medium};
    samples::alternate(
        state,
        {{"sync/service" + suffix,
          [&](int) {
              // One transaction, matching the first raw run's 3,500 rows. The bootstrap response
              // holds only sessions, so the friends go through the contact store's batch and the
              // groups through a home sync with nothing but groupChanges. The captures are cheap,
              // as Qt's JSON types share their data on copy.
              testing::waitFor(store.db->worker().transaction([boot, friends, groups](SqlConnection &c) {
                  SyncService::applyBootstrap(c, kMe, boot, 1, 1);
                  ContactStore::saveFriendsFromJsonBatch(c, kMe, friends);
                  QJsonObject g;
                  g.insert(QStringLiteral("updatedGroups"), groups);
                  QJsonObject r;
                  r.insert(QStringLiteral("groupChanges"), g);
                  SyncService::applyHomeSync(c, kMe, r, {1, 1, 1, 1, 1});
              }));
              testing::waitFor(store.db->worker().transaction(
                  [changes](SqlConnection &c) { SyncService::applyHomeSync(c, kMe, changes, {2, 2, 2, 2, 2}); }));
          },
          [&](int) { store.open(); }, [&](int) { store.close(); }},
         {"sync/raw" + suffix,
          [&](int) {
              // Made here and not in open(), so that preparing the statements counts towards the
              // raw side's time; close() destroys them.
              raw.writer = std::make_unique<RawSync>(*raw.raw);
              raw.writer->run(kSessions, kFriends, kGroups, 0, "b", 1700000000000);
              raw.writer->run(kChangeEach, kChangeEach, kChangeEach, kChangeEach, "e", 1700000100000);
          },
          [&](int) { raw.open(); }, [&](int) { raw.close(); }}});
}
// Wall time, because a commit's wait for the disk would not show in CPU time.
BENCHMARK(BM_SyncServiceVsRaw)->Apply(storemedia::both)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// The two keys are the sample names given to alternate() without the medium's suffix; renaming one
// there means renaming it here.
const samples::MediaComparison kSync("first sync and 20,000 changes, service vs raw SQLite", "sync/service", "sync/raw",
                                     "none stated");

} // namespace
