// The rules that turn gathered facts into the system record, apart from the
// gathering itself so tests can feed any machine; not for other modules.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/os/ossysinfo.h"

struct OsSystemFacts {
    bool hasCpuid;
    char vendor[12];
    uint32_t maxLeaf;
    uint32_t leaf1Eax, leaf1Ecx, leaf1Edx;
    uint32_t maxExtLeaf;
    uint32_t extEdx;
    uint32_t processors;
    uint32_t osMajor, osMinor;
    uint64_t memoryBytes;
    uint32_t state;
    uint32_t adapterDevice, driverVersion, adapterVendor;
    uint64_t videoMemoryBytes;
    uint16_t directX;
    uint32_t (*measureClockMhz)();  // called only with the time-stamp counter
};

uint16_t OsCpuFeatureBits(const OsSystemFacts& facts);
uint16_t OsMegabytes(uint64_t bytes);  // rounded, at most 0xFFFF
void OsBuildSystemInfo(const OsSystemFacts& facts, OsSystemInfo* info);

struct OsFileVersion {
    bool present;
    uint16_t major, minor, build, revision;
};
uint16_t OsDirectXCode(const OsFileVersion& d3d9, const OsFileVersion& d3d8, const OsFileVersion& ddraw);

// The processor clock in MHz from the time-stamp counter over at least 100 ms of the
// millisecond clock.
uint32_t OsMeasureClockMhz(uint64_t (*readCounter)(), uint32_t (*nowMs)());

// The kernel's CD-ROM table (/proc/sys/dev/cdrom/info): state bits for DVD drives.
uint32_t OsDriveStateFromCdromInfo(const char* text, size_t length);
