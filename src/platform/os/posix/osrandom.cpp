/*
 * Fills a buffer with random bytes from getrandom, continuing after short or interrupted calls,
 * and turns to /dev/urandom for whatever is still missing when the kernel answers ENOSYS.
 */
#include "platform/os/osrandom.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "base/core/edassert.h"

namespace {

// For kernels without getrandom.
bool ReadUrandom(uint8_t* p, uint32_t size) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (size) {
        const ssize_t got = read(fd, p, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        p += got;
        size -= uint32_t(got);
    }
    close(fd);
    // An error or an early end of file leaves size above 0, so a partly filled buffer counts as
    // failure.
    return size == 0;
}

}  // namespace

void OsRandomBytes(void* buffer, uint32_t size) {
    ED_ASSERT(buffer || !size);
    auto* p = static_cast<uint8_t*>(buffer);
    while (size) {
        const ssize_t got = getrandom(p, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == ENOSYS) {
            ED_ASSERT_MSG(ReadUrandom(p, size), "OsRandomBytes /dev/urandom");
            return;
        }
        ED_ASSERT_MSG(got > 0, "OsRandomBytes getrandom");
        p += got;
        size -= uint32_t(got);
    }
}
