#pragma once

#include <QString>

// A module loaded by name sits beside the library that loads it: fileName in the folder of the
// shared library (or program) that holds symbol; empty when that cannot be told.
[[nodiscard]] QString fileBesideLibraryOf(const void *symbol, const QString &fileName);
