#include "base/containers/pool.h"

#include <algorithm>
#include <cstring>

#include "base/core/mem.h"

namespace {

constexpr uint32_t kChunkHeader = 8;
static_assert(sizeof(void*) <= kChunkHeader);

// Blocks may sit at any offset, so links are read and written bytewise.
void* LoadLink(const void* at) {
    void* link;
    std::memcpy(&link, at, sizeof link);
    return link;
}
void StoreLink(void* at, void* link) { std::memcpy(at, &link, sizeof link); }

// A free block carries a pointer, so blocks are never narrower than one.
uint32_t Stride(uint32_t blockSize) {
    return std::max<uint32_t>(blockSize, sizeof(void*));
}

}  // namespace

Pool::~Pool() { PoolDestroy(this); }

void PoolGrow(Pool* pool, uint32_t blockSize, const char* typeName) {
    const uint32_t size = Stride(blockSize);
    const uint32_t least = std::max<uint32_t>(1, 256 / size);
    const uint32_t most = std::max<uint32_t>(512, 32768 / size);
    const uint32_t count = std::clamp<uint32_t>(pool->blocksPerChunk * 2, least, most);
    pool->blocksPerChunk = count;

    const uint64_t bytes = kChunkHeader + uint64_t{size} * count;
    ED_ASSERT(bytes < 0x7FFFFFFF);
    auto* chunk = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(bytes), 0, typeName, 0));
    StoreLink(chunk, pool->chunkHead);
    pool->chunkHead = chunk;

    // Each block links to the one before it, the first to the old head; so blocks
    // are handed out from the chunk's end backwards.
    uint8_t* block = chunk + kChunkHeader;
    void* previous = pool->freeHead;
    for (uint32_t i = 0; i < count; ++i, block += size) {
        StoreLink(block, previous);
        previous = block;
    }
    pool->freeHead = previous;
}

void* PoolAlloc(Pool* pool, uint32_t blockSize, const char* typeName) {
    if (!pool->freeHead) PoolGrow(pool, blockSize, typeName);
    void* block = pool->freeHead;
    pool->freeHead = LoadLink(block);
    return block;
}

void PoolFree(Pool* pool, void* block) {
    ED_ASSERT(block);
    StoreLink(block, pool->freeHead);
    pool->freeHead = block;
}

void PoolDestroy(Pool* pool) {
    for (void* chunk = pool->chunkHead; chunk;) {
        void* previous = LoadLink(chunk);
        MemFree(chunk);
        chunk = previous;
    }
    pool->freeHead = nullptr;
    pool->chunkHead = nullptr;
    pool->blocksPerChunk = 0;
}
