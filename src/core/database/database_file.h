#pragma once

#include <QString>

// Chooses the SQLite file of this program instance inside the documents
// directory D: D/app.db, or D/orvane_instances/inst_<id>/app.db when an
// instance id is set or the shared file exists but cannot be opened for
// appending (then <id> is the process id). Creates the directories it needs;
// throws DatabaseError when it cannot.
class DatabaseFile final {
public:
    static constexpr const char *kFileName = "app.db";
    static constexpr const char *kInstancesDir = "orvane_instances";

    // An empty documentsDir asks the platform.
    [[nodiscard]] static QString choose(const QString &documentsDir = {});
    [[nodiscard]] static QString platformDocumentsDir();
};
