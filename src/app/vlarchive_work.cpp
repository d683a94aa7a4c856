#include "app/vlarchive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/diag/log.h"
#include "platform/archive/archivefmt.h"
#include "platform/file/filelayer.h"
#include "platform/os/osmsgbox.h"
#include "platform/os/osstr.h"

namespace {

CArchiveWork* g_work = nullptr;
std::atomic<uint32_t> g_failedWrites{0};

// The file layer logs every write or flush the system refused; the tool counts them,
// so a refused write is never reported as success.
void CountFailedWrites(int32_t level, const char16_t* text) {
    static const char16_t kPrefix[] = u"FileIoCompletion: a ";
    if (level == 2 && std::char_traits<char16_t>::compare(text, kPrefix, 20) == 0) ++g_failedWrites;
}

// The executive ends the process on a full disk after showing this box.
bool DiskFullBox(const char*, const char*) {
    if (g_work) g_work->DiskFull();
    return true;
}

// Why writes failed when only their count is known: the size limit, a full disk, or
// the device itself.
int LikelyWriteError(const char* path) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return EFBIG;
    struct statvfs vfs;
    const std::string folder = std::string(path).substr(0, std::string(path).rfind('/') + 1);
    if (statvfs(folder.empty() ? "." : folder.c_str(), &vfs) == 0 && vfs.f_bavail == 0) return ENOSPC;
    return EIO;
}

bool CopyBytes(int from, CToolOutput* to) {
    for (;;) {
        const ssize_t n = copy_file_range(from, nullptr, to->Fd(), nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return to->Fail(errno);
        break;
    }
    // File systems without the kernel's copy: through a buffer.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return to->Fail(errno);
        if (!to->Write(buffer.data(), size_t(n))) return false;
    }
}

}  // namespace

std::u16string VlWide(const char* text) {
    std::u16string out(std::strlen(text) + 1, u'\0');
    const uint32_t n = OsCodePageToWide(out.data(), text, uint32_t(out.size()), OsCodePageUtf8);
    out.resize(n);
    return out;
}

const char* VlErrorText(uint32_t error) {
    switch (error) {
    case FileErrMissing: return "no file name given";
    case FileErrNotFound: return "no such file";
    case FileErrBadPath: return "the folder does not exist or the name is not valid";
    case FileErrDenied: return "permission denied";
    case FileErrInUse: return "in use by another program (sharing conflict)";
    case FileErrNotArchive: return "not a data archive";
    }
    return "unknown error";
}

void VlClose(HArchive archive) {
    HandleClose(archive);
    ExeFileWaitClosed(nullptr);
}

CArchiveWork::~CArchiveWork() {
    if (g_work == this) g_work = nullptr;
    if (lock_ >= 0) close(lock_);
}

bool CArchiveWork::Begin(const char* path, int need) {
    target_ = shown_ = path;
    struct stat st;
    existed_ = stat(path, &st) == 0;
    if (existed_ && S_ISDIR(st.st_mode)) return ToolFail("cannot open %s: it is a folder, not an archive", path), false;
    if (existed_ && need < 0)
        return ToolFail("%s already exists: create makes only new archives (use add to store files in it)", path),
               false;
    if (!existed_ && need > 0) return ToolFail("cannot open %s: %s", path, VlErrorText(FileErrNotFound)), false;
    if (existed_) {
        // The archive a link names is the one replaced; a file the user may not
        // change stays unchanged, though its folder would let a copy replace it.
        if (char* real = realpath(path, nullptr)) {
            target_ = real;
            std::free(real);
        }
        if (access(path, W_OK) != 0) return ToolFail("cannot write %s: %s", path, ToolReason(errno).c_str()), false;
        lock_ = open(path, O_RDONLY | O_CLOEXEC);
        if (lock_ < 0) return ToolFail("cannot open %s: %s", path, ToolReason(errno).c_str()), false;
        if (flock(lock_, LOCK_EX | LOCK_NB) != 0)
            return ToolFail("cannot open %s: %s", path, VlErrorText(FileErrInUse)), false;
    }
    if (!copy_.Open(target_.c_str(), path)) return false;
    g_work = this;
    OsSetErrorBox(&DiskFullBox);
    LogAddSink(&CountFailedWrites);
    g_failedWrites = 0;
    return !existed_ || CopyBytes(lock_, &copy_);
}

HArchive CArchiveWork::Open() {
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(VlWide(copy_.TempPath()).c_str(), FileFlagWrite, &error, nullptr);
    if (archive) {
        // One table for the whole command, written at its end. A flush between two
        // stores would free the replaced table's blocks for the next store whenever
        // the disk confirmed it, so the same command could lay out different archives
        // (and overwrite the older table a cut copy is recovered from).
        FileArchiveSetAutoFlush(archive, false);
        return archive;
    }
    // A fresh empty file refuses to become an archive only when its first bytes
    // could not be written.
    if (!existed_ && error == FileErrNotArchive)
        ToolFail("cannot write %s: %s; no archive was made", shown_.c_str(),
                 ToolReason(LikelyWriteError(target_.c_str())).c_str());
    else
        ToolFail("cannot open %s: %s", shown_.c_str(), VlErrorText(error));
    return nullptr;
}

HArchive CArchiveWork::Reopen(HArchive archive) {
    Close(archive);
    return Open();
}

void CArchiveWork::Close(HArchive archive) {
    if (!archive) return;
    FileArchiveSetAutoFlush(archive, true);  // flushes what the command changed
    VlClose(archive);
}

int CArchiveWork::Finish(HArchive archive, int status) {
    Close(archive);
    LogRemoveSink(&CountFailedWrites);
    if (g_failedWrites) {
        copy_.Discard();
        ToolFail("cannot write %s: %s; %s", shown_.c_str(), ToolReason(LikelyWriteError(target_.c_str())).c_str(),
                 existed_ ? "the archive was left as it was" : "no archive was made");
        return 2;
    }
    if (status != 0) {
        copy_.Discard();
        return status;
    }
    return copy_.Commit() ? 0 : 2;
}

void CArchiveWork::DiskFull() {
    copy_.Discard();
    ToolFail("cannot write %s: %s; %s", shown_.c_str(), ToolReason(ENOSPC).c_str(),
             existed_ ? "the archive was left as it was" : "no archive was made");
}

VlLengthFinding VlInspectLength(const char* path) {
    VlLengthFinding finding;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return finding;
    struct stat st;
    ArchiveHeader header{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header) ||
        !ArchiveHeaderValid(header, uint64_t(st.st_size)) || header.tableSize == 0) {
        close(fd);
        return finding;
    }
    finding.length = uint64_t(st.st_size);
    finding.needed = header.tablePosition + header.tableSize;
    // The entries the file still holds, read in bounded pieces.
    const uint64_t tableBytes = std::min<uint64_t>(header.tableSize, kArchiveMaxMetaSize);
    const uint64_t present =
        header.tablePosition >= finding.length ? 0 : std::min(tableBytes, finding.length - header.tablePosition);
    finding.tableCut = present < header.tableSize;
    std::vector<MftEntry> entries(4096);
    for (uint64_t at = 0; at + kMftEntrySize <= present;) {
        const uint64_t want = std::min<uint64_t>(entries.size(), (present - at) / kMftEntrySize);
        const ssize_t n = pread(fd, entries.data(), size_t(want * kMftEntrySize), off_t(header.tablePosition + at));
        if (n < ssize_t(kMftEntrySize)) break;
        const uint64_t first = at / kMftEntrySize;
        for (uint64_t i = 0; i < uint64_t(n) / kMftEntrySize; ++i) {
            const MftEntry& e = entries[i];
            if (first + i < kMftReservedEntries || !(e.flags & kMftFlagInUse)) continue;
            ++finding.listed;
            if (e.size) finding.needed = std::max<uint64_t>(finding.needed, e.position + e.size);
        }
        at += uint64_t(n) / kMftEntrySize * kMftEntrySize;
    }
    close(fd);
    finding.cut = finding.needed > finding.length;
    return finding;
}

std::string VlDescribeLoss(const char* path, const VlLengthFinding& f, uint32_t present) {
    char text[1024];
    const uint32_t lost = f.listed > present ? f.listed - present : 0;
    if (f.tableCut && f.listed == 0)
        std::snprintf(text, sizeof text,
                      "%s is cut short: %llu bytes where its tables need %llu; its table lies past the end, "
                      "so every stream it listed is lost (%u remain)",
                      path, (unsigned long long)f.length, (unsigned long long)f.needed, present);
    else if (f.tableCut)
        std::snprintf(text, sizeof text,
                      "%s is cut short: %llu bytes where its tables need %llu; the table itself is cut, "
                      "so at least %u of the streams it listed are lost (%u remain)",
                      path, (unsigned long long)f.length, (unsigned long long)f.needed, lost, present);
    else
        std::snprintf(text, sizeof text,
                      "%s is cut short: %llu bytes where its tables need %llu; %u of %u streams are lost",
                      path, (unsigned long long)f.length, (unsigned long long)f.needed, lost, f.listed);
    return text;
}
