/*
 * Imports a map's cube texture samples, answers lookups on them, and writes the same chunk layout
 * back out. Import walks a bounds-checked cursor through magic, version, sample list and end tag,
 * turning each sample's bytes into a texture handle that the map owns. A refused chunk tears down
 * the partly filled map through CubeMapDestroy, which closes the handles gathered so far.
 */
#include "map/cubemap/cubemap.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"
#include "base/time/handle.h"
#include "graphics/build/grbuild.h"
#include "graphics/image/grimage.h"
#include "image/dds/imgdds.h"
#include "map/chunk/mschunk.h"

namespace {

// Data size, three position floats and flags: 4 + 12 + 4 bytes.
constexpr uint32_t kHeaderBytes = 20;

bool CubeMapFail(const char* what) {
    LogPrintfA(2, "CubeMapImport: %s", what);
    return false;
}

// The cube texture of a sample's bytes, or null when they are no usable cube file.
HGrTextureCube CubeMapDecode(uint32_t size, const uint8_t* data) {
    ImgImage** faces = nullptr;
    ImgFormat format = ImgFormatNone;
    ImgSize dims{};
    uint32_t levels = 0;
    if (!GrImageLoadCubeMemory(size, data, &faces, &format, &dims, &levels) || !faces) return nullptr;
    // The faces are already allocated here, so a refusal has to free them.
    if (GrTextureCubeSizeProblem(&dims) || !levels || (ImgFmtFlags(format) & ImgFormatFlagPalettized)) {
        MemFree(faces);
        return nullptr;
    }
    return GrTextureCubeCreate(faces, format, &dims, levels, 1);
}

// On failure the samples read so far stay in the map for the caller to release.
bool CubeMapReadAll(MsCursor& c, CubeMap* map) {
    // Has(8) covers both the magic and the version read after it.
    if (!c.Has(8) || MsReadU32(c) != CubeMapMagic) return CubeMapFail("wrong magic");
    if (MsReadU32(c) != CubeMapVersion) return CubeMapFail("wrong version");
    if (!MsChunkReadTag(MapFormStripped, c, 0) || !c.Has(2)) return CubeMapFail("sample list missing");
    const uint32_t count = MsReadU16(c);
    map->samples.Resize(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (!c.Has(kHeaderBytes)) return CubeMapFail("sample header past the end");
        const uint32_t size = MsReadU32(c);
        CubeMapSample s{};
        s.x = MsReadF32(c), s.y = MsReadF32(c), s.z = MsReadF32(c);
        s.flags = MsReadU32(c);
        // Must precede the decode, which is handed size bytes from the cursor, and comes before a
        // texture exists, so this return leaves no handle behind.
        if (!c.Has(size)) return CubeMapFail("sample data past the end");
        s.texture = CubeMapDecode(size, c.Here());
        // An undecodable sample does not refuse the chunk: a white cube takes its place, so the
        // sample keeps its index and position.
        if (!s.texture) {
            LogPrintfA(2, "Failed to load cubeMap sample cube texture data.");
            const ArgbColor white = 0xFFFFFFFFu;
            s.texture = GrBuildSolidCubeTexture(&white, 0);
        }
        map->samples.Add(s);
        // Steps by the stored size, whatever the decoder made of the bytes.
        c.pos += size;
    }
    // The end tag must directly follow the last sample; bytes after it are not looked at.
    if (!MsChunkReadTag(MapFormStripped, c, 255)) return CubeMapFail("end tag missing");
    return true;
}

}  // namespace

CubeMap* CubeMapCreate() { return new CubeMap; }

CubeMap* CubeMapImport(uint32_t size, const void* data, const char16_t*) {
    // Null data becomes an empty cursor, which fails at the magic check.
    MsCursor c = MsCursorOver(data, data ? size : 0);
    auto* map = new CubeMap;
    if (!CubeMapReadAll(c, map)) {
        CubeMapDestroy(map);
        return nullptr;
    }
    return map;
}

void CubeMapDestroy(CubeMap* map) {
    if (!map) return;
    for (CubeMapSample& s : map->samples)
        if (s.texture) HandleClose(s.texture);
    if (map->fallback) HandleClose(map->fallback);
    delete map;
}

// Compares squared distances, which order the same as real ones: for samples at x 0 and 10 and a
// point at x 4, 16 beats 36. A tie keeps the earlier sample, and an empty list gives null. The
// result points into the map's array, so it must not outlive the map.
const CubeMapSample* CubeMapFindNearest(const CubeMap* map, const Vec3& p) {
    ED_ASSERT(map);
    const CubeMapSample* best = nullptr;
    float bestD = 0;
    for (const CubeMapSample& s : map->samples) {
        const float d = (s.x - p.x) * (s.x - p.x) + (s.y - p.y) * (s.y - p.y) + (s.z - p.z) * (s.z - p.z);
        if (!best || d < bestD) best = &s, bestD = d;
    }
    return best;
}

// The caller closes the duplicate; the map keeps its own handle.
HGrTextureCube CubeMapGetSampleTexture(const CubeMap* map, uint32_t selector) {
    if (!map || selector != 1 || map->samples.Empty() || !(map->samples[0].flags & 1u)) return nullptr;
    return HandleDuplicate(map->samples[0].texture);
}

// Returns the map's own handle, not a duplicate. The caller must not close it, since
// CubeMapDestroy does.
HGrTextureCube CubeMapFallback(CubeMap* map) {
    ED_ASSERT(map);
    if (!map->fallback) {
        const ArgbColor grey = 0xFF808080u;
        map->fallback = GrBuildSolidCubeTexture(&grey, 0);
    }
    return map->fallback;
}

// Half-open edges let adjoining rectangles share a border without both claiming it: x = 10 is
// outside 0..10 but inside 10..20.
bool RectContainsPoint(const MapRect& r, const Vec2& p) {
    return r.minX <= p.x && p.x < r.maxX && r.minY <= p.y && p.y < r.maxY;
}

// Field order and widths must match CubeMapReadAll. The count is stored in 16 bits, so pass at
// most 65535 samples.
void CubeMapWrite(const std::vector<CubeMapWSample>& samples, TArray<uint8_t>* out) {
    MsWriteU32(out, CubeMapMagic);
    MsWriteU32(out, CubeMapVersion);
    MsWriteU8(out, 0);
    MsWriteU16(out, static_cast<uint16_t>(samples.size()));
    for (const CubeMapWSample& s : samples) {
        MsWriteU32(out, static_cast<uint32_t>(s.data.size()));
        MsWriteF32(out, s.at.x), MsWriteF32(out, s.at.y), MsWriteF32(out, s.at.z);
        MsWriteU32(out, s.flags);
        uint8_t* at = out->AddSpace(static_cast<uint32_t>(s.data.size()));
        if (!s.data.empty()) std::memcpy(at, s.data.data(), s.data.size());
    }
    MsWriteU8(out, 255);
}

// Writes each face as a complete one-level file and joins them, dropping the header from faces 1
// to 5.
std::vector<uint8_t> CubeMapSolidFile(uint32_t size, const uint32_t argb[6]) {
    const ImgSize dims{size, size};
    std::vector<uint8_t> file;
    for (uint32_t f = 0; f < 6; ++f) {
        ImgImage* image = GrImageAlloc(ImgFormatArgb8888, &dims, 1, nullptr);
        auto* px = static_cast<uint32_t*>(image[0]);
        for (uint32_t i = 0; i < size * size; ++i) px[i] = argb[f];
        TArray<uint8_t> one;
        ImgDdsWrite(image, nullptr, ImgFormatArgb8888, &dims, 1, &one);
        GrImageFree(image);
        // The first face keeps the header, which then names all six faces.
        const uint32_t skip = f ? ImgDdsHeaderBytes : 0;
        file.insert(file.end(), one.Data() + skip, one.Data() + one.Count());
        // Offset 112 holds the little-endian caps2 field of a DDS file. 0xFE in its second byte
        // gives 0xFE00: the cube map bit 0x200 plus the six face bits 0x400 to 0x8000.
        if (!f) file[112 + 1] = 0xFE;
    }
    return file;
}
