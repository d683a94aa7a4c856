// EvtQueue: the byte queue of an event context. Records {u16 type (bit 15 live
// mark), u16 payload size, payload, padding to 4} sit in chunks of 8192 bytes or
// more, never spanning two. Any thread may append; one reader at a time (the
// context's worker) drains a snapshot without holding the lock while it handles the
// records. A shut-down record (type 6) closes the queue to later appends.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/containers/list.h"

struct EvtChunk {
    TLink<EvtChunk> link;
    uint32_t read;
    uint32_t write;
    uint32_t capacity;
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

constexpr uint32_t EvtChunkSize = 8192;
constexpr uint32_t EvtQueueClosed = 1;
constexpr uint32_t EvtQueueLive = 2;

// One record as a reader sees it; the payload stays valid until the reader's next call.
struct EvtRecordView {
    uint32_t type;
    uint32_t size;
    const void* payload;
    bool live;
};

class EvtQueueReader;

class EvtQueue {
public:
    EvtQueue();
    ~EvtQueue();
    EvtQueue(const EvtQueue&) = delete;
    EvtQueue& operator=(const EvtQueue&) = delete;

    // Whether the normal append marks records live.
    void SetLive(bool live);
    bool IsClosed();
    bool Empty();
    // 1 appended, 0 refused (closed). The normal append takes the mark from the queue.
    uint32_t Push(uint32_t type, uint32_t size, const void* data);
    uint32_t Append(uint32_t type, uint32_t size, const void* data, bool live);
    // A head followed by data gathered from several parts, as one record.
    uint32_t AppendGather(uint32_t type, const void* head, uint32_t headSize, uint32_t count,
                          const void* const* parts, const uint32_t* sizes, bool live);

    // Test view: the chunks waiting, and the capacity of the last one.
    uint32_t ChunkCountForTest();
    uint32_t LastChunkCapacityForTest();

private:
    friend class EvtQueueReader;
    EvtChunk* RoomFor(uint32_t needed);
    void Recycle(EvtChunk* chunk);

    uint32_t flags_ = 0;
    std::atomic<bool> live_{false};  // bit 1 of the flags, readable without the lock
    TList<EvtChunk> chunks_{&EvtChunk::link};
    TList<EvtChunk> free_{&EvtChunk::link};
    uint32_t readers_ = 0;
    std::mutex lock_;
};

// A drain: takes everything queued so far; records appended meanwhile wait for the
// next drain. Records not read when the reader ends go back to the queue's front.
class EvtQueueReader {
public:
    explicit EvtQueueReader(EvtQueue* queue);
    ~EvtQueueReader();
    EvtQueueReader(const EvtQueueReader&) = delete;
    EvtQueueReader& operator=(const EvtQueueReader&) = delete;

    bool Next(EvtRecordView* record);
    // Hands back the record the last Next returned; it is read again first.
    void PutBack();

private:
    EvtQueue* queue_;
    TList<EvtChunk> chunks_{&EvtChunk::link};
    uint32_t lastRead_ = 0;
    bool hasLast_ = false;
};
