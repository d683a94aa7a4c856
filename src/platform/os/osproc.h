// Process primitives: atomic exchanges on 32-bit words, a recursive lock, GUID
// creation, the x87 precision setting, bit scans and open access for files the
// program writes for itself. All thread-safe; a lock lives from OsLockInit to
// OsLockDestroy and may be entered again by the thread that holds it.
#pragma once
#include <bit>
#include <cstdint>
#include <mutex>

int32_t OsInterlockedExchangeAdd(volatile int32_t* word, int32_t add);  // the previous value
int32_t OsInterlockedExchange(volatile int32_t* word, int32_t value);

struct OsLock {
    alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
};
void OsLockInit(OsLock* lock);
void OsLockDestroy(OsLock* lock);
void OsLockEnter(OsLock* lock);
void OsLockLeave(OsLock* lock);

struct OsGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(OsGuid) == 16);
// A new random GUID; all zeros and false when the system cannot make one.
bool OsCreateGuid(OsGuid* guid);

constexpr uint32_t OsFpuPrecisionMask = 0x300;
uint32_t OsFpuGetPrecision();
uint32_t OsFpuSetPrecision(uint32_t bits);  // the previous bits

// The value must not be 0.
inline uint32_t BitScanHigh(uint32_t value) { return 31u - uint32_t(std::countl_zero(value)); }
inline uint32_t BitScanLow(uint32_t value) { return uint32_t(std::countr_zero(value)); }

// Meant to let other users replace the file later. Permissions are left as they are:
// granting everyone full control would let any local user replace the executable.
void OsSetOpenAccess(const char16_t* path);
