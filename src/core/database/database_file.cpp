#include "core/database/database_file.h"

#include "core/common/instance_id.h"
#include "core/database/sql_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Usable when missing, or when it opens for appending; nothing is written.
bool sharedFileUsable(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    f.close();
    return true;
}

} // namespace

QString DatabaseFile::platformDocumentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString DatabaseFile::choose(const QString &documentsDir)
{
    const QString docs = documentsDir.isEmpty() ? platformDocumentsDir() : documentsDir;
    if (docs.isEmpty())
        throw DatabaseError("no documents directory");
    // A fresh account may not have the folder yet; SQLite would fail to create the file in it.
    if (!QDir().mkpath(docs))
        throw UnwritableStoreError("cannot create the documents directory");
    const QDir d(docs);
    const QString shared = d.filePath(QLatin1String(kFileName));
    const std::optional<QString> instance = InstanceId::current();
    if (!instance && sharedFileUsable(shared))
        return QDir::toNativeSeparators(shared);
    const QString id = instance ? *instance : QString::number(QCoreApplication::applicationPid());
    const QString dir = d.filePath(QLatin1String(kInstancesDir) + QLatin1String("/inst_") + id);
    if (!QDir().mkpath(dir))
        throw UnwritableStoreError("cannot create the instance directory");
    return QDir::toNativeSeparators(QDir(dir).filePath(QLatin1String(kFileName)));
}
