// The allocator: every heap block is taken and given back here, labelled with the
// caller's source file and line. An impossible size (0x7FFFFFFF or more) and an
// exhausted heap are fatal, so callers never test for null. Thread-safe.
// Also the small byte routines the containers and strings use.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/core/edassert.h"

constexpr uint32_t MemFlagInPlace = 1;   // MemRealloc may only resize where the block lies
constexpr uint32_t MemFlagZeroFill = 2;  // a new block is zero-filled

struct MemSystemStatus {
    uint32_t totalPhysMb;
    uint32_t availPhysMb;
    uint32_t totalPageFileMb;
    uint32_t availPageFileMb;
    uint32_t totalVirtualMb;
    uint32_t availVirtualMb;
    uint32_t memoryLoad;  // percent, 0..100
};

void* MemAlloc(uint32_t size, uint32_t flags, const char* file, int line);
// Null only for an in-place request that cannot be met; the block then stays valid.
void* MemRealloc(void* block, uint32_t size, uint32_t flags, const char* file, int line);
void MemFree(void* block);
uint32_t MemSize(const void* block);
void* MemDup(const void* source, uint32_t size, uint32_t flags, const char* file, int line);
void MemGetSystemStatus(MemSystemStatus* out);
[[noreturn]] void MemOutOfMemory(const char* file, int line);
void MemSuppressLeakReport();

void MemCopy(void* dst, const void* src, size_t n);
size_t MemMove(void* dst, const void* src, size_t n);
void MemFill(void* dst, uint32_t value, size_t n);
void MemZero(void* dst, size_t n);
int MemCmp(const void* a, const void* b, size_t n);

// Label the allocation with the calling file and line.
#define MEM_ALLOC(size, flags) ::MemAlloc((size), (flags), ED_FILE, __LINE__)
#define MEM_REALLOC(block, size, flags) ::MemRealloc((block), (size), (flags), ED_FILE, __LINE__)
#define MEM_DUP(src, size, flags) ::MemDup((src), (size), (flags), ED_FILE, __LINE__)
