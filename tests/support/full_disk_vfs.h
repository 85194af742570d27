// A SQLite VFS over the platform's whose writes can be made to fail as on a full disk
// (SQLITE_FULL), for stores whose tests cannot mount a small file system.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace testing {

// Each open file is a File header followed in memory by the platform's own file object. SQLite
// sees the header, whose method table passes calls on to the object behind it, and only xWrite
// consults full(). The flag and the refusal count are static, so connections through this VFS
// share them and a test has to reset what it sets.
class FullDiskVfs final {
public:
    static constexpr const char *kName = "orvane-full-disk";

    // Registers the VFS once; its name goes into the store's options.
    static const char *install()
    {
        // The lambda runs on the first call only. Later calls return the same outcome, so a failed
        // registration gives null again rather than a second try.
        static const bool registered = [] {
            sqlite3_vfs *base = sqlite3_vfs_find(nullptr);
            // Starting from a copy keeps the platform's functions for what is not replaced, such
            // as deleting files. It is static because SQLite keeps the pointer after registration.
            static sqlite3_vfs vfs = *base;
            vfs.zName = kName;
            // SQLite allocates this many bytes per file, so it must cover both parts: with a
            // 16-byte header and a base that needs 120, it is 136.
            vfs.szOsFile = int(sizeof(File)) + base->szOsFile;
            vfs.pAppData = base;
            vfs.xOpen = &open;
            // The 0 leaves the default VFS as it was; a connection gets this one by naming it.
            return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
        }();
        return registered ? kName : nullptr;
    }

    // While set, every write to a file of this VFS fails for lack of space.
    static std::atomic<bool> &full()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }

    // Writes that failed since the last call.
    static int takeRefusals() { return refusals().exchange(0); }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file *real;
    };

    static std::atomic<int> &refusals()
    {
        static std::atomic<int> n{0};
        return n;
    }

    // The cast works because base is the first member of File, so both share one address. Keep it
    // first.
    static sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *base = static_cast<sqlite3_vfs *>(vfs->pAppData);
        auto *f = reinterpret_cast<File *>(file);
        // The platform's file object starts right behind the header, in the extra room szOsFile
        // asked for.
        f->real = reinterpret_cast<sqlite3_file *>(f + 1);
        // SQLite calls xClose even after a failed open if pMethods is set, so it stays null until
        // the real open has succeeded.
        f->base.pMethods = nullptr;
        // The base gets itself as the VFS argument, because pAppData of the copy now holds the
        // base pointer and not the base's own data.
        const int rc = base->xOpen(base, name, f->real, flags, outFlags);
        if (rc != SQLITE_OK || !f->real->pMethods)
            return rc;
        f->base.pMethods = methods(f->real->pMethods);
        return SQLITE_OK;
    }

    // One table per version of the real methods, forwarding everything but writes as they are.
    static const sqlite3_io_methods *methods(const sqlite3_io_methods *realMethods)
    {
        static const sqlite3_io_methods *seen = nullptr;
        static sqlite3_io_methods table;
        if (seen != realMethods) {
            seen = realMethods;
            // The copy also carries iVersion, by which SQLite decides which of the later entries
            // it may call.
            table = *realMethods;
            // The platform's functions expect their own file structure, so even entries that
            // change nothing are wrapped to hand on real(f) instead of the header.
            table.xClose = [](sqlite3_file *f) {
                const int rc = real(f)->pMethods->xClose(real(f));
                f->pMethods = nullptr;
                return rc;
            };
            table.xRead = [](sqlite3_file *f, void *p, int n, sqlite3_int64 at) {
                return real(f)->pMethods->xRead(real(f), p, n, at);
            };
            table.xWrite = [](sqlite3_file *f, const void *p, int n, sqlite3_int64 at) {
                // The check comes before the real call, so a refused write leaves no partial data
                // behind. Reads, truncation and syncs still work while the flag is set.
                if (full().load()) {
                    ++refusals();
                    return SQLITE_FULL;
                }
                return real(f)->pMethods->xWrite(real(f), p, n, at);
            };
            table.xTruncate = [](sqlite3_file *f, sqlite3_int64 size) {
                return real(f)->pMethods->xTruncate(real(f), size);
            };
            table.xSync = [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
            table.xFileSize = [](sqlite3_file *f, sqlite3_int64 *size) {
                return real(f)->pMethods->xFileSize(real(f), size);
            };
            table.xLock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); };
            table.xUnlock = [](sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
            table.xCheckReservedLock = [](sqlite3_file *f, int *out) {
                return real(f)->pMethods->xCheckReservedLock(real(f), out);
            };
            table.xFileControl = [](sqlite3_file *f, int op, void *arg) {
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            table.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
            table.xDeviceCharacteristics = [](sqlite3_file *f) {
                return real(f)->pMethods->xDeviceCharacteristics(real(f));
            };
            // The shared memory entries exist from version 2 on and the fetch entries from version
            // 3, so they are touched only when the real table has them.
            if (realMethods->iVersion >= 2) {
                table.xShmMap = [](sqlite3_file *f, int page, int size, int extend, void volatile **out) {
                    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
                };
                table.xShmLock = [](sqlite3_file *f, int offset, int n, int flags) {
                    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
                };
                table.xShmBarrier = [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); };
                table.xShmUnmap = [](sqlite3_file *f, int drop) {
                    return real(f)->pMethods->xShmUnmap(real(f), drop);
                };
            }
            if (realMethods->iVersion >= 3) {
                table.xFetch = [](sqlite3_file *f, sqlite3_int64 at, int n, void **out) {
                    return real(f)->pMethods->xFetch(real(f), at, n, out);
                };
                table.xUnfetch = [](sqlite3_file *f, sqlite3_int64 at, void *p) {
                    return real(f)->pMethods->xUnfetch(real(f), at, p);
                };
            }
        }
        return &table;
    }
};

} // namespace testing
