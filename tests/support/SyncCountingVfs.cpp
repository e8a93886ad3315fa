/*
 * Registers, as SQLite's default file system, a copy of the previous default whose xOpen puts a
 * small header in front of the real file object in the same allocation and points that header at
 * forwarding methods. Every method passes straight through to the real file's own method, and only
 * xSync also bumps a process-wide atomic counter, which syncs() reads and reset() zeroes. The
 * state lives in file-scope variables, not in members. Databases opened before the object is made,
 * or after its destructor has unregistered the file system, are not counted.
 */
#include "support/SyncCountingVfs.h"

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace brisfold::test {

namespace {

// Atomic so that increments from connections running on different threads are not lost.
std::atomic<int> syncCount{0};
sqlite3_vfs *base = nullptr;
sqlite3_vfs counting;

// The default file system's file follows this header in the same allocation.
struct CountingFile
{
    sqlite3_file header;
    // this + 1 is the first byte after the header; the larger szOsFile set in the constructor
    // reserves room for the real file there.
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<CountingFile *>(file)->real();
}

int close(sqlite3_file *f)
{
    return real(f)->pMethods->xClose(real(f));
}
int read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int write(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int truncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int sync(sqlite3_file *f, int flags)
{
    // Counted before forwarding, so a sync that fails is still counted.
    ++syncCount;
    return real(f)->pMethods->xSync(real(f), flags);
}
int fileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int lock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int unlock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int checkReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int fileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int sectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int deviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int shmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int shmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int fetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int unfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

// Version 3 tells SQLite that the shared-memory and fetch/unfetch entries listed below are
// present.
const sqlite3_io_methods methods = {3,
                                    close,
                                    read,
                                    write,
                                    truncate,
                                    sync,
                                    fileSize,
                                    lock,
                                    unlock,
                                    checkReservedLock,
                                    fileControl,
                                    sectorSize,
                                    deviceCharacteristics,
                                    shmMap,
                                    shmLock,
                                    shmBarrier,
                                    shmUnmap,
                                    fetch,
                                    unfetch};

int open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *wrapper = reinterpret_cast<CountingFile *>(file);
    // The real file is opened in the space after the header, and the header itself only holds the
    // method table.
    const int rc = base->xOpen(base, name, wrapper->real(), flags, outFlags);
    // SQLite calls xClose only on a file whose methods are set.
    wrapper->header.pMethods = wrapper->real()->pMethods ? &methods : nullptr;
    return rc;
}

} // namespace

SyncCountingVfs::SyncCountingVfs()
{
    base = sqlite3_vfs_find(nullptr);
    // Copying the whole default keeps its other entries, such as delete and access, so only the
    // opening of files changes.
    counting = *base;
    counting.zName = "brisfold-sync-counting";
    // On a 64-bit build the header is one pointer, so a base size of 120 bytes becomes 128.
    counting.szOsFile = int(sizeof(CountingFile)) + base->szOsFile;
    counting.xOpen = open;
    // The 1 makes it the default, so every connection that names no file system goes through it.
    sqlite3_vfs_register(&counting, 1);
}

SyncCountingVfs::~SyncCountingVfs()
{
    sqlite3_vfs_unregister(&counting);
}

int SyncCountingVfs::syncs() const
{
    return syncCount.load();
}

void SyncCountingVfs::reset()
{
    syncCount = 0;
}

} // namespace brisfold::test
