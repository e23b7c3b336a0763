/*
 * Places a wrapper VFS between SQLite and the platform's default one and turns chosen writes into
 * errors. install() registers it as the default once; from then on a file SQLite opens through it
 * becomes a File whose method table leads to the functions here, and these hand the call on to the
 * real file stored behind it. Writes, truncates and syncs first ask writeFault(), which decides
 * from one process-wide state that arm() and heal() change.
 */
#include "FaultyFiles.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace faultyfiles {

namespace {

struct State
{
    // Guards the fields below, since SQLite may write on another thread than the one that arms or
    // heals the fault.
    std::mutex mutex;
    std::string folder;
    Fault fault = Fault::None;
    // Calls still let through before refusals begin; counted down only for matching files while a
    // fault is armed.
    int okWrites = 0;
    int failures = -1; // refusals left; -1 for no end
    int refused = 0;
};

State& state()
{
    static State s;
    return s;
}

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

// SQLite allocates szOsFile bytes per open file. This struct takes the front and the real layer's
// own file object the rest, so real() is the address just past it.
struct File
{
    // Must stay the first member: SQLite knows the file as a sqlite3_file pointer, and self()
    // casts that straight back to File.
    sqlite3_file base;
    const char* name; // valid until the file is closed

    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* self(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

// The error a write of this file gets now, or SQLITE_OK.
int writeFault(File* f)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The folder is compared as a plain text prefix of the name the file was opened with, so both
    // must be written in the same form. Files that SQLite opens without a name, as it does for
    // temporary ones, are not refused.
    if (s.fault == Fault::None || s.folder.empty() || !f->name ||
        std::strncmp(f->name, s.folder.c_str(), s.folder.size()) != 0) {
        return SQLITE_OK;
    }
    // Passes are used up before refusals. With okWrites 2 and failures 1, the first two calls
    // pass, the third is refused and brings failures to 0, and the fourth passes again. With
    // failures at -1 the third and later ones are refused until heal().
    if (s.okWrites > 0) {
        --s.okWrites;
        return SQLITE_OK;
    }
    if (s.failures == 0) {
        return SQLITE_OK;
    }
    if (s.failures > 0) {
        --s.failures;
    }
    ++s.refused;
    return s.fault == Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

int xClose(sqlite3_file* f)
{
    File* p = self(f);
    // A real file without methods was never opened, so there is nothing to close and the call
    // succeeds.
    const int rc = p->real()->pMethods ? p->real()->pMethods->xClose(p->real()) : SQLITE_OK;
    return rc;
}
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    return self(f)->real()->pMethods->xRead(self(f)->real(), buf, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    // Refused before the real file is touched, so no part of the buffer reaches the disk.
    if (const int rc = writeFault(self(f))) {
        return rc;
    }
    return self(f)->real()->pMethods->xWrite(self(f)->real(), buf, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (const int rc = writeFault(self(f))) {
        // A full disk keeps its code; a write error becomes the code SQLite uses for a failed
        // truncate.
        return rc == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_TRUNCATE;
    }
    return self(f)->real()->pMethods->xTruncate(self(f)->real(), size);
}
int xSync(sqlite3_file* f, int flags)
{
    // A sync draws on the same okWrites and failures as a write, so a test that counts calls must
    // count its syncs and truncates too.
    if (const int rc = writeFault(self(f))) {
        return rc == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_FSYNC;
    }
    return self(f)->real()->pMethods->xSync(self(f)->real(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return self(f)->real()->pMethods->xFileSize(self(f)->real(), size);
}
int xLock(sqlite3_file* f, int level)
{
    return self(f)->real()->pMethods->xLock(self(f)->real(), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return self(f)->real()->pMethods->xUnlock(self(f)->real(), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return self(f)->real()->pMethods->xCheckReservedLock(self(f)->real(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return self(f)->real()->pMethods->xFileControl(self(f)->real(), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return self(f)->real()->pMethods->xSectorSize(self(f)->real());
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return self(f)->real()->pMethods->xDeviceCharacteristics(self(f)->real());
}
// The shared memory calls are not counted or refused, even when a fault is armed.
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return self(f)->real()->pMethods->xShmMap(self(f)->real(), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return self(f)->real()->pMethods->xShmLock(self(f)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f)
{
    self(f)->real()->pMethods->xShmBarrier(self(f)->real());
}
int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return self(f)->real()->pMethods->xShmUnmap(self(f)->real(), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return self(f)->real()->pMethods->xFetch(self(f)->real(), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return self(f)->real()->pMethods->xUnfetch(self(f)->real(), offset, p);
}

// Version 3 tells SQLite that the table also has the shared memory methods and xFetch and
// xUnfetch; with a lower number it would not call them.
const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* p = self(f);
    // SQLite calls xClose only on a file whose methods are set, so they stay null until the real
    // open has succeeded.
    p->base.pMethods = nullptr;
    p->name = name;
    // The real layer gets its own sqlite3_vfs and its own file object, not the wrapper's; the
    // functions below pass gReal on for the same reason.
    const int rc = gReal->xOpen(gReal, name, p->real(), flags, outFlags);
    if (rc == SQLITE_OK) {
        p->base.pMethods = &kMethods;
    }
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return gReal->xDelete(gReal, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return gReal->xAccess(gReal, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return gReal->xFullPathname(gReal, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name)
{
    return gReal->xDlOpen(gReal, name);
}
void xDlError(sqlite3_vfs*, int n, char* out)
{
    gReal->xDlError(gReal, n, out);
}
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void)
{
    return gReal->xDlSym(gReal, h, sym);
}
void xDlClose(sqlite3_vfs*, void* h)
{
    gReal->xDlClose(gReal, h);
}
int xRandomness(sqlite3_vfs*, int n, char* out)
{
    return gReal->xRandomness(gReal, n, out);
}
int xSleep(sqlite3_vfs*, int us)
{
    return gReal->xSleep(gReal, us);
}
int xCurrentTime(sqlite3_vfs*, double* out)
{
    return gReal->xCurrentTime(gReal, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out)
{
    return gReal->xGetLastError ? gReal->xGetLastError(gReal, n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return gReal->xCurrentTimeInt64(gReal, out);
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Registers SQLite's built-in layers, so that the search on the next line finds one.
        sqlite3_initialize();
        // Must come before the registration below: afterwards the default would be gVfs itself,
        // and each call would lead back into the wrapper.
        gReal = sqlite3_vfs_find(nullptr);
        std::memset(&gVfs, 0, sizeof gVfs);
        // Version 2 is the one that adds xCurrentTimeInt64; the system call entries of version 3
        // are not offered.
        gVfs.iVersion = 2;
        // Room for File and the real file object behind it; with less, the real layer would write
        // past the allocation.
        gVfs.szOsFile = int(sizeof(File)) + gReal->szOsFile;
        gVfs.mxPathname = gReal->mxPathname;
        gVfs.zName = "qrl-faulty";
        gVfs.xOpen = xOpen;
        gVfs.xDelete = xDelete;
        gVfs.xAccess = xAccess;
        gVfs.xFullPathname = xFullPathname;
        gVfs.xDlOpen = xDlOpen;
        gVfs.xDlError = xDlError;
        gVfs.xDlSym = xDlSym;
        gVfs.xDlClose = xDlClose;
        gVfs.xRandomness = xRandomness;
        gVfs.xSleep = xSleep;
        gVfs.xCurrentTime = xCurrentTime;
        gVfs.xGetLastError = xGetLastError;
        gVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        // The 1 makes it the default. SQLite keeps the pointer, which is why gVfs is a global.
        sqlite3_vfs_register(&gVfs, 1);
    });
}

void arm(const QString& folder, Fault fault, int okWrites, int failures)
{
    install();
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A new call replaces the earlier fault completely, its folder, counters and refusal count
    // included.
    s.folder = folder.toStdString();
    s.fault = fault;
    s.okWrites = okWrites;
    s.failures = failures;
    s.refused = 0;
}

void heal()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The refusal count stays, so refusedWrites() can still be asked after healing.
    s.fault = Fault::None;
}

int refusedWrites()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.refused;
}

} // namespace faultyfiles
