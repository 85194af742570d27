/*
 * Finds the loaded binary containing an address through dladdr, then builds a sibling path without
 * checking it exists.
 */
#include "shared/services/module_path.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

QString fileBesideLibraryOf(const void *symbol, const QString &fileName)
{
    Dl_info info{};
    if (::dladdr(symbol, &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(fileName);
}
