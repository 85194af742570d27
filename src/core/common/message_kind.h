#pragma once

#include <QString>

#include <optional>

// The kind name the client uses for one of the service's numeric message types; nothing for
// a number it does not know.
[[nodiscard]] std::optional<QString> messageKindOfCode(qint64 code);
