/*
 * Carries the errors, bounded reads and file replacement of command-line tools. ToolFail prefixes
 * each message with the name that ToolBegin stored, so ToolBegin has to come before the first
 * message. ToolWriteFile takes one CToolOutput through Open, Write and Commit; a system call that
 * fails once the temporary exists leads to Fail, which discards that temporary before it prints.
 * ToolFinish comes last because it closes stdout, and its result is meant as the exit status.
 */
#include "app/toolio/toolio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Holds the caller's pointer, not a copy, so the string given to ToolBegin must outlive later
// messages; a literal does.
const char* g_name = "tool";

}  // namespace

void ToolBegin(const char* name) {
    g_name = name;
    // Without this a size limit kills the tool mid-write, leaving its temporary behind.
    signal(SIGXFSZ, SIG_IGN);
}

const char* ToolName() { return g_name; }

bool ToolWantsHelp(int argc, char** argv) {
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// The fixed result 2 lets a caller write "return ToolFail(...)" for an exit status, or
// "ToolFail(...), false" in a bool function. Text beyond 2047 characters is cut off.
int ToolFail(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One line, whatever a file name held.
    for (char* c = text; *c; ++c)
        if (*c == '\n' || *c == '\r') *c = ' ';
    std::fprintf(stderr, "%s: %s\n", g_name, text);
    return 2;
}

std::string ToolReason(int error) {
    switch (error) {
    case ENOSPC: return "the disk is full (no space left on device)";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file size limit was reached (ulimit -f)";
    case EROFS: return "the file system is read-only";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "no such file or folder";
    case EISDIR: return "it is a folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case EIO: return "input/output error (the disk or its connection failed)";
    }
    return std::strerror(error);
}

// Follows links, since it uses stat. *size is set only on success, and size may be null when the
// caller wants just the check.
bool ToolCheckInput(const char* path, uint64_t maxBytes, uint64_t* size) {
    struct stat st;
    if (stat(path, &st) != 0) return ToolFail("cannot read %s: %s", path, ToolReason(errno).c_str()), false;
    if (S_ISDIR(st.st_mode)) return ToolFail("cannot read %s: it is a folder", path), false;
    if (!S_ISREG(st.st_mode)) return ToolFail("cannot read %s: it is not a regular file", path), false;
    if (uint64_t(st.st_size) > maxBytes)
        return ToolFail("cannot read %s: it is %llu bytes, more than the %llu this tool takes", path,
                        (unsigned long long)st.st_size, (unsigned long long)maxBytes),
               false;
    if (access(path, R_OK) != 0) return ToolFail("cannot read %s: %s", path, ToolReason(errno).c_str()), false;
    if (size) *size = uint64_t(st.st_size);
    return true;
}

bool ToolReadFile(const char* path, uint64_t maxBytes, std::string* out) {
    out->clear();
    uint64_t size = 0;
    if (!ToolCheckInput(path, maxBytes, &size)) return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ToolFail("cannot read %s: %s", path, ToolReason(errno).c_str()), false;
    out->resize(size_t(size));
    size_t done = 0;
    char spare;
    for (;;) {
        // One byte past the size tells a file that grew since it was measured.
        char* at = done < out->size() ? out->data() + done : &spare;
        // For a 10-byte file read as 6 and then 4 bytes, the third call asks for one byte into
        // spare, and 0 there is the normal end. An empty file starts with that call.
        const ssize_t n = read(fd, at, done < out->size() ? out->size() - done : 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return ToolFail("cannot read %s: %s", path, ToolReason(error).c_str()), false;
        }
        if (n == 0) break;
        if (at == &spare) {
            close(fd);
            return ToolFail("cannot read %s: it grew while it was read", path), false;
        }
        done += size_t(n);
    }
    close(fd);
    // A file that shrank after it was measured ends early, so the unfilled tail is cut off.
    out->resize(done);
    return true;
}

CToolOutput::~CToolOutput() { Discard(); }

bool CToolOutput::Open(const char* target, const char* shown) {
    Discard();
    target_ = target;
    shown_ = shown ? shown : target;
    struct stat st;
    const bool exists = stat(target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return ToolFail("cannot write %s: it is a folder", shown_.c_str()), false;
    if (exists && !S_ISREG(st.st_mode))
        return ToolFail("cannot write %s: it is not a regular file (a device or pipe)", shown_.c_str()), false;
    // snprintf returns the length it needed, so a value of sizeof temp_ or more means a truncated
    // name. It is cleared so that Discard never unlinks it.
    if (std::snprintf(temp_, sizeof temp_, "%s.partXXXXXX", target) >= int(sizeof temp_)) {
        temp_[0] = 0;
        return ToolFail("cannot write %s: the name is too long", shown_.c_str()), false;
    }
    fd_ = mkostemp(temp_, O_CLOEXEC);
    if (fd_ < 0) {
        temp_[0] = 0;
        return Fail(errno);
    }
    // The file keeps the mode it had, or gets the one a plain creation would give.
    mode_t mode = st.st_mode & 07777;
    if (!exists) {
        // umask can be read only by setting it, hence the second call to restore it. With a mask
        // of 022 the mode becomes 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd_, mode) != 0) return Fail(errno);
    return true;
}

bool CToolOutput::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write that accepts nothing counts as a full disk; otherwise the loop would spin with
        // size unchanged.
        if (n <= 0) return Fail(n == 0 ? ENOSPC : errno);
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool CToolOutput::Commit() {
    if (fd_ < 0) return false;
    if (fsync(fd_) != 0) return Fail(errno);
    const int fd = fd_;
    // Cleared before close, so that Discard, reached through Fail, cannot close the same
    // descriptor twice.
    fd_ = -1;
    if (close(fd) != 0) return Fail(errno);
    if (std::rename(temp_, target_.c_str()) != 0) return Fail(errno);
    // The temporary name no longer exists after the rename; clearing it leaves the destructor
    // nothing to unlink.
    temp_[0] = 0;
    return true;
}

void CToolOutput::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (temp_[0]) unlink(temp_);
    temp_[0] = 0;
}

// The errno value arrives as an argument because close and unlink in Discard may overwrite errno
// before the message is built.
bool CToolOutput::Fail(int error) {
    Discard();
    ToolFail("cannot write %s: %s", shown_.c_str(), ToolReason(error).c_str());
    return false;
}

bool ToolWriteFile(const char* target, const void* data, size_t size) {
    CToolOutput out;
    return out.Open(target) && out.Write(data, size) && out.Commit();
}

int ToolFinish(int status) {
    int error = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) error = errno ? errno : EIO;
    if (std::fclose(stdout) != 0 && !error) error = errno;
    if (!error) return status;
    ToolFail("cannot write the standard output: %s", ToolReason(error).c_str());
    // A command that had already failed keeps its own status.
    return status ? status : 2;
}
