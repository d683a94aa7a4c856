// Helpers the loader's files share: the bounded cursor every section is read
// through, and the chunk parsers behind ModelParseChunks and ModelParseGeometry.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/riff.h"
#include "base/time/handle.h"
#include "model/load/mdldata.h"
#include "model/load/mdlload.h"

namespace mdlload {

// Never moves past end; a failed take leaves the cursor where it was.
struct Cursor {
    uint8_t* p;
    uint8_t* end;
    uint64_t Left() const { return uint64_t(end - p); }
    uint8_t* Take(uint64_t n) {
        if (n > Left()) return nullptr;
        uint8_t* r = p;
        p += n;
        return r;
    }
};

const MdlLoadOps& Ops();
// Locks a rebuilt chunk: absent gives 0, a size below 4 or another version 6, else
// what parse (over the chunk's bytes) gives.
template <class Parse>
uint32_t ParseRebuiltChunk(Handle riff, uint32_t chunk, Parse parse);
uint32_t ParseAnimChunk(ModelAnimData* anim, const void* data, uint32_t size);
uint32_t ParseGeomChunk(ModelGeomData* geom, const void* data, uint32_t size);
void EmptyAnim(ModelAnimData* anim);
void EmptyGeom(ModelGeomData* geom);
// A name-list chunk (u32 count, zero-terminated UTF-16 strings); a list cut short
// keeps the names that fit and logs it.
void ReadNames(Handle riff, uint32_t chunk, const char16_t* model, std::vector<std::u16string>* out);
// Seconds as model ticks, truncated; values outside i32 saturate, NaN is 0.
int32_t SecondsToTicks(float seconds);

uint32_t LockRebuiltChunk(Handle riff, uint32_t chunk, const void** data, uint32_t* size);

template <class Parse>
uint32_t ParseRebuiltChunk(Handle riff, uint32_t chunk, Parse parse) {
    const void* data = nullptr;
    uint32_t size = 0;
    uint32_t result = LockRebuiltChunk(riff, chunk, &data, &size);
    if (data) {
        if (!result) result = parse(data, size);
        RiffUnlockChunk(riff, chunk);
    }
    return result;
}

}  // namespace mdlload
