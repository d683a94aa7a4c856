// Recording the events a context dispatches, and writing the recording at its end.
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "platform/event/evt_internal.h"
#include "platform/event/evtfile.h"

namespace {

constexpr uint32_t kChunkSize = 8192;
// Types stay below 37, so the low seven bits of the type byte hold the type and this top bit is
// free for the live flag.
constexpr uint8_t kLiveMark = 0x80;

// The loop relies on the destructor unlinking the chunk, so that First() moves on to the next one.
// Chunks are placed into raw memory by Append, which is why destructor and MemFree are separate
// calls.
void FreeChunks(TList<EvtRecordChunk>* chunks) {
    while (EvtRecordChunk* chunk = chunks->First()) {
        chunk->~EvtRecordChunk();
        MemFree(chunk);
    }
}

}  // namespace

EvtRecorder::~EvtRecorder() { FreeChunks(&chunks); }

void EvtRecorder::Clear() {
    FreeChunks(&chunks);
    total = 0;
}

bool EvtRecorder::Append(uint32_t type, uint32_t size, const void* payload, bool live) {
    ED_ASSERT_MSG(type < EvtTypeCount, "Event type out of range");
    const uint32_t fixed = EvtFixedPayloadSize(type);
    const bool variable = fixed == EvtSizeVariable;
    ED_ASSERT_MSG(variable || size == fixed, "Event payload size differs from its type");
    ED_ASSERT(size <= EvtMaxPayload);
    // One type byte, then a two-byte size only when the type does not fix it: 12 payload bytes
    // take 13 with a fixed type and 15 with a variable one.
    const uint32_t bytes = 1 + (variable ? 2 : 0) + size;
    // Added in 64 bits so the sum cannot wrap. A refused event leaves the recording unchanged.
    if (static_cast<uint64_t>(total) + bytes > limit) return false;

    EvtRecordChunk* chunk = chunks.Last();
    if (!chunk || chunk->capacity - chunk->used < bytes) {
        // An event is never split over two chunks, so a large one gets a chunk of its own, rounded
        // up to whole KiB: the largest, 65538 bytes, gets 66560.
        const uint32_t capacity = bytes > kChunkSize ? (bytes + 1023) / 1024 * 1024 : kChunkSize;
        chunk = new (MEM_ALLOC(sizeof(EvtRecordChunk) + capacity, 0)) EvtRecordChunk{};
        chunk->capacity = capacity;
        chunks.LinkTail(chunk);
    }
    uint8_t* out = chunk->Bytes() + chunk->used;
    *out++ = static_cast<uint8_t>(type | (live ? kLiveMark : 0));
    if (variable) {
        *out++ = static_cast<uint8_t>(size);
        *out++ = static_cast<uint8_t>(size >> 8);
    }
    if (size) MemCopy(out, payload, size);
    chunk->used += bytes;
    total += bytes;
    return true;
}

void EvtRecordStart(EvtContext* context, const char16_t* name) {
    StrCopy(context->recordName, name, EvtPathChars);
    context->recorder.limit = EvtRecordLimit;
}

void EvtRecordWrite(EvtContext* context) {
    const uint32_t header[2] = {EvtRecordMagic, EvtBuildId};
    TArray<const void*> parts;
    TArray<uint32_t> sizes;
    parts.Add(header);
    sizes.Add(sizeof header);
    for (EvtRecordChunk& chunk : context->recorder.chunks) {
        parts.Add(chunk.Bytes());
        sizes.Add(chunk.used);
    }
    // A failed write is not reported further: the recording is a diagnostic aid.
    EvtFileStore(context->recordName, parts.Count(), parts.Data(), sizes.Data());
}
