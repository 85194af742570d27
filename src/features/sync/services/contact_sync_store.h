#pragma once

#include "core/database/sql_connection.h"
#include "core/database/tables.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The store side of the contact and group syncs. Synchronous; runs on the
// database worker. A list of the wrong shape throws, so the caller's
// transaction rolls back with its cursor write.
class ContactSyncStore final {
public:
    // The object under "data" when there is one, else the response itself.
    [[nodiscard]] static QJsonObject unwrapData(const QJsonObject &response);
    // `key` when it is a JSON integer, else `old`.
    [[nodiscard]] static qint64 nextCursor(const QJsonObject &changes, const char *key, qint64 old);

    // 0 without a cursor row.
    [[nodiscard]] static qint64 friendSinceTime(SqlConnection &c, const QString &userId);
    [[nodiscard]] static qint64 groupSinceVersion(SqlConnection &c, const QString &userId);

    // Friend and blacklist cursors = the client clock; the other cursors untouched.
    static void writeContactBootstrapCursor(SqlConnection &c, const QString &userId);

    // The friend cursor and every change of "/friend/changes", in one transaction.
    static void applyContactChanges(SqlConnection &c, const QString &userId, const QJsonObject &changes,
                                    qint64 since);

    // "createdGroups", "joinedGroups" and "groups" joined in that order, duplicates kept.
    [[nodiscard]] static QJsonArray bootstrapGroups(const QJsonObject &snapshot);
    // The groups and a group version of at least 1, in one transaction.
    static void applyGroupBootstrap(SqlConnection &c, const QString &userId, const QJsonArray &groups);
    // The group version and every change of "/group/changes", in one transaction.
    static void applyGroupChanges(SqlConnection &c, const QString &userId, const QJsonObject &changes,
                                  qint64 since);

    // A group object as these syncs store it; nothing when it has no id.
    [[nodiscard]] static std::optional<GroupSummaryEntity> groupSummaryRow(const QString &userId,
                                                                           const QJsonObject &json);
};
