// The parts of the process primitives that ask the processor or the system.
#include "platform/os/osproc.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "base/core/edassert.h"

bool OsCreateGuid(OsGuid* guid) {
    ED_ASSERT(guid != nullptr);
    uint8_t bytes[16];
    ssize_t got;
    do {
        // GRND_NONBLOCK makes the call fail rather than wait while the kernel's random pool is not
        // ready; the caller then gets false and a zeroed guid.
        got = getrandom(bytes, sizeof(bytes), GRND_NONBLOCK);
    } while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof(bytes))) {
        *guid = OsGuid{};
        return false;
    }
    memcpy(guid, bytes, sizeof(bytes));
    // Only the top four bits change here and the top two in data4[0]: 0xABCD becomes 0x4BCD, and
    // 0xFF becomes 0xBF.
    guid->data3 = uint16_t((guid->data3 & 0x0FFF) | 0x4000);  // version 4: random
    guid->data4[0] = uint8_t((guid->data4[0] & 0x3F) | 0x80);  // the standard variant
    return true;
}

uint32_t OsFpuGetPrecision() {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control & OsFpuPrecisionMask;
}

uint32_t OsFpuSetPrecision(uint32_t bits) {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    const uint32_t previous = control & OsFpuPrecisionMask;
    // The reload is skipped when the precision field already matches; otherwise the rounding and
    // exception bits are carried over unchanged.
    if (previous != (bits & OsFpuPrecisionMask)) {
        control = uint16_t((control & ~OsFpuPrecisionMask) | (bits & OsFpuPrecisionMask));
        __asm__ volatile("fldcw %0" : : "m"(control));
    }
    return previous;
}
