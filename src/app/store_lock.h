#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running client per local store: a second one on the same store would
// apply every real-time frame again and count each unread message twice.
class StoreLock final {
public:
    static constexpr const char *kInUse = "Orvane 已在运行：同一份本地数据只能由一个窗口使用，请先关闭另一个窗口";

    struct Taken {
        std::unique_ptr<QLockFile> lock; // held until destroyed
        bool inUse = false;              // another running client holds the store
    };
    // The store's lock for this process. A lock left by a client that ended without releasing
    // it is taken over. One that cannot be written at all (a read-only data directory) is no
    // reason to refuse: the client then runs without it, and the store says what it cannot do.
    [[nodiscard]] static Taken take(const QString &storePath);
};
