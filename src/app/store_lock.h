#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running client per local store: a second one on the same store would
// apply every real-time frame again and count each unread message twice.
class StoreLock final {
public:
    static constexpr const char *kInUse = "Orvane 已在运行：同一份本地数据只能由一个窗口使用，请先关闭另一个窗口";

    // Held until destroyed; nothing while another running client holds the store. A lock
    // left by a client that ended without releasing it is taken over.
    [[nodiscard]] static std::unique_ptr<QLockFile> take(const QString &storePath);
};
