// Reads the Bloated terrain chunk into a new terrain, step by step; a failing
// step destroys what was made and the import returns null.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnprogress.h"

namespace {
// The terrain stays null until StepHeader makes it; the data steps after that use it without a
// check, so none of them may run earlier.
struct ImportState {
    MapRect rect;
    uint32_t flags;
    Terrain* terrain;
};

bool Fail(const char* step, const char* what) {
    LogPrintfA(2, "TrnImport: %s: %s", step, what);
    return false;
}

bool StepMagic(MsCursor& c, ImportState&) {
    if (!c.Has(8)) return Fail("header", "data too short");
    const uint32_t magic = MsReadU32(c), version = MsReadU32(c);
    if (magic != TrnMagic || version != TrnVersion) return Fail("header", "wrong magic or version");
    return true;
}

bool StepHeader(MsCursor& c, ImportState& s) {
    if (!MsChunkReadTag(MapFormBloated, c, 0) || !c.Has(26)) return Fail("header", "missing or short");
    const uint32_t width = MsReadU32(c), height = MsReadU32(c);
    const float range = MsReadF32(c), sun = MsReadF32(c);
    const uint16_t shadow = MsReadU16(c);
    const float ambient = MsReadF32(c), sunTerm = MsReadF32(c);
    // Both sides must be whole chunks of 32 cells, and the product is taken in 64 bits so that it
    // cannot wrap below the limit.
    if (width == 0 || height == 0 || width % 32 || height % 32 || uint64_t{width} * height > TrnMaxCells)
        return Fail("header", "bad size");
    // The tests are negated so that a NaN, which fails every ordered comparison, is refused as
    // well; the sun angle runs from 0 to a quarter turn.
    if (!(range >= 0) || !(sun >= 0 && sun <= 1.5707964f)) return Fail("header", "bad view range or sun angle");
    // Later steps and the bloat rely on the map rectangle measuring the terrain.
    if (s.rect.maxX - s.rect.minX != static_cast<float>(width) * TrnCellSize ||
        s.rect.maxY - s.rect.minY != static_cast<float>(height) * TrnCellSize)
        return Fail("header", "size does not match the map rectangle");
    // The layers are sized by the header: the data must hold them before they are made.
    const uint64_t cells = uint64_t{width} * height;
    // Per cell there are 4 bytes of height, 1 of texture index and 1 of intensity, plus 2 bits of
    // cell bits: 32 x 32 cells need at least 6144 + 256 = 6400 bytes. Tags and tables come on top,
    // so this is only a lower bound.
    if (c.Left() < cells * 6 + cells / 4) return Fail("header", "data too short for its cells");
    Terrain* t = s.terrain = TrnAllocate(s.rect, s.flags, width, height);
    TrnSetViewRange(t, range);
    TrnTexSetAmbient(&t->tex, ambient >= 0.01f ? ambient : 0.01f);
    TrnTexSetSunAngle(&t->tex, sun);
    TrnTexSetShadowColor(&t->tex, shadow);
    TrnTexSetSunTerm(&t->tex, sunTerm >= 0.01f ? sunTerm : 0.01f);
    return true;
}

// Loads one layer that is stored chunk by chunk. The size leaves out the border samples, which
// TrnPagedLoadChunks derives itself, and the cursor is moved by hand because the layer is copied
// from a bare pointer.
template <class T>
bool ReadPaged(MsCursor& c, uint32_t tag, TrnPagedLayer<T>* layer, const char* name) {
    const uint64_t size = uint64_t{layer->width} * layer->height * sizeof(T);
    if (!MsChunkReadTag(MapFormBloated, c, tag) || !c.Has(size)) return Fail(name, "missing or short");
    TrnPagedLoadChunks(layer, c.Here());
    c.pos += size;
    return true;
}

bool StepHeights(MsCursor& c, ImportState& s) {
    // A NaN or infinite height would reach the builds' integer casts.
    const uint64_t count = uint64_t{s.terrain->layers.heights.width} * s.terrain->layers.heights.height;
    // The scan runs on a copy of the cursor, so ReadPaged still finds the tag. When the tag or the
    // size is wrong the scan is skipped and ReadPaged reports it.
    MsCursor look = c;
    uint32_t length = 0;
    if (MsChunkReadTag(MapFormBloated, look, 1, &length) && look.Has(count * sizeof(float)))
        for (uint64_t i = 0; i < count; ++i)
            if (!std::isfinite(MsReadF32(look))) return Fail("heights", "height not finite");
    if (!ReadPaged(c, 1, &s.terrain->layers.heights, "heights")) return false;
    // Bounds also cover the border samples, so they come after ReadPaged has filled those.
    TrnUpdateAllChunkBounds(&s.terrain->layers.heights);
    return true;
}

bool StepIndices(MsCursor& c, ImportState& s) {
    return ReadPaged(c, 2, &s.terrain->layers.texIndices, "texture indices");
}

bool ReadTable(MsCursor& c, uint32_t tag, const char* name, uint32_t* count) {
    if (!MsChunkReadTag(MapFormBloated, c, tag) || !c.Has(1)) return Fail(name, "missing or short");
    *count = MsReadU8(c);
    if (!c.Has(*count)) return Fail(name, "short");
    return true;
}

bool StepOrder(MsCursor& c, ImportState& s) {
    uint32_t n;
    if (!ReadTable(c, 4, "order table", &n)) return false;
    TrnTextureTable& table = s.terrain->layers.textures;
    table.order.SetCapacity(n, n);
    for (uint32_t i = 0; i < n; ++i) table.order[i] = MsReadU8(c);
    return true;
}

bool StepFlags(MsCursor& c, ImportState& s) {
    uint32_t n;
    if (!ReadTable(c, 5, "flags table", &n)) return false;
    TrnLayers& l = s.terrain->layers;
    l.textures.flags.SetCapacity(n, n);
    for (uint32_t i = 0; i < n; ++i) l.textures.flags[i] = MsReadU8(c) & 0x7F;
    // The texturing code indexes both tables by every cell's texture index.
    if (n != l.textures.order.Count()) return Fail("flags table", "order and flags tables differ in length");
    const uint64_t cells = uint64_t{l.width} * l.height;
    // The block begins with the cells themselves in chunk order, so a flat loop reaches them all;
    // the border samples after them are copies.
    for (uint64_t i = 0; i < cells; ++i)
        if (l.texIndices.block[i] >= n) return Fail("flags table", "texture index beyond the table");
    return true;
}

bool StepCellBits(MsCursor& c, ImportState& s) {
    TrnCellBits& bits = s.terrain->layers.cellBits;
    const uint64_t size = uint64_t{bits.width} * bits.height / 4;
    if (!MsChunkReadTag(MapFormBloated, c, 3) || !c.Has(size)) return Fail("cell bits", "missing or short");
    const uint8_t* src = c.Here();
    const uint32_t cx = bits.width / 32, rowBytes = bits.width / 4;
    // The source holds chunk after chunk, 8 bytes for a row of 32 cells, while the store runs row
    // by row over the whole width. With 64 cells across, row 1 of chunk 1 goes to byte 1 * 16 + 8
    // = 24.
    for (uint32_t ky = 0; ky < bits.height / 32; ++ky)
        for (uint32_t kx = 0; kx < cx; ++kx)
            for (uint32_t r = 0; r < 32; ++r, src += 8)
                memcpy(bits.data + uint64_t(ky * 32 + r) * rowBytes + kx * 8, src, 8);
    c.pos += size;
    return true;
}

bool StepIntensity(MsCursor& c, ImportState& s) {
    return ReadPaged(c, 9, &s.terrain->layers.intensity, "intensity");
}

bool StepShadows(MsCursor& c, ImportState& s) {
    uint32_t length = 0;
    if (!MsChunkReadTag(MapFormBloated, c, 7, &length)) return Fail("shadows", "missing or short");
    TrnShadowStore& store = s.terrain->layers.shadows;
    const uint64_t chunks = uint64_t{store.chunksX} * store.chunksY;
    if (length < chunks * (4 + TrnShadowBlockBytes)) return Fail("shadows", "store too short");
    MsCursor sub{c.base, c.pos, c.pos + length};
    // The length less the 4-byte counts is at least the sum of the chunks' data, so the pool is
    // sized once for the whole loop.
    store.pool.SetCapacity(static_cast<uint32_t>(length - 4 * chunks), 0);
    std::vector<uint32_t> offsets(chunks);
    for (uint64_t i = 0; i < chunks; ++i) {
        if (!sub.Has(4)) return Fail("shadows", "store too short");
        const uint32_t n = MsReadU32(sub);
        if (!sub.Has(uint64_t{n} + TrnShadowBlockBytes)) return Fail("shadows", "a chunk runs past the store");
        offsets[i] = store.pool.Count();
        ED_ASSERT(store.pool.Count() + n <= store.pool.Capacity());
        store.pool.SetCount(store.pool.Count() + n, false);
        memcpy(store.pool.Data() + offsets[i], sub.Here(), n);
        sub.pos += n;
        memcpy(store.entries[i].block, sub.Here(), TrnShadowBlockBytes);
        sub.pos += TrnShadowBlockBytes;
        store.entries[i].length = n;
    }
    for (uint64_t i = 0; i < chunks; ++i) store.entries[i].data = store.pool.Data() + offsets[i];
    c.pos += length;
    return true;
}

// The shiny record is optional. Any other tag puts the cursor back for StepEnd to read; tag 3 was
// used for the cell bits too, so only its place after the shadows tells them apart.
bool StepShiny(MsCursor& c, ImportState& s) {
    const MsCursor back = c;
    uint32_t tag = 0;
    if (!MsChunkReadAny(MapFormBloated, c, &tag) || tag != 3) {
        c = back;
        return true;
    }
    if (!c.Has(17)) return Fail("shiny", "short");
    MsReadU8(c);
    float params[4];
    for (float& p : params) p = MsReadF32(c);
    TrnTexSetShiny(&s.terrain->tex, nullptr, params);
    return true;
}

bool StepEnd(MsCursor& c, ImportState&) {
    if (!MsChunkReadTag(MapFormBloated, c, 255)) return Fail("end", "missing");
    return true;
}

struct Step {
    bool (*run)(MsCursor&, ImportState&);
    float weight;
};
// The order is that of the data and of the needs: the header makes the terrain, and the flags
// table is checked against the indices and the order table read before it.
constexpr Step kSteps[] = {
    {StepMagic, 0.04f},  {StepHeader, 0.1f},   {StepHeights, 0.1f},    {StepIndices, 0.1f},
    {StepOrder, 0.1f},   {StepFlags, 0.1f},    {StepCellBits, 0.1f},   {StepIntensity, 0.12f},
    {StepShadows, 0.12f}, {StepShiny, 0.04f},  {StepEnd, 0.12f},
};

// A pushed progress part ends in exactly one of drop or done. The first failing step stops the
// run, and a terrain made by then is destroyed.
Terrain* RunSteps(ImportState& s, MsCursor& c, MsProgress* progress) {
    for (const Step& step : kSteps) {
        TrnProgressPush(progress, step.weight);
        if (!step.run(c, s)) {
            TrnProgressDrop(progress);
            if (s.terrain) TrnDestroy(s.terrain);
            return nullptr;
        }
        TrnProgressDone(progress);
    }
    return s.terrain;
}
}  // namespace

Terrain* TrnImport(const MapRect& rect, uint32_t flags, uint32_t size, const void* data, const char16_t* names,
                   MsProgress* progress) {
    ED_ASSERT(size && data && names && progress);
    ImportState s{rect, flags, nullptr};
    MsCursor c = MsCursorOver(data, size);
    Terrain* t = RunSteps(s, c, progress);
    if (!t) {
        LogPrintfA(2, "Terrain: Failed to import data.");
        return nullptr;
    }
    std::vector<const char16_t*> list;
    // The names lie one after another, each ended by a zero, and an empty name ends the list.
    for (const char16_t* p = names; *p; p += std::char_traits<char16_t>::length(p) + 1) list.push_back(p);
    size_t first = 0;
    // With the shiny flag the first name belongs to the shiny layer and the rest are tiles: of
    // three names, two are loaded as tiles. The parameters already in the terrain are passed back
    // with the name.
    if ((flags & TrnFlagShiny) && !list.empty()) {
        const float params[4] = {t->tex.shiny.normalScale, t->tex.shiny.height, t->tex.shiny.scale,
                                 t->tex.shiny.strength};
        TrnTexSetShiny(&t->tex, list[0], params);
        first = 1;
    }
    TrnTexLoadTiles(&t->tex, static_cast<uint32_t>(list.size() - first), list.data() + first);
    return t;
}
