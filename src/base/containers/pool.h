// Fixed-size block pool for one object type: blocks come from chunks that grow
// geometrically and are labelled with the type's name. No lock: the owner guards
// it. PoolDestroy (also run by the destructor) frees every chunk at once; blocks
// still in use become invalid.
#pragma once
#include <cstdint>

struct Pool {
    void* freeHead = nullptr;   // a free block's first word links to the next free block
    void* chunkHead = nullptr;  // a chunk's 8-byte header links to the previous chunk
    uint32_t blocksPerChunk = 0;

    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool();
};

void* PoolAlloc(Pool* pool, uint32_t blockSize, const char* typeName);
void PoolFree(Pool* pool, void* block);
void PoolGrow(Pool* pool, uint32_t blockSize, const char* typeName);
void PoolDestroy(Pool* pool);
