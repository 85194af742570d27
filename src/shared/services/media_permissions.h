#pragma once

#include <QCoroTask>

#include <functional>

// Whether pictures and videos may go to the user's gallery. A desktop has no
// runtime grant to ask for, so it answers granted; tests install the answers
// of a phone that refuses, limits or grants only storage.
class MediaPermissions final {
public:
    enum class Kind { photos, storage };
    enum class Status { granted, limited, denied, restricted, permanentlyDenied };

    struct Backend {
        std::function<Status(Kind)> status;
        std::function<QCoro::Task<Status>(Kind)> request;
    };

    MediaPermissions() = delete;

    [[nodiscard]] static Status status(Kind kind);
    [[nodiscard]] static QCoro::Task<Status> request(Kind kind);
    // An empty backend restores this desktop's.
    static void setBackend(Backend backend);

    // A refused photos permission is asked for again, then storage; either grant will do.
    // Any other status counts only as a full grant: a limited one is not asked about.
    [[nodiscard]] static QCoro::Task<bool> ensureGalleryAccess();
};
