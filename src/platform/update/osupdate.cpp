/*
 * Carries an image replacement through a chain of processes that a single lock puts in order.
 * OsPatchRun and OsPatchCheck take the lock first, and a process that hands over keeps it until it
 * ends, so its successor waits in OsPatchAcquire until then. Image writes go through OsPatch,
 * which opens with OsPatchOpen and fills with OsPatchWriteOpen, and OsPatchLaunch starts the
 * result. The program path, the arguments and the spawning come from the host in g_patchHost, or
 * from the process's own when none is set.
 */
#include "platform/update/osupdate.h"

#include <atomic>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/data/cmdredact.h"
#include "base/diag/log.h"
#include "base/file/path.h"
#include "platform/os/osfile.h"
#include "platform/os/ospath.h"
#include "platform/os/osproc.h"
#include "platform/os/osstr.h"
#include "platform/update/osupdate_internal.h"

const char16_t* const OsPatchProgramExt = u"";

namespace {

constexpr uint32_t kPiece = 65536;
std::atomic<const OsPatchHost*> g_patchHost{nullptr};
// The descriptor of the held lock file, or -1 while this process does not hold it.
int g_lock = -1;

const OsPatchHost& Host() {
    const OsPatchHost* host = g_patchHost.load();
    return host ? *host : OsPatchProcessHost();
}

// The path with its extension replaced by ".%03u" of n.
void Numbered(char16_t* out, const char16_t* path, uint32_t n) {
    char16_t ext[8];
    StrPrintf(ext, 8, u".%03u", n);
    // The copy lets a caller pass the same buffer as input and output, as OsPatchRun does.
    char16_t copy[PathChars];
    StrCopy(copy, path, PathChars);
    PathSetExt(out, PathChars, copy, ext);
}

}  // namespace

void OsPatchMoveAside(const char16_t* path) {
    char16_t name[PathChars];
    for (uint32_t n = 0; n < 100; ++n) {
        Numbered(name, path, n);
        // Clears an older leftover of this number so that the move can take the name. The result
        // does not matter: if the name is still occupied, the move fails and the next number is
        // tried.
        OsDeleteFile(name);
        if (OsMoveFile(path, name)) return;
    }
}

namespace {

[[noreturn]] void Stop(const char* format, const char16_t* path) {
    // Leaves three bytes for each UTF-16 unit of the path, the most UTF-8 needs, and 64 for the
    // message around it.
    static char message[PathChars * 3 + 64];
    StrPrintfA(message, sizeof message, format, path);
    EdAssert(message, ED_FILE, __LINE__);
}

}  // namespace

// Only the pointer is kept, so the host structure must stay alive for as long as it is set.
void OsPatchSetHost(const OsPatchHost* host) { g_patchHost.store(host); }

void OsPatchAcquire() {
    // Holding is not counted: a repeated acquire does nothing, and one release drops the lock
    // however often it was acquired.
    if (g_lock >= 0) return;
    // The kernel drops the lock of a process that ends, however it ends: an abandoned
    // lock is simply taken.
    ED_ASSERT_MSG(OsPatchLockTake(&g_lock), "CreateMutex CV-Mutex-OsPatch");
}

void OsPatchRelease() {
    if (g_lock < 0) return;
    OsPatchLockDrop(g_lock);
    g_lock = -1;
}

int OsPatchOpen(const char16_t* path, bool forWriting, uint32_t waitMs) {
    bool movedAside = false;
    for (;;) {
        const int fd = forWriting ? OsCreateFile(path, OsAccessWrite, 0, OsOpenAlways)
                                  : OsCreateFile(path, OsAccessRead, OsShareRead, OsOpenExisting);
        if (fd >= 0) return fd;
        // Read before the move aside, whose own file calls may replace the last error.
        const uint32_t error = OsGetLastError();
        if (!movedAside) {
            movedAside = true;
            OsPatchMoveAside(path);
            continue;
        }
        if (error != OsErrSharingViolation || !waitMs) return -1;
        // A wait of 120 ms sleeps 50, 50 and 20, then tries to open once more before giving up.
        const uint32_t pause = waitMs < 50 ? waitMs : 50;
        OsPatchSleep(pause);
        waitMs -= pause;
    }
}

bool OsPatch(const char16_t* path, const void* bytes, uint32_t size, uint32_t waitMs) {
    // A read-only file would refuse the open for writing, so the attribute goes first. A missing
    // file reports OsAttrInvalid and is skipped.
    const uint32_t attributes = OsGetFileAttributes(path);
    if (attributes != OsAttrInvalid && (attributes & OsAttrReadOnly))
        OsSetFileAttributes(path, attributes & ~OsAttrReadOnly);
    const int fd = OsPatchOpen(path, true, waitMs);
    if (fd < 0) return false;
    const bool whole = OsPatchWriteOpen(fd, bytes, size);
    if (whole) OsSetOpenAccess(path);
    return whole;
}

// Takes over the descriptor and closes it on success and failure alike, so callers must not use it
// afterwards. An image of 200000 bytes goes out as three pieces of 65536 and one of 3392.
bool OsPatchWriteOpen(int fd, const void* bytes, uint32_t size, bool flush) {
    bool whole = true;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (uint32_t done = 0; done < size;) {
        const uint32_t piece = size - done < kPiece ? size - done : kPiece;
        uint32_t error = 0;
        if (!OsPatchWriteFd(fd, p + done, piece, &error)) {
            LogPrintfA(2, "OsPatch: write failed [%u]", error);
            whole = false;
            break;
        }
        done += piece;
    }
    // The open keeps the old contents, so a shorter image would leave the old tail behind it. With
    // a size of 0 nothing is written and this cut empties the file.
    OsPatchSetEnd(fd);
    if (flush) OsPatchFlushFd(fd);
    uint32_t error = 0;
    if (!OsPatchCloseFd(fd, &error)) LogPrintfA(2, "OsPatch: close failed [%u]", error);
    return whole;
}

bool OsPatchIsRunningProgram(const char16_t* path) {
    char16_t self[PathChars];
    Host().programPath(self, PathChars);
    return OsPatchSameFile(path, self);
}

// Appends to the array without clearing it. Each round adds a full piece of space and trims it to
// the bytes that arrived. A read error returns false but leaves the earlier pieces in the array.
bool OsPatchReadFile(const char16_t* path, TArray<uint8_t>* out) {
    const int fd = OsPatchOpen(path, false, 0);
    if (fd < 0) return false;
    int32_t n = 0;
    do {
        const uint32_t had = out->Count();
        uint8_t* at = out->AddSpace(kPiece);
        n = OsPatchReadFd(fd, at, kPiece);
        out->Truncate(had + (n > 0 ? uint32_t(n) : 0));
    } while (n > 0);
    uint32_t error = 0;
    OsPatchCloseFd(fd, &error);
    return n == 0;
}

bool OsPatchLaunch(const char16_t* path, bool imageFlag) {
    const OsPatchHost& host = Host();
    TArray<TArray<char>> arguments;
    host.arguments(&arguments);
    char program[PathChars * 3];
    if (!OsPatchNativePath(path, program, sizeof program)) return false;
    // An argument vector, never a command line a shell would read.
    TArray<const char*> argv;
    argv.Add(program);
    // The vector holds pointers into the arguments array, which must stay unchanged until the
    // spawn returns.
    for (const TArray<char>& argument : arguments) argv.Add(argument.Data());
    if (imageFlag) argv.Add("-image");
    argv.Add(nullptr);
    if (host.spawn(program, argv.Data())) return true;
    char line[520];
    line[0] = 0;
    for (uint32_t i = 0; argv[i]; ++i) {
        const uint32_t used = StrLenA(line);
        StrPrintfA(line + used, sizeof line - used, i ? " %s" : "\"%s\"", argv[i]);
    }
    const uint32_t error = OsGetLastError();
    char shown[sizeof line];
    // The arguments may hold values that do not belong in a log, so only the redacted line is
    // printed.
    CmdRedactLine(shown, sizeof shown, line);
    LogPrintfA(2, "CreateProcess(%s) failed [%u]", shown, error);
    return false;
}

void OsPatchRun(const void* bytes, uint32_t size, const char16_t* target, bool imageFlag) {
    OsPatchAcquire();
    char16_t path[PathChars];
    if (target && OsFileExists(target)) StrCopy(path, target, PathChars);
    else Host().programPath(path, PathChars);
    if (size) {
        char16_t copy[PathChars];
        StrCopy(copy, path, PathChars);
        PathSetExt(path, PathChars, copy, u".tmp");
        // The names tried are .tmp, then .000 up to .999. A failure that leaves no file under the
        // name ends the loop at once.
        for (uint32_t next = 0; !OsPatch(path, bytes, size, 0); ++next) {
            // A copy that cannot be replaced is left under the next numbered name.
            if (!OsFileExists(path) || next > 999) Stop("Unable to write patch file '%S'", path);
            Numbered(path, path, next);
        }
    }
    if (!OsPatchLaunch(path, imageFlag)) Stop("Unable to execute patch file '%S'", path);
}

uint32_t OsPatchCheck() {
    // Waits here until the process that started this one has ended and its lock is gone, so its
    // image is no longer running when files are replaced below.
    OsPatchAcquire();
    char16_t self[PathChars];
    Host().programPath(self, PathChars);
    char16_t program[PathChars];
    PathSetExt(program, PathChars, self, OsPatchProgramExt);
    // Programs here carry no extension of their own, and the update writes its copies
    // only as ".tmp": only such a copy hands over. Any other name (a dotted install
    // name) runs as the program and never copies itself beside itself.
    const uint32_t length = StrLen(self);
    const bool updateCopy =
        length > 4 && StrCmpIN(self + length - 4, u".tmp", 5) == 0 && !OsPatchSameFile(program, self);
    if (updateCopy) {
        TArray<uint8_t> image;
        // Passing false loses nothing: an "-image" given to this copy is among its own arguments
        // and travels on with them. If any step fails, this process goes on starting as the
        // program.
        if (OsPatchReadFile(self, &image) && OsPatch(program, image.Data(), image.Count(), 2000) &&
            OsPatchLaunch(program, false))
            return 0;  // the lock stays until this process has ended
        OsPatchRelease();
        return 1;
    }
    char16_t copy[PathChars];
    PathSetExt(copy, PathChars, self, u".tmp");
    OsPatch(copy, nullptr, 0, 0);
    char16_t leftover[PathChars];
    for (uint32_t n = 0; n < 100; ++n) {
        Numbered(leftover, self, n);
        // Stops at the first number that cannot be deleted, so leftovers after a gap in the
        // numbering stay.
        if (!OsDeleteFile(leftover)) break;
    }
    OsPatchRelease();
    return 1;
}
