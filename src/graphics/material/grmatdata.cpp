/*
 * Parses chunked material bytes into checked tables in engine numbering. SetBytes copies the
 * bytes, walks the chunks once to find how far they are whole, and then uses FindChunk within that
 * range to read the header and stage entries. The converters map file numbers to engine numbers
 * and replace those out of range. GrMaterialDataIntern shares objects by content through a table
 * that holds no references; the destructor takes an object out again.
 */
#include "graphics/material/grmatdata.h"

#include <cstring>

#include "base/diag/log.h"
#include "graphics/material/grmatfile.h"

namespace {

// Lets the table be searched with the caller's bytes before any copy is made.
struct BytesKey {
    const void* data;
    uint32_t size;
};

struct BytesEqual {
    bool operator()(const GrMaterialData& node, const BytesKey& key) const {
        // Data of a file never matches, even with equal bytes. Sizes are compared first so memcmp
        // stays within both blocks, and empty data skips it because its pointers may be null.
        return node.file == nullptr && node.bytes.size() == key.size &&
               (key.size == 0 || std::memcmp(node.bytes.data(), key.data, key.size) == 0);
    }
};

THash<GrMaterialData, BytesEqual>* table = nullptr;

uint32_t ReadMat32(const uint8_t* p) {
    uint32_t v;
    // Copied rather than read through a cast, because payload sizes need not be multiples of 4: a
    // payload of 5 at offset 8 puts the next chunk at 21.
    std::memcpy(&v, p, 4);
    return v;
}

constexpr uint32_t kSortOrders[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
constexpr uint32_t kOps[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};

}  // namespace

// Code 4 gives 7; codes from 12 up fall back to 2.
uint32_t GrMatSortOrderFromCode(uint32_t code) { return code < 12 ? kSortOrders[code] : 2; }

// File op 15 gives 6 and file op 6 gives 7; ops past 15 count as 0.
uint32_t GrMatOpFromFile(uint32_t fileOp) { return fileOp < 16 ? kOps[fileOp] : 0; }

int32_t GrMatTexArrayFromFile(int32_t v) { return v >= -3 ? v : -2; }

uint32_t GrMatStageFlagsFromFile(uint32_t f) {
    uint32_t out = f & 0x3;
    // This file bit becomes the third selector bit, which is why the file's bits from 0x4 on move
    // up by one.
    if (f & 0x200000) out |= 0x4;
    out |= (f & 0x7FFC) << 1;  // 0x4 .. 0x4000 one bit up
    if (f & 0x10000) out |= 0x20000;
    if (f & 0x20000) out |= 0x40000;
    if (f & 0x100000) out |= 0x200000;
    const uint32_t selector = out & 0x7;
    // Nonzero when more than one selector bit is set; such a stage loses its selector.
    if (selector & (selector - 1)) out &= ~0x7u;
    if ((out & 0x28) == 0x28) out &= ~0x28u;
    if ((out & 0x50) == 0x50) out &= ~0x50u;
    // These two come last because the steps above can leave half a pair. File flags 0x15 become
    // 0x29, lose the clashing 0x28, and the selector left without a modifier goes too, giving 0.
    if (!(out & 0x7)) out &= ~0x78u;
    if (!(out & 0x78)) out &= ~0x7u;
    return out;
}

uint32_t GrMatDescFlagsFromFile(uint32_t f) {
    uint32_t d = 0;
    if (f & 0x1) d |= 0x4000;
    if (f & 0x6) d |= 0x80000;
    if (f & 0x8) d |= 0x300000;
    if (f & 0x10) d |= 0x40000000;
    if (f & 0x20) d |= 0x20000;
    if (f & 0x40) d |= 0x100000;
    if (f & 0x80) d |= 0x4000000;
    if (f & 0x100) d |= 0x400000;
    return d;
}

GrMaterialData::~GrMaterialData() {
    // Only interned objects are in the table, which may not even exist for others.
    if (interned_) table->Remove(this);
    if (file != nullptr) GrMaterialFileDestroy(file);
}

void GrMaterialData::SetBytes(const void* data, uint32_t size, const char* operation) {
    bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // Clears what an earlier call read. The header keeps its old content, so hasHeader must be
    // tested before using it.
    hasHeader = hasStages = false;
    ops.clear();
    stageFlags.clear();
    texArrays.clear();
    texTransforms.clear();
    textures.clear();
    // The walk: whole chunks from offset 8; a last id word alone ends it quietly,
    // a chunk whose payload runs past the end ends it with a complaint.
    uint64_t pos = 8;
    const uint64_t end = size;
    while (pos + GrMatChunkHeaderBytes <= end) {
        const uint32_t payload = ReadMat32(bytes.data() + pos + 4);
        // The subtraction can't wrap, as the loop condition leaves room for the chunk header. With
        // 40 bytes, a chunk at 8 may carry up to 24.
        if (payload > end - pos - GrMatChunkHeaderBytes) {
            LogPrintfA(2, "%s: material chunk 0x%08x at offset %u runs past the end of the data (%u bytes)",
                       operation, ReadMat32(bytes.data() + pos), static_cast<uint32_t>(pos), size);
            break;
        }
        pos += GrMatChunkHeaderBytes + payload;
    }
    chunkEnd_ = static_cast<uint32_t>(pos);

    uint32_t payload = 0;
    if (const uint8_t* c = FindChunk(GrMatChunkHeader, &payload)) {
        if (payload < sizeof(GrMatHeader)) {
            LogPrintfA(2, "%s: material header chunk holds %u bytes, not %u", operation, payload,
                       static_cast<uint32_t>(sizeof(GrMatHeader)));
        } else {
            std::memcpy(&header, c + GrMatChunkHeaderBytes, sizeof header);
            hasHeader = true;
        }
    }
    const uint8_t* c = FindChunk(GrMatChunkStages, &payload);
    if (c == nullptr) return;
    if (payload < GrMatStagesFixedBytes) {
        LogPrintfA(2, "%s: material stage chunk holds %u bytes, fewer than its table offsets", operation, payload);
        return;
    }
    // Offsets from here on count from the chunk's id, so the 8 header bytes are included.
    const uint64_t chunkEnd = GrMatChunkHeaderBytes + uint64_t{payload};
    const uint32_t n = ReadMat32(c + 8);
    const uint8_t* tables[5];
    for (uint32_t t = 0; t < 5; ++t) {
        const uint64_t field = 12 + 4 * t;
        const uint64_t start = field + ReadMat32(c + field);
        // The sum is done in 64 bits so a huge entry count can't wrap past the check. Two entries
        // with offset 20 in the field at 12 start at 32 and need the chunk to reach 40.
        if (start + 4 * uint64_t{n} > chunkEnd) {
            LogPrintfA(2, "%s: material stage table %u (%u entries) lies outside its chunk", operation, t, n);
            return;
        }
        tables[t] = c + start;
    }
    // Set only once all five tables fit; one bad table leaves every stage vector empty.
    hasStages = true;
    for (uint32_t i = 0; i < n; ++i) {
        ops.push_back(GrMatOpFromFile(ReadMat32(tables[0] + 4 * i)));
        texArrays.push_back(GrMatTexArrayFromFile(static_cast<int32_t>(ReadMat32(tables[1] + 4 * i))));
        texTransforms.push_back(static_cast<int32_t>(ReadMat32(tables[2] + 4 * i)));
        stageFlags.push_back(GrMatStageFlagsFromFile(ReadMat32(tables[3] + 4 * i)));
        textures.push_back(static_cast<int32_t>(ReadMat32(tables[4] + 4 * i)));
    }
}

const uint8_t* GrMaterialData::FindChunk(uint32_t id, uint32_t* payloadSize) const {
    // Needs no check of payload sizes, since the walk in SetBytes stopped before the first chunk
    // that didn't fit. The pointer returned goes into bytes and holds until they are set again.
    for (uint32_t pos = 8; pos + GrMatChunkHeaderBytes <= chunkEnd_;) {
        const uint32_t payload = ReadMat32(bytes.data() + pos + 4);
        if (ReadMat32(bytes.data() + pos) == id) {
            if (payloadSize != nullptr) *payloadSize = payload;
            return bytes.data() + pos;
        }
        pos += GrMatChunkHeaderBytes + payload;
    }
    return nullptr;
}

GrMaterialData* GrMaterialDataIntern(const void* data, uint32_t size) {
    if (table == nullptr) {
        table = new THash<GrMaterialData, BytesEqual>();
        table->HashSetup(&GrMaterialData::hashLink, 8);
    }
    const uint32_t hash = HashInit(data, size);
    if (GrMaterialData* found = table->Find(BytesKey{data, size}, hash)) return found;
    auto* fresh = new GrMaterialData();
    fresh->SetBytes(data, size, "GrMaterialCreateFromData");
    fresh->interned_ = true;
    // Added after the bytes are set, because lookups compare against the object's own copy.
    table->Add(fresh, hash);
    return fresh;
}
