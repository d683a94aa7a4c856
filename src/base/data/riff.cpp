/*
 * Keeps a chunk file in memory as a table of chunks found by id, and turns bytes into that table
 * and back. Opening points each chunk at its bytes inside one buffer; a commit points the chunk at
 * an array of its own, so the buffer itself is not modified. Locking counts readers, and beginning
 * a write asserts that the chunk has none. A running total of the serialised size is adjusted at
 * each commit, and writing relies on it to reserve the exact space. The packed string list readers
 * at the end are independent of all this.
 */
#include "base/data/riff.h"

#include <bit>
#include <cstring>
#include <new>

#include "base/core/edassert.h"
#include "base/containers/hash.h"
#include "base/diag/log.h"
#include "base/core/mem.h"

namespace {

constexpr uint8_t kMagic[4] = {'f', 'f', 'v', 'c'};
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kChunkOpen = 1;
// Big files may hold many chunks; the default bucket limit would make their lookups walk long chains.
constexpr uint32_t kMaxBuckets = 1u << 16;

// Readers and RiffWrite see data and size; pending stays out of their sight until RiffEndChunk. A
// chunk of size 0 cannot be locked and is not written, yet it keeps its place in the table.
struct RiffChunk {
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t readers = 0;
    const uint8_t* data = nullptr;  // committed bytes: in the file's buffer or in `committed`
    uint32_t size = 0;
    TArray<uint8_t> committed{256};
    TArray<uint8_t> pending{256};  // filled between begin and end
    THashLink<RiffChunk> link;
};

struct ChunkIdEqual {
    bool operator()(const RiffChunk& chunk, uint32_t id) const { return chunk.id == id; }
};

class ChunkFile : public RefObject {
public:
    ChunkFile(uint8_t type, uint32_t mode) : type(type), mode(mode) {
        chunks.HashSetup(&RiffChunk::link, 8);
        chunks.SetMaxTableSize(kMaxBuckets);
    }

    RiffChunk* Find(uint32_t id) const { return chunks.Find(id, HashUInt32(&id)); }
    RiffChunk* FindOrAdd(uint32_t id) {
        if (RiffChunk* chunk = Find(id)) return chunk;
        // Built in MEM_ALLOC memory, so it must be destroyed by an explicit destructor call and
        // MemFree, as ~ChunkFile does, and not by delete.
        auto* chunk = new (MEM_ALLOC(sizeof(RiffChunk), 0)) RiffChunk;
        chunk->id = id;
        chunks.Add(chunk, HashUInt32(&id));
        return chunk;
    }
    // Either bit makes the file writable; RiffModeWriteNewOnly does not need RiffModeWrite beside
    // it.
    bool Writable() const { return (mode & (RiffModeWrite | RiffModeWriteNewOnly)) != 0; }

    uint8_t type;
    uint32_t mode;
    // The header plus ChunkBytes of each chunk. It must follow every change of a chunk's size,
    // because RiffWrite reserves exactly this much.
    uint32_t total = RiffHeaderSize;
    uint8_t* buffer = nullptr;
    THash<RiffChunk, ChunkIdEqual> chunks;

protected:
    ~ChunkFile() override {
        // The loop counts on a chunk's destruction to take it off the list, so that First moves on
        // to the next one.
        while (RiffChunk* chunk = chunks.First()) {
            chunk->~RiffChunk();
            MemFree(chunk);
        }
        if (!(mode & RiffModeBorrow)) MemFree(buffer);
    }
};

ChunkFile* FileOf(HRiff file) {
    // Any key opens an "HRiff" record, so the object's type is checked as well.
    auto* object = dynamic_cast<ChunkFile*>(HandleGet(file, HandleKeyAny));
    ED_ASSERT_MSG(object, "not an HRiff");
    return object;
}

// Chunks are unpadded after a 5-byte header, so the first id sits at offset 5; copying the bytes
// avoids a misaligned read.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void StoreU32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// An empty chunk is not written, so it costs no header either: size 0 gives 0, size 4 gives 12.
uint32_t ChunkBytes(uint32_t size) { return size ? size + kChunkHeader : 0; }

}  // namespace

static_assert(sizeof(uint32_t) == 4 && std::endian::native == std::endian::little,
              "chunk headers are stored little-endian");

uint8_t RiffGetType(uint32_t size, const void* data) {
    ED_ASSERT(data);
    // The size is tested first because the magic and the type byte take up all 5 header bytes.
    if (size < RiffHeaderSize) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (memcmp(bytes, kMagic, sizeof kMagic) != 0 || bytes[4] > RiffMaxType) return 0;
    return bytes[4];
}

HRiff RiffOpen(uint32_t mode, uint32_t size, const void* data) {
    ED_ASSERT(size && data);
    if (!size || !data) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // RiffGetType gives 0 both for a bad header and for a type byte of 0, so the second test lets
    // a well-formed file of type 0 through.
    ED_ASSERT_MSG(RiffGetType(size, data) || (size >= RiffHeaderSize && bytes[4] == 0 &&
                                              memcmp(bytes, kMagic, sizeof kMagic) == 0),
                  "bad chunk file header");
    auto* file = new ChunkFile(bytes[4], mode);
    if (mode & RiffModeBorrow) {
        // The cast only fits the field's type: commits go to the chunk's own array, so nothing is
        // written through this pointer. The caller's bytes must outlive the file, as chunks point
        // into them.
        file->buffer = const_cast<uint8_t*>(bytes);
    } else {
        file->buffer = static_cast<uint8_t*>(MEM_DUP(bytes, size, 0));
    }
    const uint8_t* p = file->buffer + RiffHeaderSize;
    uint32_t remaining = size - RiffHeaderSize;
    while (remaining >= kChunkHeader) {
        const uint32_t id = LoadU32(p);
        const uint32_t chunkSize = LoadU32(p + 4);
        // The loop condition keeps this subtraction from wrapping, whereas chunkSize +
        // kChunkHeader could wrap for a huge size. In a 17-byte file 12 bytes remain after the
        // header, so the first chunk may hold at most 4.
        if (chunkSize > remaining - kChunkHeader) break;
        if (chunkSize == 0) {
            LogPrintfA(1, "Riff: Discarding zero byte chunk %u", id);
        } else {
            RiffChunk* chunk = file->FindOrAdd(id);
            chunk->data = p + kChunkHeader;
            chunk->size = chunkSize;
        }
        p += kChunkHeader + chunkSize;
        remaining -= kChunkHeader + chunkSize;
    }
    // Every id counts once, with its last bytes; the sum is bounded by size.
    for (const RiffChunk& chunk : file->chunks) file->total += ChunkBytes(chunk.size);
    return HandleCreate(file, "HRiff", HandleKeyAny, nullptr, nullptr);
}

HRiff RiffCreate(uint8_t type) {
    ED_ASSERT(type >= 1 && type <= RiffMaxType);
    if (type < 1 || type > RiffMaxType) return nullptr;
    return HandleCreate(new ChunkFile(type, RiffModeWrite), "HRiff", HandleKeyAny, nullptr, nullptr);
}

const void* RiffLockChunk(HRiff file, uint32_t id, uint32_t* size) {
    ChunkFile* f = FileOf(file);
    ED_ASSERT(size);
    RiffChunk* chunk = f->Find(id);
    if (chunk) ED_ASSERT_MSG(!(chunk->flags & kChunkOpen), "chunk is open for writing");
    // No reader is counted on this path, so a caller that got null must not unlock:
    // RiffUnlockChunk would assert.
    if (!chunk || !chunk->size) {
        *size = 0;
        return nullptr;
    }
    ++chunk->readers;
    *size = chunk->size;
    return chunk->data;
}

void RiffUnlockChunk(HRiff file, uint32_t id) {
    RiffChunk* chunk = FileOf(file)->Find(id);
    ED_ASSERT_MSG(chunk, "unlock of an absent chunk");
    ED_ASSERT_MSG(chunk->readers > 0, "unlock of an unlocked chunk");
    ED_ASSERT_MSG(!(chunk->flags & kChunkOpen), "chunk is open for writing");
    --chunk->readers;
}

TArray<uint8_t>* RiffBeginChunk(HRiff file, uint32_t id) {
    ChunkFile* f = FileOf(file);
    ED_ASSERT_MSG(f->Writable(), "chunk file is read-only");
    RiffChunk* chunk = f->Find(id);
    if (chunk) {
        // Being in the table is enough to be refused, so in this mode an id can be begun once,
        // even if its first commit was empty.
        ED_ASSERT_MSG(!(f->mode & RiffModeWriteNewOnly), "chunk may not be replaced");
        ED_ASSERT_MSG(!(chunk->flags & kChunkOpen), "chunk is already open for writing");
        ED_ASSERT_MSG(chunk->readers == 0, "chunk is locked by a reader");
    } else {
        chunk = f->FindOrAdd(id);
    }
    chunk->flags |= kChunkOpen;
    chunk->pending.Truncate(0);
    return &chunk->pending;
}

void RiffEndChunk(HRiff file, uint32_t id) {
    ChunkFile* f = FileOf(file);
    ED_ASSERT_MSG(f->Writable(), "chunk file is read-only");
    RiffChunk* chunk = f->Find(id);
    ED_ASSERT_MSG(chunk && (chunk->flags & kChunkOpen), "chunk is not open for writing");
    // The old bytes leave the total only now: until the commit they are still written.
    f->total -= ChunkBytes(chunk->size);
    // The swap avoids copying the new bytes and hands the old array back as the next pending one.
    chunk->committed.Swap(chunk->pending);
    chunk->pending.Truncate(0);
    // A chunk read by RiffOpen stops pointing into the file's buffer here.
    chunk->data = chunk->committed.Data();
    chunk->size = chunk->committed.Count();
    chunk->flags &= ~kChunkOpen;
    // Replacing 10 bytes with 4 takes 18 off the total and adds 12; an empty commit adds nothing.
    f->total += ChunkBytes(chunk->size);
}

void RiffWrite(HRiff file, TArray<uint8_t>* out) {
    ChunkFile* f = FileOf(file);
    ED_ASSERT(out);
    // Chunks of 4 and 10 bytes need 5 + 12 + 18 = 35 bytes, reserved in one step.
    uint8_t* p = out->AddSpace(f->total);
    memcpy(p, kMagic, sizeof kMagic);
    p[4] = f->type;
    uint8_t* const end = p + f->total;
    p += RiffHeaderSize;
    for (const RiffChunk& chunk : f->chunks) {
        if (!chunk.size) continue;
        // The header test comes first so that the subtraction after it cannot wrap.
        ED_ASSERT(uint32_t(end - p) >= kChunkHeader && chunk.size <= uint32_t(end - p) - kChunkHeader);
        StoreU32(p, chunk.id);
        StoreU32(p + 4, chunk.size);
        memcpy(p + kChunkHeader, chunk.data, chunk.size);
        p += kChunkHeader + chunk.size;
    }
    // Fails if a chunk's size changed without total following it.
    ED_ASSERT(p == end);
}

uint32_t RiffGetSize(HRiff file) { return FileOf(file)->total; }

uint8_t RiffGetFileType(HRiff file) { return FileOf(file)->type; }

namespace {
// For "ab", "" and "c" packed in a row, successive calls give "ab", an empty string, "c" and then
// null. Callers must stop at null and not at an empty string. When null is returned the cursor has
// not moved, even if unterminated characters remain.
template <class C>
const C* ListNext(const C** cursor, const C* end) {
    ED_ASSERT(cursor && *cursor && end);
    const C* s = *cursor;
    for (const C* p = s; p < end; ++p) {
        if (*p == 0) {
            *cursor = p + 1;
            return s;
        }
    }
    return nullptr;
}
}  // namespace

const char16_t* StrListNext(const char16_t** cursor, const char16_t* end) { return ListNext(cursor, end); }
const char* StrListNextA(const char** cursor, const char* end) { return ListNext(cursor, end); }
