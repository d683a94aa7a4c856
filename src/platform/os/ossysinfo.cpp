/*
 * Reduces raw processor, memory, display and version facts to the narrow fields of the system
 * record. OsBuildSystemInfo does the main work: it clears the record, derives the feature bits,
 * lets them decide whether the clock is measured, and adds the sound fields last. Those come from
 * process-wide state that OsSetSoundDeviceInfo fills, so a record built before that call has empty
 * sound texts and a zero word. OsDirectXCode, OsMeasureClockMhz and OsDriveStateFromCdromInfo work
 * out single values from their arguments alone and touch no shared state.
 */
#include "platform/os/ossysinfo.h"

#include <cstring>
#include <mutex>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "platform/os/ossysinfo_internal.h"

namespace {

struct SoundInfo {
    std::mutex lock;
    char first[24] = {};
    char second[16] = {};
    uint32_t word = 0;
};
// Allocated once and never freed, so the lock and texts stay usable while static objects are
// destroyed at exit.
SoundInfo& Sound() {
    static auto* sound = new SoundInfo;
    return *sound;
}

bool Bit(uint32_t value, uint32_t bit) { return (value >> bit) & 1; }

bool AtLeast(const OsFileVersion& v, uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    if (!v.present || v.major != major) return false;
    if (v.minor != minor) return v.minor > minor;
    if (v.build != build) return v.build > build;
    return v.revision >= revision;
}

}  // namespace

// The result uses the record's own bit numbers, not the processor's: EDX bit 23 becomes 0x10. Each
// leaf is read only if the processor reports that it exists.
uint16_t OsCpuFeatureBits(const OsSystemFacts& f) {
    if (!f.hasCpuid) return 0;
    uint16_t bits = 0;
    const bool hasExt = f.maxExtLeaf >= 0x80000001;
    if (hasExt && memcmp(f.vendor, "AuthenticAMD", 12) == 0 && Bit(f.extEdx, 31)) bits |= 0x1;
    if (f.maxLeaf >= 1) {
        if (Bit(f.leaf1Edx, 15)) bits |= 0x2;
        if (Bit(f.leaf1Ecx, 7)) bits |= 0x4;
        if (Bit(f.leaf1Edx, 28)) bits |= 0x8;
        if (Bit(f.leaf1Edx, 23)) bits |= 0x10;
        if (Bit(f.leaf1Edx, 18)) bits |= 0x20;
        if (Bit(f.leaf1Edx, 25)) bits |= 0x40;
        if (Bit(f.leaf1Edx, 26)) bits |= 0x80;
        if (Bit(f.leaf1Ecx, 0)) bits |= 0x100;
        if (Bit(f.leaf1Edx, 4)) bits |= OsFeatureTsc;
    }
    return bits;
}

// Adding half a megabyte rounds to the nearest: 1572864 bytes (1.5 MB) give 2, one byte less gives
// 1.
uint16_t OsMegabytes(uint64_t bytes) {
    // Saturates: a 16-bit count of megabytes would wrap to nothing at 64 GB.
    const uint64_t mb = (bytes + 524288) / 1048576;
    return mb > 0xFFFF ? 0xFFFF : uint16_t(mb);
}

void OsBuildSystemInfo(const OsSystemFacts& f, OsSystemInfo* info) {
    ED_ASSERT(info != nullptr);
    *info = OsSystemInfo{};
    info->version = OsSystemInfoVersion;
    info->size = sizeof(OsSystemInfo);
    info->processors = uint8_t(f.processors);
    info->features = OsCpuFeatureBits(f);
    // Measuring reads the time-stamp counter, so features must be set before this test. Otherwise
    // the clock stays 0.
    if ((info->features & OsFeatureTsc) && f.measureClockMhz) {
        const uint32_t mhz = f.measureClockMhz();
        info->clockMhz = mhz > 0xFFFF ? 0xFFFF : uint16_t(mhz);
    }
    if (f.hasCpuid) {
        // Twelve bytes with no terminator; the field must not be read as a C string.
        memcpy(info->vendor, f.vendor, 12);
        if (f.maxLeaf >= 1) info->signature = uint16_t(f.leaf1Eax & 0xFFF);
    }
    info->osMajor = uint8_t(f.osMajor);
    info->osMinor = uint8_t(f.osMinor);
    info->memoryMb = OsMegabytes(f.memoryBytes);
    info->state = f.state;
    info->adapterDevice = f.adapterDevice;
    info->driverBuild = f.driverVersion & 0xFFFF;
    info->adapterVendor = f.adapterVendor;
    info->videoMemoryMb = OsMegabytes(f.videoMemoryBytes);
    info->directX = f.directX;
    SoundInfo& sound = Sound();
    // One lock covers all three fields, so the record never mixes two devices.
    std::lock_guard<std::mutex> hold(sound.lock);
    memcpy(info->soundText1, sound.first, sizeof(info->soundText1));
    memcpy(info->soundText2, sound.second, sizeof(info->soundText2));
    info->soundWord = sound.word;
}

void OsSetSoundDeviceInfo(const char* name, const char* vendor, uint32_t count2d, uint32_t count3d,
                          uint32_t eaxLevel) {
    ED_ASSERT(name != nullptr && vendor != nullptr);
    SoundInfo& sound = Sound();
    std::lock_guard<std::mutex> hold(sound.lock);
    StrCopyA(sound.first, name, sizeof(sound.first));
    StrCopyA(sound.second, vendor, sizeof(sound.second));
    // Nothing is masked, so eaxLevel must stay below 16 and count2d below 4096. With 32, 16 and
    // level 2 the word is 0x100202.
    sound.word = eaxLevel | ((count2d | count3d << 12) << 4);
}

// Newest first, and the first match wins: d3d8 at 5.1.2600.881 misses the 901 test and gives
// 0x8120.
uint16_t OsDirectXCode(const OsFileVersion& d3d9, const OsFileVersion& d3d8, const OsFileVersion& ddraw) {
    if (d3d9.present) return 0x9020;
    if (AtLeast(d3d8, 4, 8, 1, 901) || AtLeast(d3d8, 5, 1, 2600, 901)) return 0x8161;
    if (AtLeast(d3d8, 4, 8, 1, 881) || AtLeast(d3d8, 5, 1, 2600, 881)) return 0x8120;
    if (AtLeast(ddraw, 4, 8, 0, 400) || AtLeast(ddraw, 5, 1, 2258, 400)) return 0x8020;
    return 0;
}

uint32_t OsMeasureClockMhz(uint64_t (*readCounter)(), uint32_t (*nowMs)()) {
    const uint32_t previous = nowMs();
    uint32_t start;
    // Waiting for the clock to tick starts the interval on a tick edge, not somewhere inside a
    // millisecond.
    while ((start = nowMs()) == previous) {
    }
    const uint64_t first = readCounter();
    uint32_t elapsed;
    // The unsigned difference stays right when the millisecond clock wraps past zero.
    while ((elapsed = nowMs() - start) < 100) {
    }
    const uint64_t second = readCounter();
    // Counts per microsecond are MHz. The added term is a tenth of the divisor: over 100 ms,
    // 299990000 counts give 3000, but 299980000 give 2999.
    return uint32_t((second - first + 100ull * elapsed) / (1000ull * elapsed));
}

uint32_t OsDriveStateFromCdromInfo(const char* text, size_t length) {
    static const char kKey[] = "Can read DVD:";
    const size_t keyLen = sizeof(kKey) - 1;
    size_t i = 0;
    while (i < length) {
        size_t end = i;
        while (end < length && text[end] != '\n' && text[end] != 0) ++end;
        // The length test comes first, so the comparison never reads past the line.
        if (end - i >= keyLen && memcmp(text + i, kKey, keyLen) == 0) {
            uint32_t state = 0;  // the drives were asked
            for (size_t j = i + keyLen; j < end; ++j) {
                // The line has one column per drive, so a single 1 is enough: "1 0" gives
                // OsStateDvd and "0 0" gives 0.
                if (text[j] == '1') state = OsStateDvd;
            }
            return state;
        }
        // A zero byte ends the text even if length counts more bytes.
        if (end < length && text[end] == 0) break;
        i = end + 1;
    }
    return OsStateDrivesNotAsked;
}
