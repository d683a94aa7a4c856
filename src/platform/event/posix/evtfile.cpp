/*
 * Reads a whole file into an array and writes a list of memory parts out as one file, with POSIX
 * calls. Both directions first turn the UTF-16 name into UTF-8. Loading checks the opened file's
 * kind and size before reading, while storing writes the parts in order and stops at the first
 * failure.
 */
#include "platform/event/evtfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/core/str.h"

namespace {

// UTF-8 is the POSIX side's ANSI code page.
TArray<char> NativeName(const char16_t* name) {
    TArray<char> native;
    const uint32_t size = StrUtf8Size(name);
    native.SetCount(size, true);
    StrToUtf8(native.Data(), name, size);
    return native;
}

bool WriteAll(int fd, const uint8_t* data, uint32_t size) {
    while (size) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace

EvtFileResult EvtFileLoad(const char16_t* name, uint32_t limit, TArray<uint8_t>* out) {
    TArray<char> native = NativeName(name);
    const int fd = open(native.Data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return EvtFileCannotOpen;
    struct stat info;
    EvtFileResult result = EvtFileOk;
    // Asked of the open descriptor, so the answer is about the very file that is read. A directory
    // also opens for reading and is turned away here.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = EvtFileCannotOpen;
    } else if (static_cast<uint64_t>(info.st_size) > limit) {
        // Passing this test also means the size fits the 32-bit cast below.
        result = EvtFileTooLarge;
    } else {
        const auto size = static_cast<uint32_t>(info.st_size);
        out->SetCount(size, false);
        uint32_t done = 0;
        while (done < size) {
            const ssize_t n = read(fd, out->Data() + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            // An end before the expected size means the file shrank after fstat. The caller gets
            // an error, though the array keeps its full count.
            if (n <= 0) break;
            done += static_cast<uint32_t>(n);
        }
        if (done != size) result = EvtFileCannotOpen;
    }
    close(fd);
    return result;
}

bool EvtFileStore(const char16_t* name, uint32_t count, const void* const* parts, const uint32_t* sizes) {
    TArray<char> native = NativeName(name);
    const int fd = open(native.Data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) ok = WriteAll(fd, static_cast<const uint8_t*>(parts[i]), sizes[i]);
    // close can report a write error that was held back until now.
    if (close(fd) != 0) ok = false;
    return ok;
}
