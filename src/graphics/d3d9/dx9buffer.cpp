/*
 * Hands out vertex and index ranges from Direct3D buffers by advancing a fill mark, so freeing a
 * range does not by itself make its bytes usable again. A range is allocated, locked, filled,
 * unlocked and then bound for drawing. Upkeep closes the frame: it frees the deferred ranges,
 * rewinds dynamic buffers, destroys idle ones and empties sparse static ones. A static range can
 * thus lose its buffer while its record lives on; locking it then returns null, and its contents
 * have to be made again in a new range.
 */
#include "graphics/d3d9/dx9buffer.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9dev.h"
#include "oslayer/d3d/d3d8.h"

namespace {

constexpr uint32_t kUsage = D3dUsageDynamic | D3dUsageWriteOnly;
constexpr uint32_t kIdIndexList = 4, kIdVertexList = 5;

// Gives shared indices 0, own indices 1, shared vertices 2 and own vertices 3. The search for room
// reads just 0 and 2, so a buffer made for one large range never takes a second.
uint32_t ClassOf(bool vertices, bool own) { return (vertices ? 2u : 0u) + (own ? 1u : 0u); }

// Tries the default pool, then the same pool after managed resources have been evicted to make
// room, then system memory. A driver internal error ends the tries at once and is left in
// driverErrorPending.
bool MakeLayerBuffer(Dx9Device* dev, Dx9BigBuffer* b, bool vertices) {
    const uint32_t usage = kUsage | (dev->softwareVertices ? D3dUsageSoftwareProcessing : 0u);
    D3dResult r = D3dOk;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1) {
            if (dev->variant)
                static_cast<CD3d8Device*>(dev->device)->ResourceManagerDiscardBytes(0);
            else
                dev->device->EvictManagedResources();
        }
        const D3dPool pool = attempt < 2 ? D3dPoolDefault : D3dPoolSystemMem;
        r = vertices ? dev->device->CreateVertexBuffer(b->capacity, usage, 0, pool, &b->vertices)
                     : dev->device->CreateIndexBuffer(b->capacity, usage, D3dFmtIndex16, pool, &b->indices);
        if (r == D3dOk) return true;
        if (r == D3dErrDriverInternalError) break;
    }
    if (r == D3dErrDriverInternalError) dev->driverErrorPending = true;
    if (r == D3dErrOutOfMemory) MemOutOfMemory(ED_FILE, __LINE__);
    return false;
}

Dx9BigBuffer* MakeBig(Dx9Device* dev, Dx9BufferManager* m, uint32_t size, bool vertices, bool dynamic, bool own) {
    auto* b = new Dx9BigBuffer;
    b->capacity = size;
    b->dynamic = dynamic;
    b->lastUsed = m->frame;
    b->lastLocked = 0;
    if (!MakeLayerBuffer(dev, b, vertices)) {
        delete b;
        return nullptr;
    }
    b->classList = ClassOf(vertices, own);
    b->inAll = m->all.insert(m->all.end(), b);
    std::list<Dx9BigBuffer*>& list = m->classes[b->classList];
    // New shared buffers go to the front so that they are tried first.
    b->inClass = list.insert(own ? list.end() : list.begin(), b);
    return b;
}

// Orphans the ranges still inside instead of freeing their records, which callers may hold. The
// bound-state pointers are cleared too, or a later buffer at the same address would pass for
// already bound.
void DestroyBig(Dx9BufferManager* m, Dx9BigBuffer* b) {
    for (Dx9BufferAlloc* a : b->ring) a->owner = nullptr;
    m->all.erase(b->inAll);
    m->classes[b->classList].erase(b->inClass);
    if (m->stream == b) m->stream = nullptr;
    if (m->boundIndices == b) m->boundIndices = nullptr;
    if (b->vertices) b->vertices->Release();
    if (b->indices) b->indices->Release();
    delete b;
}

// Pooled records are reused first. The records list owns each one, so a returned record stays
// allocated until Dx9BufferDestroyAll.
Dx9BufferAlloc* TakeRecord(Dx9BufferManager* m) {
    Dx9BufferAlloc* a;
    if (!m->pool.empty()) {
        a = m->pool.back();
        m->pool.pop_back();
    } else {
        a = new Dx9BufferAlloc;
        m->records.push_back(a);
    }
    *a = Dx9BufferAlloc{};
    return a;
}

void ReturnRecord(Dx9BufferManager* m, Dx9BufferAlloc* a) {
    a->magic = Dx9AllocFreed;
    a->owner = nullptr;
    m->pool.push_back(a);
}

Dx9BufferAlloc* Allocate(Dx9Device* dev, bool vertices, uint32_t code, uint32_t stride, uint32_t count, bool dynamic) {
    Dx9BufferManager* m = Dx9Buffers(dev);
    // Multiplied in 64 bits so that the product can't wrap: stride 65536 with count 65537 gives
    // 4295032832 and is refused, where 32 bits would leave 65536 and pass.
    const uint64_t wide = uint64_t{stride} * count;
    if (stride == 0 || wide == 0 || wide > 0x7FFFFFFFu) return nullptr;
    const uint32_t size = static_cast<uint32_t>(wide);
    Dx9BufferAlloc* a = TakeRecord(m);
    a->magic = Dx9AllocLive;
    a->code = code;
    a->stride = stride;
    a->length = size;
    a->dynamic = dynamic;
    const DxDevVariant* variant = dev->variant;
    if (size >= (variant ? variant->bufferOwnFrom : Dx9BufferOwnFrom)) {
        Dx9BigBuffer* b = MakeBig(dev, m, size, vertices, dynamic, true);
        if (!b) {
            ReturnRecord(m, a);
            return nullptr;
        }
        a->owner = b;
        a->offset = 0;
        a->reserved = size;
        b->used = b->live = size;
        b->ring.push_back(a);
    } else {
        Dx9BigBuffer* found = nullptr;
        uint32_t pad = 0;
        for (Dx9BigBuffer* b : m->classes[ClassOf(vertices, false)]) {
            if (b->dynamic != dynamic) continue;
            // The pad moves the range to a multiple of its own stride, so it can be named in whole
            // elements while the stream offset stays 0. With used 100 and stride 32 the remainder
            // is 4, the pad 28 and the offset 128, which is vertex 4.
            const uint32_t p = b->used % stride ? stride - b->used % stride : 0;
            if (b->capacity - b->used >= uint64_t{size} + p) {
                found = b;
                pad = p;
                break;
            }
        }
        if (!found) {
            found = MakeBig(dev, m, variant ? variant->bufferShared : Dx9BufferShared, vertices, dynamic, false);
            if (!found) {
                ReturnRecord(m, a);
                return nullptr;
            }
        }
        a->owner = found;
        a->offset = found->used + pad;
        // The pad is charged to this range, so Dx9BufferFree takes the same amount off live as is
        // added here.
        a->reserved = size + pad;
        found->used += size + pad;
        found->live += size + pad;
        found->ring.push_back(a);
    }
    // A dynamic range is queued for freeing the moment it is made: it lasts until the next upkeep,
    // and the caller need not free it.
    if (dynamic) {
        a->deferred = true;
        m->deferred.push_back(a);
    }
    return a;
}

void Detach(Dx9BufferAlloc* a) {
    Dx9BigBuffer* b = a->owner;
    if (!b) return;
    auto it = std::find(b->ring.begin(), b->ring.end(), a);
    if (it != b->ring.end()) b->ring.erase(it);
    a->owner = nullptr;
}

}  // namespace

Dx9BufferManager* Dx9Buffers(Dx9Device* dev) {
    if (!dev->buffers) dev->buffers = new Dx9BufferManager;
    return dev->buffers;
}

Dx9BufferAlloc* Dx9BufferAllocVertices(Dx9Device* dev, uint32_t code, uint32_t stride, uint32_t count, bool dynamic) {
    ED_ASSERT(code != 0);
    return Allocate(dev, true, code, stride, count, dynamic);
}

Dx9BufferAlloc* Dx9BufferAllocIndices(Dx9Device* dev, uint32_t count, bool dynamic) {
    return Allocate(dev, false, 0, 2, count, dynamic);
}

void* Dx9BufferLock(Dx9Device* dev, Dx9BufferAlloc* a) {
    ED_ASSERT(a->magic == Dx9AllocLive);
    Dx9BigBuffer* b = a->owner;
    if (!b) return nullptr;
    const uint32_t frame = Dx9Buffers(dev)->frame;
    // The first lock of a dynamic buffer in a frame discards the old contents, which is allowed
    // because upkeep has freed the ranges of earlier frames. Later locks promise not to overwrite
    // bytes in use, so the driver need not wait for the GPU. Static buffers take this second form,
    // as their other ranges must survive.
    uint32_t flags = b->dynamic && b->lastLocked != frame ? D3dLockDiscard | D3dLockNoSysLock
                                                          : D3dLockNoOverwrite | D3dLockNoSysLock;
    if (dev->adapter.compat & DxCompatPlainLocks) flags = 0;
    void* data = nullptr;
    const D3dResult r = b->vertices ? b->vertices->Lock(a->offset, a->length, &data, flags)
                                    : b->indices->Lock(a->offset, a->length, &data, flags);
    if (r != D3dOk) {
        if (r == D3dErrDriverInternalError) dev->driverErrorPending = true;
        return nullptr;
    }
    // Set after success only, so a failed first lock leaves the discard to the next attempt.
    b->lastLocked = frame;
    return data;
}

void Dx9BufferUnlock(Dx9BufferAlloc* a) {
    Dx9BigBuffer* b = a->owner;
    if (!b) return;
    if (b->vertices)
        b->vertices->Unlock();
    else
        b->indices->Unlock();
}

void Dx9BufferFree(Dx9Device* dev, Dx9BufferAlloc* a) {
    ED_ASSERT(a->magic == Dx9AllocLive);
    Dx9BufferManager* m = Dx9Buffers(dev);
    if (Dx9BigBuffer* b = a->owner) {
        if (a->reserved == b->capacity) {
            DestroyBig(m, b);
        } else {
            b->live -= a->reserved;
            Detach(a);
        }
    }
    // When a range is freed ahead of upkeep, it has to leave the list, or upkeep would free the
    // record a second time.
    if (a->deferred) {
        auto it = std::find(m->deferred.begin(), m->deferred.end(), a);
        if (it != m->deferred.end()) m->deferred.erase(it);
    }
    ReturnRecord(m, a);
}

void Dx9BufferFreeDeferred(Dx9Device* dev, Dx9BufferAlloc* a) {
    ED_ASSERT(a->magic == Dx9AllocLive);
    if (a->deferred) return;
    a->deferred = true;
    Dx9Buffers(dev)->deferred.push_back(a);
}

void Dx9BufferRange(const Dx9BufferAlloc* a, uint32_t* first, uint32_t* count) {
    ED_ASSERT(a->stride && a->offset % a->stride == 0 && a->length % a->stride == 0);
    *first = a->offset / a->stride;
    *count = a->length / a->stride;
}

namespace {
// Moves the buffer to the recently used end and restarts its idle time; splice relinks the node,
// so inAll stays valid.
void Touch(Dx9BufferManager* m, Dx9BigBuffer* b) {
    b->lastUsed = m->frame;
    m->all.splice(m->all.end(), m->all, b->inAll);
}
}  // namespace

void Dx9BufferSetStream(Dx9Device* dev, Dx9BufferAlloc* a) {
    Dx9BufferManager* m = Dx9Buffers(dev);
    Dx9BigBuffer* b = a->owner;
    ED_ASSERT(b && b->vertices);
    Touch(m, b);
    // The stride is compared too because one shared buffer can hold ranges of different strides.
    if (m->stream == b && m->streamStride == a->stride) return;
    Dx9Check(dev->device->SetStreamSource(0, b->vertices, 0, a->stride));
    m->stream = b;
    m->streamStride = a->stride;
}

void Dx9BufferSetIndices(Dx9Device* dev, Dx9BufferAlloc* a) {
    Dx9BufferManager* m = Dx9Buffers(dev);
    Dx9BigBuffer* b = a->owner;
    ED_ASSERT(b && b->indices);
    Touch(m, b);
    if (m->boundIndices == b) return;
    Dx9Check(dev->device->SetIndices(b->indices));
    m->boundIndices = b;
}

void Dx9BufferSetIndices8(Dx9Device* dev, Dx9BufferAlloc* a, uint32_t baseVertex) {
    Dx9BufferManager* m = Dx9Buffers(dev);
    Dx9BigBuffer* b = a->owner;
    ED_ASSERT(b && b->indices);
    Touch(m, b);
    Dx9Check(static_cast<CD3d8Device*>(dev->device)->SetIndices8(b->indices, baseVertex));
    m->boundIndices = b;
}

void Dx9BufferForgetBindings(Dx9Device* dev) {
    if (!dev->buffers) return;
    dev->buffers->stream = nullptr;
    dev->buffers->streamStride = 0;
    dev->buffers->boundIndices = nullptr;
}

void Dx9BufferUpkeep(Dx9Device* dev) {
    if (!dev->buffers) return;
    Dx9BufferManager* m = dev->buffers;
    std::vector<Dx9BufferAlloc*> deferred;
    // The list is swapped out first and each mark cleared, so Dx9BufferFree does not search or
    // change the list being walked.
    deferred.swap(m->deferred);
    for (Dx9BufferAlloc* a : deferred) {
        a->deferred = false;
        Dx9BufferFree(dev, a);
    }
    for (auto it = m->all.begin(); it != m->all.end();) {
        // The iterator moves on first, since DestroyBig erases the node of this buffer.
        Dx9BigBuffer* b = *it++;
        if (m->frame - b->lastUsed > Dx9BufferIdleFrames) {
            DestroyBig(m, b);
        } else if (b->dynamic) {
            b->used = b->live = 0;
        } else if (b->used > b->capacity / 4 * 3 && b->live < b->capacity / 4) {
            // A 262144-byte buffer gets here with more than 196608 bytes used and fewer than 65536
            // live. The surviving ranges are orphaned, not moved, and the discard below asks for
            // fresh memory while the GPU may still be reading the old.
            for (Dx9BufferAlloc* a : b->ring) a->owner = nullptr;
            b->ring.clear();
            b->used = b->live = 0;
            void* data = nullptr;
            const D3dResult r = b->vertices ? b->vertices->Lock(0, 0, &data, D3dLockDiscard)
                                            : b->indices->Lock(0, 0, &data, D3dLockDiscard);
            if (r == D3dOk) {
                if (b->vertices)
                    b->vertices->Unlock();
                else
                    b->indices->Unlock();
            }
        }
    }
    // Frame 0 is skipped because lastLocked 0 stands for never locked; a new dynamic buffer would
    // otherwise miss its first discard.
    if (++m->frame == 0) m->frame = 1;
}

void Dx9BufferDestroyAll(Dx9Device* dev) {
    ED_ASSERT(!dev->insideBatch);
    Dx9BufferManager* m = dev->buffers;
    if (!m) return;
    while (!m->all.empty()) DestroyBig(m, m->all.front());
    // Live and pooled records alike are deleted, so a record pointer held elsewhere is dead after
    // this.
    for (Dx9BufferAlloc* a : m->records) delete a;
    delete m;
    dev->buffers = nullptr;
    dev->currentVertexCode = 0;
}

void Dx9BufferReleaseGeoset(Dx9Device* dev, uint32_t type, uint32_t id) {
    Dx9BufferManager* m = dev->buffers;
    if (!m) return;
    Dx9BufferAlloc** slot = nullptr;
    if (type == kIdIndexList && id < m->indexCache.size())
        slot = &m->indexCache[id].alloc;
    else if (type == kIdVertexList && id < m->vertexCache.size())
        slot = &m->vertexCache[id].alloc;
    if (!slot || !*slot) return;
    // The range stays usable until upkeep, but the cache forgets it now.
    Dx9BufferFreeDeferred(dev, *slot);
    if (type == kIdIndexList)
        m->indexCache[id] = {};
    else
        m->vertexCache[id] = {};
}
