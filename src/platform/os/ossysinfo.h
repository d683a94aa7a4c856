// Facts about the machine: the 92-byte system record sent to the authentication
// server, the processor vendor for crash reports, free disk space and the user and
// computer names. The record is gathered on the calling thread (about 100 ms, for
// the processor clock); the sound fields are kept process-wide under a lock.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// Wire record, version 3, little-endian, zero-filled before it is built:
//   0 u8 version 3 | 1 u8 0 | 2 u16 size 92 | 4 u8 processors | 5 u8 0
//   6 u16 feature bits | 8 u16 clock MHz | 10 u16 signature | 12 vendor[12]
//  24 u8 OS major | 25 u8 OS minor | 26 u16 memory MB | 28 u32 state bits
//  32 u32 adapter device | 36 u32 driver build | 40 u32 adapter vendor
//  44 u16 video memory MB | 46 u16 DirectX code | 48 sound text[24]
//  72 sound text[16] | 88 u32 sound word
struct OsSystemInfo {
    uint8_t version;
    uint8_t zero1;
    uint16_t size;
    uint8_t processors;
    uint8_t zero5;
    uint16_t features;
    uint16_t clockMhz;
    uint16_t signature;
    char vendor[12];
    uint8_t osMajor;
    uint8_t osMinor;
    uint16_t memoryMb;
    uint32_t state;
    uint32_t adapterDevice;
    uint32_t driverBuild;
    uint32_t adapterVendor;
    uint16_t videoMemoryMb;
    uint16_t directX;
    char soundText1[24];
    char soundText2[16];
    uint32_t soundWord;
};
static_assert(sizeof(OsSystemInfo) == 92);
static_assert(std::endian::native == std::endian::little, "the record is sent as it lies in memory");
static_assert(offsetof(OsSystemInfo, vendor) == 12 && offsetof(OsSystemInfo, state) == 28);
static_assert(offsetof(OsSystemInfo, videoMemoryMb) == 44 && offsetof(OsSystemInfo, soundText1) == 48);
static_assert(offsetof(OsSystemInfo, soundText2) == 72 && offsetof(OsSystemInfo, soundWord) == 88);

constexpr uint8_t OsSystemInfoVersion = 3;
// State bits.
constexpr uint32_t OsStateModem = 1;
constexpr uint32_t OsStateConnectionNotAsked = 2;
constexpr uint32_t OsStateDvd = 4;
constexpr uint32_t OsStateDrivesNotAsked = 8;
// Feature bit of the time-stamp counter; without it the clock is not measured.
constexpr uint16_t OsFeatureTsc = 0x200;

void OsGetSystemInfo(OsSystemInfo* info);
// The sound device the sound system opened, kept for the record and the crash report:
// the name cut to 24 bytes, the vendor to 16, the word eax | (count2d | count3d << 12) << 4.
void OsSetSoundDeviceInfo(const char* name, const char* vendor, uint32_t count2d, uint32_t count3d,
                          uint32_t eaxLevel);
void OsGetCpuVendor(char vendor[12], uint32_t* signature);
// Free bytes for this user in the folder's file system, 0 on failure.
uint64_t OsGetDiskFreeSpace(const char16_t* dir);
// Empty on failure; the names are at most 256 and 15 characters.
void OsGetUserName(uint32_t size, char16_t* out);
void OsGetComputerName(uint32_t size, char16_t* out);
