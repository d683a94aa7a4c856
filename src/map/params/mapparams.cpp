/*
 * Builds a map's parameter record, from a size in whole blocks or from a stored chunk, and
 * switches the models' light mode to match the version kept in the top byte of the flags. A
 * version change goes through MapParamsSetVersion, which applies the mode at once. MapParamsRead
 * does so only for a stored version of 0, so after other reads the mode changes when
 * MapParamsApplyLightMode is called.
 */
#include "map/params/mapparams.h"

#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "map/host/mapengine.h"

void MapParamsInitDefault(MapParams* params, float width, float height) {
    ED_ASSERT(params);
    const int32_t bx = int32_t(std::lround(width / MapBlockSize));
    const int32_t by = int32_t(std::lround(height / MapBlockSize));
    ED_ASSERT_MSG(float(bx) * MapBlockSize == width && float(by) * MapBlockSize == height,
                  "MapParamsInitDefault: size not whole blocks");
    // An odd block count puts the extra block on the maximum side: three blocks run from -3072 to
    // 6144.
    params->rect = {-float(bx / 2) * MapBlockSize, -float(by / 2) * MapBlockSize, float(bx - bx / 2) * MapBlockSize,
                    float(by - by / 2) * MapBlockSize};
    // Cleared first, because MapParamsSetVersion keeps the low 24 bits.
    params->flags = 0;
    MapParamsSetVersion(params, 3);
    params->flags |= MapParamsLightBit;
    std::memset(params->pathId, 0, sizeof params->pathId);
}

uint32_t MapParamsKey(const char16_t* name) {
    ED_ASSERT_MSG(name && name[0], "MapParamsKey: empty name");
    const uint32_t length = StrLen(name);
    return StrHashI(name, length) ^ (StrHashI(name + 1, length - 1) << 1);
}

bool MapParamsRead(MapParams* params, const char16_t* name, uint32_t size, const void* data) {
    ED_ASSERT(params);
    if (size < MapParamsChunkSize || !data) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t signature;
    std::memcpy(&signature, bytes, 4);
    if (signature != MapParamsSignature || bytes[4] != MapParamsFormat) return false;
    // Decoded into a local, so a refused rectangle leaves the caller's record untouched. The
    // rectangle starts at byte 5, hence the memcpy calls.
    MapParams read;
    std::memcpy(&read.rect, bytes + 5, 16);
    std::memcpy(&read.flags, bytes + 21, 4);
    std::memcpy(read.pathId, bytes + 25, 16);
    const MapRect& r = read.rect;
    // Equal edges pass, so an empty rectangle is accepted.
    if (!std::isfinite(r.minX) || !std::isfinite(r.minY) || !std::isfinite(r.maxX) || !std::isfinite(r.maxY) ||
        r.minX > r.maxX || r.minY > r.maxY) {
        LogPrintfA(2, "MapParamsRead: invalid rectangle (%f,%f,%f,%f)", double(r.minX), double(r.minY),
                   double(r.maxX), double(r.maxY));
        return false;
    }
    *params = read;
    if (MapParamsVersion(*params) == 0) MapParamsSetVersion(params, 1);
    if (MapParamsVersion(*params) >= 3) params->flags |= MapParamsLightBit;
    const uint32_t key = MapParamsKey(name);
    // XOR undoes itself, so the name must be the one the identifier was stored with.
    for (uint32_t& word : params->pathId) word ^= key;
    return true;
}

void MapParamsSetVersion(MapParams* params, uint32_t version) {
    ED_ASSERT(params && version < 256);
    params->flags = (params->flags & 0x00FFFFFFu) | version << 24;
    MapParamsApplyLightMode(params);
}

void MapParamsApplyLightMode(const MapParams* params) { MapEngine().setLightMode(MapParamsVersion(*params) >= 3); }
void MapParamsResetLightMode() { MapEngine().setLightMode(false); }
