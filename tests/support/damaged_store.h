#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testing {

// Damages a store file in place, the ways users' files break: "truncate" to half,
// "scribble" random-looking bytes over page 2, or "text" in its place.
inline bool damageStoreFile(const QString &path, const QString &damage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    if (damage == QLatin1String("text"))
        return file.resize(0) && file.write("These are my notes, not a database.\n") > 0;
    if (file.size() < 3 * 4096)
        return false;
    if (damage == QLatin1String("truncate"))
        return file.resize(file.size() / 2);
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 17) % 251);
    return file.seek(4096) && file.write(noise) == noise.size();
}

inline QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testing
