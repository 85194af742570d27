#pragma once

#include <QString>

#include <optional>

// The program-instance id from "ORVANE_INSTANCE_ID". It is honoured only when
// it is a plain name (ASCII letters, digits, "-" and "_"; the empty text is
// one), so that it can never reach outside the data directory. Read on every
// call: the database file and the secure-storage keys must always agree.
class InstanceId final {
public:
    static constexpr const char *kEnvName = "ORVANE_INSTANCE_ID";

    [[nodiscard]] static std::optional<QString> current();
    [[nodiscard]] static bool isPlainName(const QString &id);
};
