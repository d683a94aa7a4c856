/*
 * Stores records of varying size in a chain of chunks and hands them over by moving whole chunks,
 * not by copying. Appenders write to the last chunk under the lock. A reader takes all waiting
 * chunks at its start and then parses them without the lock, because appenders can no longer reach
 * them. Used-up chunks go to a free list for reuse, and unread ones return to the front when the
 * reader ends, so the record order survives an interrupted drain.
 */
#include "platform/event/evtqueue.h"

#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "platform/event/evttypes.h"

namespace {

constexpr uint32_t kRecordHead = 4;
constexpr uint16_t kLiveBit = 0x8000;

// Rounds up to a multiple of step: 13 by 4 gives 16.
uint32_t RoundUp(uint32_t value, uint32_t step) { return (value + step - 1) / step * step; }

// The capacity excludes the chunk's own header. A need of 9000 bytes gives 9216, anything up to
// 8192 gives 8192.
EvtChunk* NewChunk(uint32_t needed) {
    const uint32_t capacity = needed > EvtChunkSize ? RoundUp(needed, 1024) : EvtChunkSize;
    void* block = MEM_ALLOC(sizeof(EvtChunk) + capacity, 0);
    auto* chunk = new (block) EvtChunk{};
    chunk->capacity = capacity;
    return chunk;
}

// The chunk was built by placement new in a raw block, so its destructor is called by hand before
// the block is freed.
void FreeChunk(EvtChunk* chunk) {
    chunk->~EvtChunk();
    MemFree(chunk);
}

void FreeAll(TList<EvtChunk>* list) {
    while (EvtChunk* chunk = list->First()) FreeChunk(chunk);
}

}  // namespace

EvtQueue::EvtQueue() = default;

EvtQueue::~EvtQueue() {
    ED_ASSERT_MSG(readers_ == 0, "Event queue destroyed while drained");
    FreeAll(&chunks_);
    FreeAll(&free_);
}

// The mark is stored twice so that Push can read it without the lock; a push racing with this call
// may carry either value.
void EvtQueue::SetLive(bool live) {
    std::lock_guard lock(lock_);
    flags_ = live ? (flags_ | EvtQueueLive) : (flags_ & ~EvtQueueLive);
    live_.store(live, std::memory_order_relaxed);
}

bool EvtQueue::IsClosed() {
    std::lock_guard lock(lock_);
    return flags_ & EvtQueueClosed;
}

// Chunks held by a reader are not seen, so the queue can look empty while a drain still has
// records.
bool EvtQueue::Empty() {
    std::lock_guard lock(lock_);
    for (EvtChunk& chunk : chunks_)
        if (chunk.read < chunk.write) return false;
    return true;
}

uint32_t EvtQueue::Push(uint32_t type, uint32_t size, const void* data) {
    return Append(type, size, data, live_.load(std::memory_order_relaxed));
}

uint32_t EvtQueue::Append(uint32_t type, uint32_t size, const void* data, bool live) {
    return AppendGather(type, data, size, 0, nullptr, nullptr, live);
}

// The caller holds the lock. Only the last chunk is tried, since filling a gap in an earlier one
// would break the record order.
EvtChunk* EvtQueue::RoomFor(uint32_t needed) {
    EvtChunk* last = chunks_.Last();
    if (last && last->capacity - last->write >= needed) return last;
    EvtChunk* chunk = nullptr;
    for (EvtChunk& spare : free_) {
        if (spare.capacity >= needed) {
            chunk = &spare;
            break;
        }
    }
    if (chunk) {
        free_.Unlink(chunk);
        chunk->read = chunk->write = 0;
    } else {
        chunk = NewChunk(needed);
    }
    chunks_.LinkTail(chunk);
    return chunk;
}

uint32_t EvtQueue::AppendGather(uint32_t type, const void* head, uint32_t headSize, uint32_t count,
                                const void* const* parts, const uint32_t* sizes, bool live) {
    ED_ASSERT_MSG(!(type & kLiveBit), "Event type with the live bit");
    ED_ASSERT_MSG(headSize == 0 || head, "Event data missing");
    // A 64-bit sum cannot wrap past the limit check below.
    uint64_t total = headSize;
    for (uint32_t i = 0; i < count; ++i) {
        ED_ASSERT_MSG(sizes[i] == 0 || parts[i], "Event data missing");
        total += sizes[i];
    }
    ED_ASSERT_MSG(total <= EvtMaxPayload, "Event payload too large");
    const uint32_t needed = kRecordHead + static_cast<uint32_t>(total);

    std::lock_guard lock(lock_);
    // Tested before the shut-down record sets the flag, so that record itself is still stored as
    // the last one.
    if (flags_ & EvtQueueClosed) return 0;
    if (type == EvtTypeShutdown) flags_ |= EvtQueueClosed;
    // Sizing the chunk for the whole record up front keeps it in one chunk.
    EvtChunk* chunk = RoomFor(needed);
    uint8_t* out = chunk->Bytes() + chunk->write;
    const uint16_t word[2] = {static_cast<uint16_t>(type | (live ? kLiveBit : 0)),
                              static_cast<uint16_t>(total)};
    MemCopy(out, word, kRecordHead);
    out += kRecordHead;
    if (headSize) {
        MemCopy(out, head, headSize);
        out += headSize;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!sizes[i]) continue;
        MemCopy(out, parts[i], sizes[i]);
        out += sizes[i];
    }
    // Keeps each record head on a multiple of 4: a 5-byte payload uses 9 bytes and advances by 12.
    chunk->write = RoundUp(chunk->write + needed, 4);
    return 1;
}

// The reader has already unlinked the chunk and owns it alone, so only the list needs the lock.
void EvtQueue::Recycle(EvtChunk* chunk) {
    chunk->read = chunk->write = 0;
    std::lock_guard lock(lock_);
    free_.LinkTail(chunk);
}

uint32_t EvtQueue::ChunkCountForTest() {
    std::lock_guard lock(lock_);
    uint32_t n = 0;
    for (EvtChunk& chunk : chunks_) {
        (void)chunk;
        ++n;
    }
    return n;
}

uint32_t EvtQueue::LastChunkCapacityForTest() {
    std::lock_guard lock(lock_);
    EvtChunk* last = chunks_.Last();
    return last ? last->capacity : 0;
}

EvtQueueReader::EvtQueueReader(EvtQueue* queue) : queue_(queue) {
    ED_ASSERT(queue);
    std::lock_guard lock(queue->lock_);
    ED_ASSERT_MSG(queue->readers_ == 0, "Event queue drained twice at once");
    ++queue->readers_;
    // The queue gives its spare memory back whenever it has records to hand over.
    if (!queue->chunks_.Empty()) FreeAll(&queue->free_);
    while (EvtChunk* chunk = queue->chunks_.First()) chunks_.LinkTail(chunk);
}

EvtQueueReader::~EvtQueueReader() {
    // What was not read goes back ahead of anything appended meanwhile.
    std::lock_guard lock(queue_->lock_);
    // Fixed before the loop: linking each chunk ahead of this same one keeps their order, so A and
    // B before C give A, B, C.
    EvtChunk* front = queue_->chunks_.First();
    while (EvtChunk* chunk = chunks_.First()) {
        if (chunk->read >= chunk->write) {
            chunk->read = chunk->write = 0;
            queue_->free_.LinkTail(chunk);
        } else if (front) {
            queue_->chunks_.Link(chunk, ListLinkBefore, front);
        } else {
            queue_->chunks_.LinkTail(chunk);
        }
    }
    --queue_->readers_;
}

bool EvtQueueReader::Next(EvtRecordView* record) {
    hasLast_ = false;
    while (EvtChunk* chunk = chunks_.First()) {
        if (chunk->read >= chunk->write) {
            // A finished chunk is recycled only on the call after its last record, which keeps
            // that record's payload valid until then.
            chunks_.Unlink(chunk);
            queue_->Recycle(chunk);
            continue;
        }
        const uint8_t* at = chunk->Bytes() + chunk->read;
        uint16_t word[2];
        MemCopy(word, at, kRecordHead);
        record->type = word[0] & ~kLiveBit;
        record->live = word[0] & kLiveBit;
        record->size = word[1];
        record->payload = at + kRecordHead;
        lastRead_ = chunk->read;
        hasLast_ = true;
        chunk->read = RoundUp(chunk->read + kRecordHead + word[1], 4);
        return true;
    }
    return false;
}

void EvtQueueReader::PutBack() {
    ED_ASSERT_MSG(hasLast_, "No record to hand back");
    // The chunk is still first, as Next does not remove it when returning a record.
    chunks_.First()->read = lastRead_;
    hasLast_ = false;
}
