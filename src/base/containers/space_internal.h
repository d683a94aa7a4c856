// The scratch pool behind SpaceAlloc/SpaceFree, as a class so tests can run a
// pool of their own beside the process-wide one.
#pragma once
#include <cstdint>
#include <mutex>

#include "base/containers/hash.h"
#include "base/containers/priq.h"

constexpr uint32_t kSpacePoolLimit = 0x10000;  // larger buffers are never kept

struct SpaceBuffer {
    uint8_t* data = nullptr;
    TPriQNode<SpaceBuffer> queueNode;  // leaves the free queue when destroyed
    uint32_t size = 0;                 // capacity in bytes
    THashLink<SpaceBuffer> hashLink;   // keyed by the data pointer
};

class CSpacePool {
public:
    CSpacePool();
    CSpacePool(const CSpacePool&) = delete;
    CSpacePool& operator=(const CSpacePool&) = delete;
    ~CSpacePool();

    void* Alloc(uint32_t size, bool zeroFill);
    void Free(void* data);
    // Asserts that no buffer is lent out, then frees every buffer.
    void Shutdown();

    uint32_t FreeCount();
    uint32_t BufferCount();

private:
    SpaceBuffer* Find(const void* data);

    std::mutex lock_;
    TPriQ<SpaceBuffer> free_;
    THash<SpaceBuffer> all_;
    uint32_t buffers_ = 0;
};
