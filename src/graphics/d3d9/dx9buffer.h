// The Direct3D 9 back end's vertex and index memory: a per-device manager that hands
// out stride-aligned ranges of a few big layer buffers (shared 256 KiB buffers, or one
// buffer for a large range), locks them with discard/no-overwrite by frame, recycles
// dynamic buffers and compacts fragmented static ones once a frame, and binds ranges
// as stream 0 and indices. Also the two geoset caches that keep static geometry
// resident per list id. Game thread only.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

struct Dx9Device;
class CD3d9VertexBuffer;
class CD3d9IndexBuffer;

constexpr uint32_t Dx9BufferShared = 262144;
constexpr uint32_t Dx9BufferOwnFrom = 174762;
constexpr uint32_t Dx9AllocLive = 0xBFFBB0F0u;
constexpr uint32_t Dx9AllocFreed = 0xDEADBEEFu;
constexpr uint32_t Dx9BufferIdleFrames = 600;

struct Dx9BigBuffer;

struct Dx9BufferAlloc {
    Dx9BigBuffer* owner = nullptr;  // null once orphaned
    uint32_t code = 0;              // vertex code, 0 for indices
    uint32_t magic = Dx9AllocFreed;
    uint32_t offset = 0;
    uint32_t reserved = 0;
    uint32_t stride = 0;
    uint32_t length = 0;
    bool dynamic = false;
    bool deferred = false;  // on the deferred-free list
};

struct Dx9BigBuffer {
    CD3d9VertexBuffer* vertices = nullptr;
    CD3d9IndexBuffer* indices = nullptr;
    uint32_t used = 0;
    uint32_t live = 0;
    uint32_t capacity = 0;
    uint32_t lastUsed = 0;
    uint32_t lastLocked = 0;
    bool dynamic = false;
    uint32_t classList = 0;  // 0 index class 0, 1 index class 1, 2 vertex class 0, 3 vertex class 1
    std::vector<Dx9BufferAlloc*> ring;
    std::list<Dx9BigBuffer*>::iterator inAll, inClass;
};

struct Dx9GeosetIndexEntry {
    Dx9BufferAlloc* alloc = nullptr;
    uint32_t vertexCount = 0;
};
struct Dx9GeosetVertexEntry {
    Dx9BufferAlloc* alloc = nullptr;
    uint32_t code = 0;
    bool pretransformed = false;
};

struct Dx9BufferManager {
    std::list<Dx9BigBuffer*> all;  // least recently used first
    std::list<Dx9BigBuffer*> classes[4];
    std::vector<Dx9BufferAlloc*> deferred;
    std::vector<Dx9BufferAlloc*> records;  // every record made, live or pooled
    std::vector<Dx9BufferAlloc*> pool;
    uint32_t frame = 1;
    std::vector<Dx9GeosetIndexEntry> indexCache;
    std::vector<Dx9GeosetVertexEntry> vertexCache;
    // Bound state: sent again only on change.
    Dx9BigBuffer* stream = nullptr;
    uint32_t streamStride = 0;
    Dx9BigBuffer* boundIndices = nullptr;
};

// The device's manager, made on first use.
Dx9BufferManager* Dx9Buffers(Dx9Device* dev);
Dx9BufferAlloc* Dx9BufferAllocVertices(Dx9Device* dev, uint32_t code, uint32_t stride, uint32_t count, bool dynamic);
Dx9BufferAlloc* Dx9BufferAllocIndices(Dx9Device* dev, uint32_t count, bool dynamic);
// The range's bytes, null when locking failed.
void* Dx9BufferLock(Dx9Device* dev, Dx9BufferAlloc* alloc);
void Dx9BufferUnlock(Dx9BufferAlloc* alloc);
void Dx9BufferFree(Dx9Device* dev, Dx9BufferAlloc* alloc);
void Dx9BufferFreeDeferred(Dx9Device* dev, Dx9BufferAlloc* alloc);
// First element and element count.
void Dx9BufferRange(const Dx9BufferAlloc* alloc, uint32_t* first, uint32_t* count);
void Dx9BufferSetStream(Dx9Device* dev, Dx9BufferAlloc* alloc);
void Dx9BufferSetIndices(Dx9Device* dev, Dx9BufferAlloc* alloc);
// The Direct3D 8 form: the indices with the base vertex added to each, sent before
// every indexed draw (the base vertex changes from draw to draw).
void Dx9BufferSetIndices8(Dx9Device* dev, Dx9BufferAlloc* a, uint32_t baseVertex);
// The end of a batch: nothing counts as bound any more.
void Dx9BufferForgetBindings(Dx9Device* dev);
// Once a frame, from present.
void Dx9BufferUpkeep(Dx9Device* dev);
// Reset or destruction: every buffer and allocation goes, the geoset caches empty.
void Dx9BufferDestroyAll(Dx9Device* dev);
// ReleaseResource of a geoset index list (type 4) or vertex list (type 5).
void Dx9BufferReleaseGeoset(Dx9Device* dev, uint32_t type, uint32_t id);
