/*
 * Lends out scratch buffers and keeps returned ones for reuse. A hash keyed by data pointer leads
 * from the bare pointer a caller returns to its record, while a queue ordered by size holds the
 * buffers not lent out. Alloc, Free and Shutdown change both under one lock.
 */
#include "base/containers/space.h"

#include <new>

#include "base/containers/space_internal.h"

namespace {

// Largest first, so the pool settles on a few large buffers.
bool LargerFirst(const SpaceBuffer* a, const SpaceBuffer* b) { return a->size > b->size; }

uint32_t KeyOf(const void* data) { return HashPointer(data); }

CSpacePool& ProcessPool() {
    static CSpacePool pool;
    return pool;
}

}  // namespace

CSpacePool::CSpacePool() : free_(LargerFirst, &SpaceBuffer::queueNode) {
    all_.HashSetup(&SpaceBuffer::hashLink, 8);
    all_.SetMaxTableSize(1024);
}

CSpacePool::~CSpacePool() { Shutdown(); }

SpaceBuffer* CSpacePool::Find(const void* data) {
    return all_.FindIf(KeyOf(data), [data](const SpaceBuffer& b) { return b.data == data; });
}

void* CSpacePool::Alloc(uint32_t size, bool zeroFill) {
    ED_ASSERT(size != 0);
    SpaceBuffer* buffer;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The queue yields its largest buffer, so if that one is too small all are, and it grows
        // instead of a new one being added.
        if (free_.Count() && size <= kSpacePoolLimit) {
            buffer = free_.Pop();
            if (buffer->size < size) {
                // Grown to exactly the request; the old contents do not matter.
                all_.Remove(buffer);
                // Growing in place works only within the block's usable size; on null the old
                // block is still there to free.
                if (!MEM_REALLOC(buffer->data, size, MemFlagInPlace)) {
                    MemFree(buffer->data);
                    buffer->data = static_cast<uint8_t*>(MEM_ALLOC(size, 0));
                }
                buffer->size = size;
                // Filed anew, as the data pointer that forms the key may have changed.
                all_.Add(buffer, KeyOf(buffer->data));
            }
        } else {
            buffer = new (MEM_ALLOC(sizeof(SpaceBuffer), 0)) SpaceBuffer;
            buffer->data = static_cast<uint8_t*>(MEM_ALLOC(size, 0));
            buffer->size = size;
            all_.Add(buffer, KeyOf(buffer->data));
            ++buffers_;
        }
    }
    // Done outside the lock, since the buffer is already lent to this caller; a reused one may
    // exceed size, and the rest stays uncleared.
    if (zeroFill) MemZero(buffer->data, size);
    return buffer->data;
}

void CSpacePool::Free(void* data) {
    std::lock_guard<std::mutex> hold(lock_);
    SpaceBuffer* buffer = data ? Find(data) : nullptr;
    ED_ASSERT_MSG(buffer, "SpaceFree of a pointer the pool did not hand out");
    if (buffer->size <= kSpacePoolLimit) {
        free_.Push(buffer);  // a second free of the same buffer is fatal here
        return;
    }
    all_.Remove(buffer);
    MemFree(buffer->data);
    buffer->~SpaceBuffer();
    MemFree(buffer);
    --buffers_;
}

void CSpacePool::Shutdown() {
    std::lock_guard<std::mutex> hold(lock_);
    // Buffers above the limit count in buffers_ but never enter free_, so one still lent out is
    // caught too.
    ED_ASSERT_MSG(free_.Count() == buffers_, "Scratch buffer still lent out");
    while (SpaceBuffer* buffer = all_.First()) {
        all_.Remove(buffer);
        MemFree(buffer->data);
        buffer->~SpaceBuffer();  // leaves the free queue
        MemFree(buffer);
    }
    buffers_ = 0;
}

uint32_t CSpacePool::FreeCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return free_.Count();
}

uint32_t CSpacePool::BufferCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return buffers_;
}

void* SpaceAlloc(uint32_t size, bool zeroFill) { return ProcessPool().Alloc(size, zeroFill); }
void SpaceFree(void* data) { ProcessPool().Free(data); }
