#pragma once

#include "core/database/tables.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QString>

// Plain SQLite doing the least the store does for one message: the row and its
// conversation's upsert in one transaction, on a file the store created, with
// the store's pragmas. The side the store's figures are compared against.
class RawMessageWriter final {
public:
    explicit RawMessageWriter(const QString &path);

    // incoming: the message is another user's, so it counts as unread and the
    // conversation's target is its sender.
    void write(const MessageEntity &m, bool incoming);

    SQLite::Database &database() { return _db; }

private:
    SQLite::Database _db;
    SQLite::Statement _insert;
    SQLite::Statement _upsert;
};
