/*
 * Takes a local SQLite database through creation, upgrade, clean-up, reset and row mapping, and
 * compares the outcome with a stored schema listing and known rows. That listing serves twice: a
 * new file must match it, and the older files are built from it by leaving columns out, so an edit
 * there changes both sides. Upgrade tests write such a file first and then open it with
 * AppDatabase, whose ladder starts from the version number in the file. Queries run as jobs on the
 * database's worker and hand plain values back for the assertions. Where a test inspects the file
 * through a connection of its own, it closes the AppDatabase first.
 */
#include "db_test_support.h"
#include "support/rows.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <set>

namespace {

// The directory macro has to expand to a string literal, because it is joined to the file name by
// literal concatenation at compile time.
QString expectedSchemaPath() { return QStringLiteral(ORVANE_DB_TEST_DIR "/expected_schema.sql"); }

// The expected schema's entries, comments dropped.
QStringList expectedRows()
{
    QStringList rows;
    for (const QString &line : readAll(expectedSchemaPath()).split(QLatin1Char('\n'))) {
        // A final newline leaves an empty last line after the split; kept, it would count as an
        // entry and break the comparison with a real file's listing.
        if (!line.isEmpty() && !line.startsWith(QLatin1String("--")))
            rows << line;
    }
    return rows;
}

// The CREATE statement of `table` from the expected schema with `drop` columns
// taken out: the definition an older build had before those columns existed.
QString olderCreate(const QString &table, const QStringList &drop)
{
    for (const QString &row : expectedRows()) {
        // Field 0 is the kind of entry, field 1 its name and field 3 its SQL. The fields past 3
        // are not joined again, so the SQL of a table may not contain a vertical bar.
        const QStringList parts = row.split(QLatin1Char('|'));
        if (parts[0] != QLatin1String("table") || parts[1] != table)
            continue;
        const QString sql = parts[3];
        const int open = int(sql.indexOf(QLatin1Char('(')));
        // Cuts out what lies between the first parenthesis and the last character, so the
        // statement must end with its closing parenthesis. For "T (a, b)" the size is 8 and open
        // is 2, which takes 4 characters from position 3: "a, b".
        QString body = sql.mid(open + 1, sql.size() - open - 2);
        QStringList items;
        // Only a comma at depth 0 separates two columns. In CHECK ("is_read" IN (0, 1)) the comma
        // is met at depth 2 and stays in the item; the two closing parentheses bring the depth
        // back to 0 before the next column.
        int depth = 0;
        QString current;
        for (QChar ch : body) {
            if (ch == QLatin1Char('('))
                ++depth;
            if (ch == QLatin1Char(')'))
                --depth;
            if (ch == QLatin1Char(',') && depth == 0) {
                items << current.trimmed();
                current.clear();
                continue;
            }
            current += ch;
        }
        // No comma follows the last item, so the loop leaves it in current and it has to be added
        // here.
        items << current.trimmed();
        QStringList kept;
        for (const QString &item : items) {
            bool dropped = false;
            // The name is compared with both its quotes, so dropping is_apply cannot take out a
            // column whose name only begins that way. A constraint on the whole table starts with
            // a keyword instead of a quoted name and is kept, even if it mentions a dropped
            // column.
            for (const QString &d : drop)
                dropped = dropped || item.startsWith(QLatin1Char('"') + d + QLatin1Char('"'));
            if (!dropped)
                kept << item;
        }
        // Everything up to and including the opening parenthesis is reused as it stands; only the
        // item list is put together anew.
        return sql.left(open + 1) + kept.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    // A table the listing lacks gives a null string, which buildFixture appends like any other
    // statement.
    return {};
}

// These texts are both run by buildFixture and searched for word for word in the upgraded file's
// listing, so even a change of spacing can fail the upgrade test.
const QStringList kIndexes{
    QStringLiteral("CREATE INDEX idx_messages_user_session_time ON messages (user_id, session_id, timestamp DESC)"),
    QStringLiteral("CREATE INDEX idx_sessions_user_top_time ON sessions (user_id, is_top DESC, last_message_time DESC)"),
    QStringLiteral("CREATE INDEX idx_group_members_version ON group_members (user_id, group_id, version DESC)"),
};

// Added by the upgrade to 16.
const QStringList kLookupIndexes{
    QStringLiteral("CREATE INDEX idx_messages_user_session_seq ON messages (user_id, session_id, seq_no)"),
    QStringLiteral("CREATE INDEX idx_messages_user_recv_seq ON messages (user_id, recv_id, seq_no)"),
    QStringLiteral("CREATE INDEX idx_messages_user_send_seq ON messages (user_id, send_id, seq_no)"),
    QStringLiteral("CREATE INDEX idx_messages_unread ON messages (user_id, session_id, is_self) WHERE is_read = 0"),
    QStringLiteral("CREATE INDEX idx_sessions_user_target ON sessions (user_id, target_id)"),
};

// Added by the upgrade to 16, replaced by the upgrade to 18.
const QString kPendingIndex =
    QStringLiteral("CREATE INDEX idx_messages_pending ON messages (user_id, session_id) WHERE is_self = 1 AND status IN (-1, 0)");

// Added by the upgrade to 18, widened to the failed rows by the upgrade to 19.
const QString kOptimisticIndex18 =
    QStringLiteral("CREATE INDEX idx_messages_optimistic ON messages (user_id, session_id) WHERE is_self = 1 AND "
                   "status IN (-1, 0, 1) AND (substr(message_id, 1, 5) = 'temp_' OR substr(message_id, 1, 4) = 'tmp_')");
// The name is the same as in kOptimisticIndex18 and only the status list differs. Index names are
// unique in a database, so finding this text after an upgrade also shows that the narrower
// definition is gone. It is a list so that it can be added to the others with a plus.
const QStringList kOptimisticIndexes{
    QStringLiteral("CREATE INDEX idx_messages_optimistic ON messages (user_id, session_id) WHERE is_self = 1 AND "
                   "status IN (-1, 0, 1, 2) AND (substr(message_id, 1, 5) = 'temp_' OR substr(message_id, 1, 4) = 'tmp_')"),
};

// Added by the upgrade to 17.
const QStringList kSeqIndexes{
    QStringLiteral("CREATE INDEX idx_sessions_seq_behind ON sessions (user_id) WHERE last_seq_no > local_seq_no"),
};

// Added by the upgrade to 20.
const QStringList kUnreadIndexes{
    QStringLiteral("CREATE INDEX idx_sessions_unread ON sessions (user_id, is_dnd, unread_count) WHERE unread_count != 0"),
};

// Left out of group_summaries for versions below 10, so that the upgrade has to add them to a
// table that already holds a row.
const QStringList kBound10Columns{
    QStringLiteral("is_forbid_forward"),      QStringLiteral("is_forbid_save"),
    QStringLiteral("is_forbid_collect"),      QStringLiteral("is_forbid_view_members"),
    QStringLiteral("is_forbid_add_friend"),   QStringLiteral("is_forbid_modify_nick"),
    QStringLiteral("is_close_member_change_notice"), QStringLiteral("is_allow_search_group"),
    QStringLiteral("is_apply"),
};

// A file as the build of `version` left it, with one row in each table it had.
void buildFixture(const QString &path, int version)
{
    // The connection closes when the function returns, so the file is complete before a test opens
    // the same path with AppDatabase.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    QStringList statements;
    // Version 1 is written out because it differs by more than missing columns: sessions and
    // messages have no user_id, and message_id and session_id are unique by themselves, not per
    // account. It also has just three tables and no extra indexes.
    if (version == 1) {
        statements
            << QStringLiteral(
                   R"(CREATE TABLE "users" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "user_id" TEXT NOT NULL UNIQUE, "nickname" TEXT NOT NULL, "avatar" TEXT NOT NULL, "remark" TEXT NULL, "gender" INTEGER NULL, "signature" TEXT NULL))")
            << QStringLiteral(
                   R"(CREATE TABLE "messages" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "message_id" TEXT NOT NULL UNIQUE, "session_id" TEXT NOT NULL, "send_id" TEXT NOT NULL, "recv_id" TEXT NOT NULL, "type" TEXT NOT NULL, "content" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "is_read" INTEGER NOT NULL DEFAULT 0 CHECK ("is_read" IN (0, 1)), "is_self" INTEGER NOT NULL DEFAULT 0 CHECK ("is_self" IN (0, 1)), "status" INTEGER NOT NULL DEFAULT 0))")
            << QStringLiteral(
                   R"(CREATE TABLE "sessions" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "session_id" TEXT NOT NULL UNIQUE, "name" TEXT NOT NULL, "avatar" TEXT NOT NULL, "type" INTEGER NOT NULL, "last_message" TEXT NULL, "update_time" INTEGER NOT NULL, "unread_count" INTEGER NOT NULL DEFAULT 0, "is_top" INTEGER NOT NULL DEFAULT 0 CHECK ("is_top" IN (0, 1)), "is_mute" INTEGER NOT NULL DEFAULT 0 CHECK ("is_mute" IN (0, 1))))");
    } else {
        // The drop lists start with what versions 8 to 11 lacked and are then widened or narrowed
        // by range. For sessions, 6 loses five columns, 11 these three, 14 to 16 only
        // local_seq_no, and 17 and later none.
        QStringList sessionsDrop{QStringLiteral("avatar_accessory"), QStringLiteral("last_seq_no"),
                                 QStringLiteral("local_seq_no")};
        QStringList messagesDrop{QStringLiteral("seq_no")};
        QStringList friendsDrop{QStringLiteral("no_allow_him_look"), QStringLiteral("no_look_him")};
        // Nothing below shortens this list, so even a file of 19 lacks these two columns and must
        // still gain them to match a new file.
        QStringList groupsDrop{QStringLiteral("group_level"), QStringLiteral("is_bf_type")};
        QStringList eventsDrop;
        if (version < 8) {
            sessionsDrop << QStringLiteral("online") << QStringLiteral("is_busy");
            friendsDrop << QStringLiteral("is_busy");
        }
        if (version < 10)
            groupsDrop << kBound10Columns;
        if (version < 9) // the event log had another shape then
            eventsDrop << QStringLiteral("session_type") << QStringLiteral("biz_id");
        // Replaces the lists instead of trimming them: from 14 on messages has its seq_no, and
        // sessions lacks local_seq_no at most.
        if (version >= 14) {
            sessionsDrop = version >= 17 ? QStringList() : QStringList{QStringLiteral("local_seq_no")};
            messagesDrop.clear();
        }
        // The comma operator keeps both removals under the one condition. A file of 11 therefore
        // still lacks both columns, while one of 14 has them.
        if (version >= 12)
            friendsDrop.removeAll(QStringLiteral("no_allow_him_look")), friendsDrop.removeAll(QStringLiteral("no_look_him"));
        const QList<std::pair<QString, QStringList>> tables{
            {QStringLiteral("users"), {}},
            {QStringLiteral("messages"), messagesDrop},
            {QStringLiteral("sessions"), sessionsDrop},
            {QStringLiteral("sync_cursors"), {}},
            {QStringLiteral("friends"), friendsDrop},
            {QStringLiteral("friend_groups"), {}},
            {QStringLiteral("blacklists"), {}},
            {QStringLiteral("group_summaries"), groupsDrop},
            {QStringLiteral("group_members"), {}},
            {QStringLiteral("user_events"), eventsDrop},
            {QStringLiteral("deleted_messages"), {}},
        };
        for (const auto &[table, drop] : tables)
            statements << olderCreate(table, drop);
        // The list's index was ascending on the pin before 16, which added the look-up indexes.
        for (const QString &index : kIndexes)
            statements << (version >= 16 ? index : QString(index).replace(QStringLiteral("is_top DESC"), QStringLiteral("is_top")));
        // A file gets exactly one of three index definitions: 16 and 17 the pending one, 18 the
        // one with three statuses, 19 the one with four. That makes the upgrade replace whichever
        // it finds.
        if (version >= 16)
            statements << kLookupIndexes
                       << (version >= 19 ? kOptimisticIndexes[0] : version >= 18 ? kOptimisticIndex18 : kPendingIndex);
        // The condition of this index names local_seq_no, which sessions has only from 17 on here;
        // creating it in an earlier file would fail.
        if (version >= 17)
            statements << kSeqIndexes;
    }
    // The list is run in the order it was built, tables before the indexes on them.
    for (const QString &s : statements)
        db.exec(s.toStdString());

    // Decides whether sessions and messages have a user_id. Each insert below uses it twice, for
    // the column list and for the values, and the two must stay in step.
    const bool accounts = version >= 2;
    db.exec(R"(INSERT INTO users (user_id, nickname, avatar, remark, gender, signature) VALUES ('100', 'Alice', 'a.png', 'r', 1, 's'))");
    db.exec(std::string("INSERT INTO sessions (") + (accounts ? "user_id, " : "")
            + "session_id, name, avatar, type, last_message, update_time, unread_count) VALUES ("
            + (accounts ? "'100', " : "") + "'p2p_100_200', 'Bob', 'b.png', 1, 'hi', 1700000000000, 2)");
    db.exec(std::string("INSERT INTO messages (") + (accounts ? "user_id, " : "")
            + "message_id, session_id, send_id, recv_id, type, content, timestamp, status) VALUES ("
            + (accounts ? "'100', " : "") + "'m1', 'p2p_100_200', '200', '100', 'text', 'hi', 1700000000000, 1)");
    // These inserts name only some columns and leave the rest to their defaults, which the upgrade
    // test then reads back, such as isApply and isAllowSearchGroup.
    if (version >= 6) {
        db.exec(R"(INSERT INTO friends (user_id, friend_id, nickname, show_nick_name, head_image) VALUES ('100', '200', 'Bob', 'Bobby', 'b.png'))");
        db.exec(R"(INSERT INTO group_summaries (user_id, group_id, owner_id, name, show_group_name, head_image, head_image_thumb) VALUES ('100', '42', '100', 'G', 'G', '', ''))");
        db.exec(R"(INSERT INTO user_events (user_id, event_id, event_type, payload_json, create_time) VALUES ('100', 'e1', 70, '{}', 1))");
    }
    if (version >= 14) {
        // Sequence numbers were stored by then; the upgrade to 17 remembers the newest per conversation.
        db.exec("UPDATE messages SET seq_no = 4");
        // The conversation's number, 6, is deliberately ahead of the newest stored message, 4. An
        // upgrade that copied last_seq_no into local_seq_no would give 6 and be caught.
        db.exec("UPDATE sessions SET last_seq_no = 6");
        // The column exists only from 17 on. Such a file already carries the remembered number,
        // while for 14 to 16 the upgrade has to work it out from the messages.
        if (version >= 17)
            db.exec("UPDATE sessions SET local_seq_no = 4");
    }
    db.exec("PRAGMA user_version = " + std::to_string(version));
}

} // namespace

// The schema of a new file, the upgrade ladder from older files, the start-up
// cleanup, the reset and the row conventions of the tables.
class TestSchema final : public QObject {
    Q_OBJECT

private slots:
    void freshFileHasTheExpectedSchema()
    {
        QTemporaryDir dir;
        {
            AppDatabase db(optionsFor(dir));
            QCOMPARE(await(db.worker().run([](SqlConnection &c) { return c.userVersion(); })), AppDatabase::schemaVersion);
            await(db.close());
        }
        // Read through a separate connection once the database is closed, so the listing shows
        // what is in the file.
        const QStringList actual = masterRows(dir.filePath(QStringLiteral("app.db")));
        // Comparing the joined text makes the order of the entries count as well as their content.
        QCOMPARE(actual.join(QLatin1Char('\n')), expectedRows().join(QLatin1Char('\n')));
    }

    void upgrade_data()
    {
        // The versions stand on either side of changes in buildFixture: 1 is the hand-written
        // form, 6 lies below the limits at 8, 9 and 10, 11 below those at 12 and 14, and 16, 18
        // and 19 each carry a different form of the partial message index. Files of 14 and 15
        // differ only in their version number.
        QTest::addColumn<int>("version");
        QTest::newRow("1") << 1;
        QTest::newRow("6") << 6;
        QTest::newRow("11") << 11;
        QTest::newRow("14") << 14;
        QTest::newRow("15") << 15;
        QTest::newRow("16") << 16;
        QTest::newRow("18") << 18;
        QTest::newRow("19") << 19;
    }
    void upgrade()
    {
        QFETCH(int, version);
        QTemporaryDir freshDir;
        {
            // The reference for the column comparison is a file made by the current code. The
            // empty job is there just to have the database opened, and its schema written, before
            // the close.
            AppDatabase fresh(optionsFor(freshDir));
            await(fresh.worker().run([](SqlConnection &) {}));
            await(fresh.close());
        }
        QTemporaryDir dir;
        buildFixture(dir.filePath(QStringLiteral("app.db")), version);

        AppDatabase db(optionsFor(dir));
        // Rows are copied out into plain values, so the assertions need no connection and can run
        // after the database is closed.
        struct Read {
            int version = 0;
            QList<UserEntity> users;
            QList<SessionEntity> sessions;
            QList<MessageEntity> messages;
            QList<FriendEntity> friends;
            QList<GroupSummaryEntity> groups;
            qint64 events = 0;
            qint64 otherRows = 0;
        };
        const Read r = await(db.worker().run([](SqlConnection &c) {
            Read out;
            out.version = c.userVersion();
            out.users = selectRows<UsersTable>(c, "");
            out.sessions = selectRows<SessionsTable>(c, "");
            out.messages = selectRows<MessagesTable>(c, "");
            out.friends = selectRows<FriendsTable>(c, "");
            out.groups = selectRows<GroupSummariesTable>(c, "");
            out.events = selectRows<UserEventsTable>(c, "").size();
            // Every table reads through its row mapping.
            out.otherRows = selectRows<SyncCursorsTable>(c, "").size() + selectRows<FriendGroupsTable>(c, "").size()
                + selectRows<BlacklistsTable>(c, "").size() + selectRows<GroupMembersTable>(c, "").size()
                + selectRows<DeletedMessagesTable>(c, "").size();
            return out;
        }));
        QCOMPARE(r.version, AppDatabase::schemaVersion);
        // The history the file held reaches the text index after the opening, not during it.
        const auto indexed = [&db] {
            // A count or mark cannot be -1 in a right result, so a missing value fails the
            // comparison instead of passing for 0.
            return await(db.worker().run([](SqlConnection &c) {
                return std::pair(c.queryInteger("SELECT COUNT(*) FROM message_search").value_or(-1),
                                 c.queryInteger("SELECT below FROM message_search_fill").value_or(-1));
            }));
        };
        // The fixture's one message is the first row of its table, so the mark of 2 lies just
        // above its id: nothing is indexed yet and that row is still to do. Filling ends with one
        // indexed row and the mark at 0.
        QCOMPARE(indexed(), std::pair(qint64(0), qint64(2)));
        await(db.fillSearchIndex());
        QCOMPARE(indexed(), std::pair(qint64(1), qint64(0)));
        await(db.close());

        // Every table has the columns of a new file (the order may differ).
        {
            // Both files are opened read-only, so the inspection cannot change what it compares.
            SQLite::Database upgraded(dir.filePath(QStringLiteral("app.db")).toStdString(), SQLite::OPEN_READONLY);
            SQLite::Database reference(freshDir.filePath(QStringLiteral("app.db")).toStdString(), SQLite::OPEN_READONLY);
            for (const TableSchema *t : allSchemaEntities()) {
                const QString name = QLatin1String(t->name);
                QCOMPARE(columnNames(upgraded, name), columnNames(reference, name));
            }
            const QStringList master = masterRows(dir.filePath(QStringLiteral("app.db")));
            for (const QString &index : kIndexes + kLookupIndexes + kSeqIndexes + kOptimisticIndexes + kUnreadIndexes)
                QVERIFY2(master.join(QLatin1Char('\n')).contains(index), qPrintable(index));
            // This matters for 16, whose file has the index from the start, and for older files,
            // which pass through the step that adds it before the step that replaces it.
            QVERIFY(!master.join(QLatin1Char('\n')).contains(QLatin1String("idx_messages_pending")));
        }

        QCOMPARE(r.users.size(), 1);
        QCOMPARE(r.users[0].nickname, QStringLiteral("Alice"));
        QCOMPARE(r.users[0].signature, OptText(QStringLiteral("s")));
        QCOMPARE(r.users[0].vipStatus, qint64(0));
        QCOMPARE(r.sessions.size(), 1);
        QCOMPARE(r.sessions[0].unreadCount, qint64(2));
        QCOMPARE(r.sessions[0].lastMessage, OptText(QStringLiteral("hi")));
        QCOMPARE(r.sessions[0].isDnd, false);
        QCOMPARE(r.sessions[0].clearTimestamp, qint64(0));
        // The expected numbers follow what buildFixture wrote. Below 14 no sequence number was
        // stored, so the optional ones read back empty and local_seq_no takes its default of 0.
        const bool numbered = version >= 14;
        QCOMPARE(r.sessions[0].lastSeqNo, numbered ? OptInt(6) : OptInt());
        // The 4 has two origins: files of 18 and 19 stored it themselves, while for 14 to 16 it is
        // the highest seq_no among the conversation's messages.
        QCOMPARE(r.sessions[0].localSeqNo, numbered ? qint64(4) : qint64(0));
        QCOMPARE(r.messages.size(), 1);
        QCOMPARE(r.messages[0].content, QStringLiteral("hi"));
        QCOMPARE(r.messages[0].seqNo, numbered ? OptInt(4) : OptInt());
        if (version == 1) {
            // Rows from before the account column belong to no account.
            QCOMPARE(r.sessions[0].userId, QString());
            QCOMPARE(r.messages[0].userId, QString());
            QCOMPARE(r.messages[0].messageType, qint64(1));
            QCOMPARE(r.users[0].updatedAt.toSecsSinceEpoch(), qint64(0));
            QCOMPARE(r.friends.size(), 0);
        } else {
            QCOMPARE(r.sessions[0].userId, QStringLiteral("100"));
            QCOMPARE(r.friends.size(), 1);
            QCOMPARE(r.friends[0].noLookHim, false);
            QCOMPARE(r.groups.size(), 1);
            // The fixture never sets these flags. In a file of 6 the upgrade adds the columns, in
            // later ones the table already has them, and both ways must give true.
            QCOMPARE(r.groups[0].isApply, true);
            QCOMPARE(r.groups[0].isAllowSearchGroup, true);
            QCOMPARE(r.groups[0].groupLevel, qint64(0));
        }
        // Files below 9 recreate the event log, empty.
        QCOMPARE(r.events, version >= 9 ? qint64(1) : qint64(0));
        // The sum covers the five tables the fixture leaves empty; an upgrade step that invented
        // rows in one of them would show here.
        QCOMPARE(r.otherRows, qint64(0));
    }

    void upgradeFailureFailsTheOpening()
    {
        // An error no guard passes stops the ladder: "friends" is taken by a view, so
        // adding a column to it at step 8 fails.
        LogCapture log;
        QTemporaryDir dir;
        buildFixture(dir.filePath(QStringLiteral("app.db")), 1);
        {
            SQLite::Database db(dir.filePath(QStringLiteral("app.db")).toStdString(), SQLite::OPEN_READWRITE);
            // Version 1 has no friends table, so the name is still free for the view. SQLite
            // refuses to add a column to a view.
            db.exec("CREATE VIEW friends AS SELECT 1 AS x");
        }
        AppDatabase db(optionsFor(dir));
        // A database that could not be opened makes this call return false instead of throwing,
        // and the cause is logged once.
        QCOMPARE(await(db.clearAllData()), false);
        QCOMPARE(log.count(QStringLiteral("opening failed")), 1);
        await(db.close());
        SQLite::Database check(dir.filePath(QStringLiteral("app.db")).toStdString(), SQLite::OPEN_READONLY);
        // Step 8 rolled back as a whole; the version names the last step that finished.
        QCOMPARE(check.execAndGet("PRAGMA user_version").getInt(), 7);
        // The two columns lie on either side of the failure. Neither is in the version 1 tables:
        // online on sessions belongs to the step that was undone, avatar_thumb on users to one
        // that had already finished.
        QCOMPARE(columnNames(check, QStringLiteral("sessions")).contains(QStringLiteral("online")), false);
        QCOMPARE(columnNames(check, QStringLiteral("users")).contains(QStringLiteral("avatar_thumb")), true);
    }

    void newerFileKeepsItsVersion()
    {
        QTemporaryDir dir;
        {
            AppDatabase db(optionsFor(dir));
            // Leaves the file one version ahead, as a newer build would. The second opening must
            // not write the lower number back, or that newer build would later repeat a step the
            // file already has.
            await(db.worker().run([](SqlConnection &c) { c.setUserVersion(AppDatabase::schemaVersion + 1); }));
            await(db.close());
        }
        AppDatabase db(optionsFor(dir));
        QCOMPARE(await(db.worker().run([](SqlConnection &c) { return c.userVersion(); })), AppDatabase::schemaVersion + 1);
    }

    void cleanupRemovesStrayRows()
    {
        LogCapture log;
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        await(db.worker().run([](SqlConnection &c) {
            rows::insert(c, rows::friendRow("1", ""));
            rows::insert(c, rows::friendRow("2", ""));
            rows::insert(c, rows::friendRow("1", "7"));
            // Neither conversation's peer is among the friends, yet only p2p_1_2 is removed, so
            // the last message's text decides and not the missing friend.
            for (const auto &[id, preview] : {std::pair{"p2p_1_2", "你们的好友关系已解除了"}, {"p2p_1_3", "hello"}}) {
                SessionEntity s = rows::session("1", id);
                s.lastMessageContent = QString::fromUtf8(preview);
                rows::insert(c, s);
            }
            // The five messages mark out the rule. Event JSON goes under type 70 and under the
            // helper's default type; the same applyTime JSON stays under both card types, and so
            // does a plain text that merely contains the word.
            rows::insert(c, rows::message("1", "apply", "s", {.type = "70", .content = R"({"applyTime":1})"}));
            rows::insert(c, rows::message("1", "head", "s", {.content = R"({"recvHeadImage":"x"})"}));
            rows::insert(c, rows::message("1", "card", "s", {.type = "22", .content = R"({"applyTime":1})"}));
            rows::insert(
                c, rows::message("1", "card2", "s", {.type = "group_invite_card", .content = R"({"applyTime":1})"}));
            rows::insert(c, rows::message("1", "text", "s", {.type = "text", .content = "applyTime"}));
        }));
        await(db.cleanupInvalidFriends());
        // The prefixes let one list cover three tables, and sorting by id makes its order
        // predictable.
        const auto left = await(db.worker().run([](SqlConnection &c) {
            QStringList out;
            for (const auto &f : selectRows<FriendsTable>(c, "ORDER BY friend_id"))
                out << QStringLiteral("friend:") + f.friendId;
            for (const auto &s : selectRows<SessionsTable>(c, "ORDER BY session_id"))
                out << QStringLiteral("session:") + s.sessionId;
            for (const auto &m : selectRows<MessagesTable>(c, "ORDER BY message_id"))
                out << QStringLiteral("message:") + m.messageId;
            return out;
        }));
        QCOMPARE(left, (QStringList{"friend:7", "session:p2p_1_3", "message:card", "message:card2", "message:text"}));
        QCOMPARE(log.count(QStringLiteral("====== AppDatabase.cleanupInvalidFriends SUCCESS: deleted invalid friends, "
                                          "orphan sessions, and event JSON messages ======")),
                 1);
    }

    void clearAllDataKeepsDeletedMessages()
    {
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        await(db.worker().transaction([](SqlConnection &c) {
            // Both accounts use the same message, conversation and group ids, so the seeding also
            // relies on keys being unique per account. Each of the eleven tables ends up with two
            // rows.
            for (const char *account : {"1", "2"}) {
                const QString a = QLatin1String(account);
                insertRow<UsersTable>(c, UsersCompanion::insert(a, QStringLiteral("n"), QString()));
                rows::insert(c, rows::message(a, QStringLiteral("m"), QStringLiteral("s")));
                rows::insert(c, rows::session(a, QStringLiteral("s")));
                insertRow<SyncCursorsTable>(c, SyncCursorsCompanion::insert(a));
                rows::insert(c, rows::friendRow(a, QStringLiteral("9")));
                rows::insert(c, rows::friendGroup(a, 1));
                rows::insert(c, rows::blocked(a, QStringLiteral("9")));
                rows::insert(c, rows::group(a, QStringLiteral("42")));
                rows::insert(c, rows::member(a, QStringLiteral("42"), QStringLiteral("9")));
                insertRow<UserEventsTable>(c, UserEventsCompanion::insert(a, QStringLiteral("e"), 70, QStringLiteral("{}"), 1));
                insertRow<DeletedMessagesTable>(c, DeletedMessagesCompanion::insert(a, QStringLiteral("m")));
            }
        }));

        // Watches on the emptied tables wake although SQLite truncates without reporting rows.
        QObject observer;
        QList<qint64> seen;
        db.worker().watch(
            &observer, {"users", "messages"},
            [](SqlConnection &c) { return countRows<UsersTable>(c) + countRows<MessagesTable>(c); },
            [&](qint64 n) { seen << n; });
        // The first reading is two users plus two messages. Waiting for it proves the watch is
        // running before the reset; otherwise its first reading could already be 0.
        QTRY_COMPARE(seen, (QList<qint64>{4}));

        QVERIFY(await(db.clearAllData()));
        QTRY_COMPARE(seen, (QList<qint64>{4, 0}));
        const auto counts = await(db.worker().run([](SqlConnection &c) {
            QMap<QString, qint64> out;
            // Walks the list of all tables instead of naming them, so a table added to the schema
            // is covered at once. A count that cannot be read becomes -1 and matches neither
            // expected value.
            for (const TableSchema *t : allSchemaEntities())
                out[QLatin1String(t->name)] =
                    c.queryInteger("SELECT COUNT(*) FROM " + dbschema::quoted(t->name)).value_or(-1);
            return out;
        }));
        // The two remaining rows are the deletion records, one per account.
        for (auto it = counts.begin(); it != counts.end(); ++it)
            QCOMPARE(it.value(), it.key() == QLatin1String("deleted_messages") ? 2 : 0);
    }

    void integrityCheck_data()
    {
        // The kind selects the branch in the test below, and failure is a part of the expected
        // error text, not the whole of it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("users insert without nickname") << 0 << "nickname: required but not present";
        QTest::newRow("an update may leave required columns out") << 1 << "";
        QTest::newRow("messages insert without content") << 2 << "content: required but not present";
        QTest::newRow("friends insert without showNickName") << 3 << "showNickName: required but not present";
    }
    void integrityCheck()
    {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        // The refusal is caught inside the job and returned as text, so it reaches the assertion
        // as an ordinary value.
        const QString error = await(db.worker().run([kind](SqlConnection &c) {
            try {
                if (kind == 0) {
                    UsersCompanion u;
                    u.userId = QStringLiteral("1");
                    u.avatar = QString();
                    insertRow<UsersTable>(c, u);
                } else if (kind == 1) {
                    UsersCompanion update;
                    update.remark.emplace(); // present null: writes NULL
                    // The new file has no such user, so no row changes; the case is about the call
                    // being accepted with nickname and avatar unset.
                    updateRows<UsersTable>(c, update, "WHERE user_id = ?", QStringLiteral("1"));
                } else if (kind == 2) {
                    auto m = MessagesCompanion::insert(QStringLiteral("m"), QStringLiteral("s"), QStringLiteral("1"),
                                                       QStringLiteral("2"), QStringLiteral("text"), QString(), 1);
                    // The insert helper fills in every required column, so content has to be taken
                    // out again to make it the missing one.
                    m.content.reset();
                    insertRow<MessagesTable>(c, m);
                } else {
                    // Set field by field, since the aim is to leave showNickName out while the
                    // other required columns are present.
                    FriendsCompanion f;
                    f.userId = QStringLiteral("1");
                    f.friendId = QStringLiteral("2");
                    f.nickname = QString();
                    f.headImage = QString();
                    insertRow<FriendsTable>(c, f);
                }
            } catch (const InvalidDataError &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        }));
        QVERIFY2(error.contains(failure), qPrintable(error));
        // Nothing was written by a refused insert.
        QCOMPARE(await(db.worker().run([](SqlConnection &c) {
                     return countRows<MessagesTable>(c) + countRows<FriendsTable>(c);
                 })),
                 qint64(0));
    }

    void rowConventions()
    {
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        struct Out {
            UserEntity inserted;
            UserEntity afterNullUpsert;
            UserEntity afterSetUpsert;
            MessageEntity defaults;
            qint64 firstSessionId = 0;
            qint64 replacedSessionId = 0;
            bool checkRefused = false;
            bool nullMappingFails = false;
        };
        const Out o = await(db.worker().run([](SqlConnection &c) {
            Out out;
            auto u = UsersCompanion::insert(QStringLiteral("7"), QStringLiteral("Ann"), QStringLiteral("a.png"));
            u.remark = OptText(QStringLiteral("kept"));
            // The 999 milliseconds tell cutting off from rounding: the stored value must read back
            // as 1700000000000, not as the next second.
            u.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000999);
            insertRow<UsersTable>(c, u);
            out.inserted = *selectOne<UsersTable>(c, "WHERE user_id = ?", QStringLiteral("7"));
            UserEntity again = out.inserted;
            // Changes one field to null and another to a new text in the same upsert, so the
            // result shows that the null is skipped while the rest of the row is still written.
            again.remark.reset();
            again.nickname = QStringLiteral("Ann 2");
            upsertRow<UsersTable>(c, again);
            out.afterNullUpsert = *selectOne<UsersTable>(c, "WHERE user_id = ?", QStringLiteral("7"));
            again.remark = QStringLiteral("new");
            upsertRow<UsersTable>(c, again);
            out.afterSetUpsert = *selectOne<UsersTable>(c, "WHERE user_id = ?", QStringLiteral("7"));

            // Gives only the required columns, so the row read back shows the defaults of all the
            // others.
            insertRow<MessagesTable>(c, MessagesCompanion::insert(QStringLiteral("m"), QStringLiteral("s"),
                                                                  QStringLiteral("1"), QStringLiteral("2"),
                                                                  QStringLiteral("text"), QString(), 5));
            out.defaults = *selectOne<MessagesTable>(c, "");

            auto s = SessionsCompanion::insert(QStringLiteral("p2p_1_2"), QStringLiteral("n"), QString(), 1, 0);
            s.userId = QStringLiteral("1");
            out.firstSessionId = insertRow<SessionsTable>(c, s);
            // The same account and conversation again. Replacing deletes the old row and inserts a
            // new one, which gets a higher id, so a conversation's row id does not survive this
            // mode; the upsert above keeps its id.
            out.replacedSessionId = insertRow<SessionsTable>(c, s, InsertMode::OrReplace);

            try {
                // SQLite tests a CHECK only for rows it really updates, so the session inserted
                // above must exist for the value 2 to be refused.
                c.execute("UPDATE sessions SET is_top = 2");
            } catch (const SQLite::Exception &) {
                out.checkRefused = true;
            }
            try {
                // Builds a row by hand with NULL in a required column, which the table itself
                // would not store, to show that the mapping throws instead of passing an empty
                // nickname on.
                StatementRef q = c.prepare("SELECT 1 AS id, '1' AS user_id, NULL AS nickname, '' AS avatar");
                q->executeStep();
                (void)mapRow<UsersTable>(*q);
            } catch (const std::exception &) {
                out.nullMappingFails = true;
            }
            return out;
        }));
        QCOMPARE(o.inserted.id, qint64(1));
        QCOMPARE(o.inserted.vipStatus, qint64(0));
        QCOMPARE(o.inserted.gender, OptInt());
        // Date-times keep whole seconds.
        QCOMPARE(o.inserted.updatedAt.toMSecsSinceEpoch(), qint64(1700000000000));
        // The JSON form carries date-times as milliseconds since the epoch, although only whole
        // seconds are stored.
        QCOMPARE(toJson(o.inserted).value(QLatin1String("updatedAt")).toInteger(), qint64(1700000000000));
        QCOMPARE(toJson(o.inserted).value(QLatin1String("remark")).toString(), QStringLiteral("kept"));
        QVERIFY(toJson(o.inserted).value(QLatin1String("gender")).isNull());
        QVERIFY(toText(o.inserted).startsWith(QLatin1String("UserEntity(id: 1, userId: 7")));
        // A whole-row upsert never overwrites a stored value with NULL.
        QCOMPARE(o.afterNullUpsert.remark, OptText(QStringLiteral("kept")));
        QCOMPARE(o.afterNullUpsert.nickname, QStringLiteral("Ann 2"));
        // The id is unchanged, so the upsert updated the row in place.
        QCOMPARE(o.afterNullUpsert.id, qint64(1));
        QCOMPARE(o.afterSetUpsert.remark, OptText(QStringLiteral("new")));
        QCOMPARE(o.defaults.messageType, qint64(1));
        QCOMPARE(o.defaults.status, qint64(0));
        QCOMPARE(o.defaults.sendTime, qint64(0));
        QCOMPARE(o.defaults.userId, QString());
        QCOMPARE(o.defaults.isRead, false);
        QVERIFY(o.replacedSessionId > o.firstSessionId);
        QVERIFY(o.checkRefused);
        QVERIFY(o.nullMappingFails);
        QVERIFY(o.inserted != o.afterNullUpsert);
        // Equal entities must hash alike to work as keys in a hash or set; a copy is the simplest
        // equal pair.
        QCOMPARE(qHash(o.inserted), qHash(UserEntity(o.inserted)));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
