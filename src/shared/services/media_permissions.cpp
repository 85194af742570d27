/*
 * Answers permission questions through one replaceable pair of functions, held in a function-local
 * static that installed() hands out by reference. status() and request() forward to it,
 * setBackend() replaces it, and ensureGalleryAccess() combines the two into one yes or no.
 */
#include "shared/services/media_permissions.h"

namespace {

MediaPermissions::Backend desktopBackend()
{
    return {[](MediaPermissions::Kind) { return MediaPermissions::Status::granted; },
            [](MediaPermissions::Kind) -> QCoro::Task<MediaPermissions::Status> {
                co_return MediaPermissions::Status::granted;
            }};
}

MediaPermissions::Backend &installed()
{
    static MediaPermissions::Backend backend = desktopBackend();
    return backend;
}

bool isRefusal(MediaPermissions::Status s)
{
    return s == MediaPermissions::Status::denied || s == MediaPermissions::Status::restricted
           || s == MediaPermissions::Status::permanentlyDenied;
}

} // namespace

MediaPermissions::Status MediaPermissions::status(Kind kind)
{
    return installed().status(kind);
}

QCoro::Task<MediaPermissions::Status> MediaPermissions::request(Kind kind)
{
    // A copy: a test may swap the backend while a request waits.
    const auto ask = installed().request;
    co_return co_await ask(kind);
}

void MediaPermissions::setBackend(Backend backend)
{
    // Both functions must be set; with just one, the whole pair falls back to the desktop's.
    installed() = backend.status && backend.request ? std::move(backend) : desktopBackend();
}

QCoro::Task<bool> MediaPermissions::ensureGalleryAccess()
{
    const Status current = status(Kind::photos);
    if (!isRefusal(current))
        co_return current == Status::granted;
    // A limited answer here, unlike a limited current status, still leads on to the storage
    // request.
    const Status photos = co_await request(Kind::photos);
    if (photos == Status::granted)
        co_return true;
    const Status storage = co_await request(Kind::storage);
    co_return storage == Status::granted;
}
