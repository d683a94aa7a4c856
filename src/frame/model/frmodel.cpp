/*
 * Builds the models frames are drawn with: plain quads, texture rectangles, nine-part grids and
 * stippled outlines. A vertex function works out corners and texture coordinates, CacheMaterial
 * finds or makes the material for a texture file, and Finish joins both into a model handle that
 * the caller receives. Textures and their materials live in one cache keyed by file name until
 * FrFlushTextureCache closes them. The cache and its last-entry shortcut are plain shared state
 * without locking.
 */
#include "frame/model/frmodel.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "frame/rect/frrect.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/mem/imgmem.h"

// Each index table belongs to one vertex order. The quad numbers its corners row by row and is
// split along 1-2, while the texture rectangle runs round its corners and is split along 0-2.
// Swapping the tables would break the shape.
const uint16_t FrModelQuadTriangles[6] = {0, 2, 1, 1, 2, 3};
const uint16_t FrModelTextureRectTriangles[6] = {0, 2, 1, 0, 3, 2};
// Two triangles for each of nine cells, hence 54 indices. Vertices come in fours round the corner
// cells: 0-3 at x0 y0, 4-7 at x1 y0, 8-11 at x1 y1 and 12-15 at x0 y1. The other cells borrow from
// these; the middle one uses 2, 7, 8 and 13.
const uint16_t FrModelNineGridTriangles[54] = {
    0, 2, 1,  0,  3,  2,  1,  7,  4,  1,  2,  7,  2,  8,  7,  2,  13, 8,
    3, 13, 2, 3,  12, 13, 4,  6,  5,  4,  7,  6,  7,  9,  6,  7,  8,  9,
    8, 10, 9, 8,  11, 10, 12, 14, 13, 12, 15, 14, 13, 11, 8,  13, 14, 11,
};

namespace {

constexpr uint32_t kDebugId = HandleKey("frme");
// One texel for each bit of the 32-bit stipple; the 0.03125 in FrModelOutline is 1/32 and has to
// change with it.
constexpr uint32_t kOutlineSize = 32;

// A material made of the texture, kept so that rebuilt layers reuse it.
struct CachedMaterial {
    // The flags as completed by CacheMaterial, not as the caller passed them.
    uint32_t op, flags;
    HGrMaterial material;
};
// The entry owns its name, its texture handle and its material handles; the flush releases all
// three.
struct CacheEntry {
    char16_t* name;
    HGrTexture texture;
    std::vector<CachedMaterial> materials;
};
// Keyed by the case-blind hash; names that collide are told apart case-blind.
std::unordered_multimap<uint32_t, CacheEntry>& Cache() {
    // A multimap keeps its elements in place when it grows, so g_lastEntry and the references
    // handed out stay valid until the flush.
    static std::unordered_multimap<uint32_t, CacheEntry> cache;
    return cache;
}

CacheEntry& FindTexture(const char16_t* file);

// The entry found last: interfaces draw most of their frames from a few textures, and
// the same name again is told by plain comparison, before hashing case-blind.
CacheEntry* g_lastEntry = nullptr;

// Exact, so another spelling of the case misses here and goes on to FindTexture, which still finds
// the same entry.
bool SameName(const char16_t* a, const char16_t* b) {
    while (*a == *b) {
        if (!*a) return true;
        ++a, ++b;
    }
    return false;
}

CacheEntry& CachedTexture(const char16_t* file) {
    if (g_lastEntry && SameName(g_lastEntry->name, file)) return *g_lastEntry;
    CacheEntry& entry = FindTexture(file);
    g_lastEntry = &entry;
    return entry;
}

CacheEntry& FindTexture(const char16_t* file) {
    // The hash must ignore case just as the comparison does, or two spellings of one file could
    // land under different keys and load twice.
    const uint32_t hash = StrHashI(file, StrNoLimit);
    auto& cache = Cache();
    auto range = cache.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (StrCmpIN(it->second.name, file, StrNoLimit) == 0) return it->second;
    HGrTexture texture = GrTextureOpen(file, 0x30);
    ED_ASSERT_MSG(texture != nullptr, "FrModelTextureMaterial: cannot open the texture");
    // The name is duplicated because the entry outlives the caller's string.
    return cache.emplace(hash, CacheEntry{StrDup(file), texture, {}})->second;
}

// The cache's own material handle (FrModelTextureMaterial without the duplicate), for
// makers that only hand it to a model.
HGrMaterial CacheMaterial(const char16_t* file, uint32_t texOp, uint32_t texFlags) {
    ED_ASSERT(file != nullptr);
    CacheEntry& entry = CachedTexture(file);
    // Completed before the search, so equal results share a material: flags 0x180 and 0x192 both
    // end as 0x192. With bit 0x100000 set the caller's flags are taken unchanged.
    const uint32_t flags = (texFlags & 0x100000) ? texFlags : texFlags | 0x12;
    for (const CachedMaterial& m : entry.materials)
        if (m.op == texOp && m.flags == flags) return m.material;
    HGrMaterial material =
        GrMaterialCreate(1, &entry.texture, &texOp, &flags, nullptr, nullptr, 0x3E0, texOp >= 13 ? 12 : 0);
    ED_ASSERT(material != nullptr);
    entry.materials.push_back({texOp, flags, material});
    // The cache keeps ownership: callers must not close this handle, nor use it after a flush
    // unless they duplicated it.
    return material;
}

// Common last step of the makers. The material remains the caller's to close or keep, and the
// returned model handle is the caller's to close.
HGrModel Finish(const FrModelVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                uint32_t indexCount, HGrMaterial material) {
    // The geometry goes to the model as the object: it has no holder that needs a handle.
    GrGeoset* geoset = GrGeosetNew(vertexCount, FrModelVertexFormat, const_cast<FrModelVertex*>(vertices),
                                   indexCount, const_cast<uint16_t*>(indices), 0);
    ED_ASSERT(geoset != nullptr);
    GrModel* made = GrModelNewOfGeoset(geoset, material);
    GrGeosetRelease(geoset);
    // Loaded before the transform is stored, so the model doesn't take over whatever the world
    // stack held. The stack is left at identity, so a caller relying on its own transform must
    // load it again.
    GrTransLoadIdentity(2);
    GrModelStoreTransform(made, 0);
    HGrModel model = GrModelMakeHandle(made);  // settled, with its transform
    ED_ASSERT(model != nullptr);
    GrModelSetDebugId(model, kDebugId);
    GrModelSetLayer(model, FrModelLayer);
    return model;
}

}  // namespace

void FrModelQuadVertices(const float rect[4], const float uvOrigin[2], const float uvEnd[2], FrModelVertex out[4]) {
    // y grows upward but texture rows grow downward, so the corners at rect[1] take the end v and
    // those at rect[3] the origin v.
    out[0] = {rect[0], rect[1], 0, uvOrigin[0], uvEnd[1]};
    out[1] = {rect[2], rect[1], 0, uvEnd[0], uvEnd[1]};
    out[2] = {rect[0], rect[3], 0, uvOrigin[0], uvOrigin[1]};
    out[3] = {rect[2], rect[3], 0, uvEnd[0], uvOrigin[1]};
}

HGrModel FrModelQuad(const float rect[4], const float uvOrigin[2], const float uvEnd[2], HGrMaterial material) {
    ED_ASSERT(rect && uvOrigin && uvEnd && material);
    FrModelVertex v[4];
    FrModelQuadVertices(rect, uvOrigin, uvEnd, v);
    return Finish(v, 4, FrModelQuadTriangles, 6, material);
}

void FrModelTextureRectVertices(const float rect[4], const uint32_t size[2], const uint32_t srcPos[2],
                                const uint32_t srcSize[2], FrModelVertex out[4]) {
    const float w = float(size[0]), h = float(size[1]);
    // Half-texel insets keep the filter from reaching the neighbouring texels.
    const float u0 = (float(srcPos[0]) + 0.5f) / w, u1 = (float(srcPos[0] + srcSize[0]) - 0.5f) / w;
    const float va = (float(srcPos[1]) + 0.5f) / h, vb = (float(srcPos[1] + srcSize[1]) - 0.5f) / h;
    out[0] = {rect[0], rect[1], 0, u0, vb};
    out[1] = {rect[2], rect[1], 0, u1, vb};
    out[2] = {rect[2], rect[3], 0, u1, va};
    out[3] = {rect[0], rect[3], 0, u0, va};
}

HGrModel FrModelTextureRect(const float rect[4], const char16_t* file, const uint32_t size[2],
                            const uint32_t srcPos[2], const uint32_t srcSize[2], uint32_t texOp, uint32_t texFlags) {
    ED_ASSERT(rect && file && size && srcPos && srcSize && size[0] && size[1]);
    FrModelVertex v[4];
    FrModelTextureRectVertices(rect, size, srcPos, srcSize, v);
    // Texture rectangles and nine-part grids both add 0x180, so they share a material when file,
    // operation and flags agree.
    return Finish(v, 4, FrModelTextureRectTriangles, 6, CacheMaterial(file, texOp, texFlags | 0x180));
}

void FrModelNineGridVertices(const float rect[4], const float borders[4], const uint32_t size[2],
                             FrModelVertex out[16]) {
    const float W = float(size[0]), H = float(size[1]);
    const float hu = 0.5f / W, hv = 0.5f / H;
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const float left = borders[0], top = borders[1], right = borders[2], bottom = borders[3];
    float X1, X2, U1, U2, Y1, Y2, V1, V2;
    // A rectangle given right to left mirrors the picture: the borders then step inward in the
    // opposite direction and the fit test turns round with them.
    const bool mirroredX = x0 >= x1;
    X1 = mirroredX ? x0 - left : x0 + left;
    X2 = mirroredX ? x1 + right : x1 - right;
    if (mirroredX ? X1 >= X2 : X1 <= X2) {
        // Maps a border in texels into the range between the half-texel insets: 16 of 64 gives
        // 0.0078 + 0.9844 * 0.25, about 0.254.
        U1 = hu + (1 - 2 * hu) * left / W;
        U2 = hu + (1 - 2 * hu) * (1 - right / W);
    } else {
        // The side columns meet at the split weighted by their widths.
        const float sum = left + right;
        // With borders 10 and 30 in a width of 30, the split falls at 7.5 and the middle column
        // has no width. The sides are cropped rather than squeezed: at 64 texels U1 is 7.5/64 and
        // U2 is 1 - 22.5/64.
        X1 = X2 = x0 + (sum > 0 ? left / sum : 0.5f) * (x1 - x0);
        U1 = std::fabs(X1 - x0) / W;
        U2 = 1 - std::fabs(x1 - X1) / W;
    }
    const bool mirroredY = y0 >= y1;
    Y1 = mirroredY ? y0 - top : y0 + top;
    Y2 = mirroredY ? y1 + bottom : y1 - bottom;
    if (mirroredY ? Y1 >= Y2 : Y1 <= Y2) {
        // y grows upward while texture rows grow downward: the row next to y0 takes the bottom border.
        V1 = hv + (1 - 2 * hv) * (1 - bottom / H);
        V2 = hv + (1 - 2 * hv) * top / H;
    } else {
        const float sum = top + bottom;
        Y1 = Y2 = y0 + (sum > 0 ? top / sum : 0.5f) * (y1 - y0);
        V1 = 1 - std::fabs(y1 - Y1) / H;
        V2 = std::fabs(Y1 - y0) / H;
    }
    // Four grid lines per axis, outermost ones at the half-texel insets. V runs from high to low
    // because y runs upward.
    const float X[4] = {x0, X1, X2, x1}, U[4] = {hu, U1, U2, 1 - hu};
    const float Y[4] = {y0, Y1, Y2, y1}, V[4] = {1 - hv, V1, V2, hv};
    // Column and row of each vertex, in the order FrModelNineGridTriangles expects; the two tables
    // must change together.
    static const uint8_t kCells[16][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1},
                                          {2, 2}, {3, 2}, {3, 3}, {2, 3}, {0, 2}, {1, 2}, {1, 3}, {0, 3}};
    for (int i = 0; i < 16; ++i) {
        const int c = kCells[i][0], r = kCells[i][1];
        out[i] = {X[c], Y[r], 0, U[c], V[r]};
    }
}

HGrModel FrModelNineGrid(const float rect[4], const float borders[4], const char16_t* file, const uint32_t size[2],
                         uint32_t texOp, uint32_t texFlags) {
    ED_ASSERT(rect && borders && file && size && size[0] && size[1]);
    FrModelVertex v[16];
    FrModelNineGridVertices(rect, borders, size, v);
    return Finish(v, 16, FrModelNineGridTriangles, 54, CacheMaterial(file, texOp, texFlags | 0x180));
}

// Gives an existing model the geometry and material FrModelNineGrid would build for these
// arguments, without making a new model. The answer is GrModelRefill's own, so the caller has to
// deal with false.
bool FrModelNineGridRefill(HGrModel model, const float rect[4], const float borders[4], const char16_t* file,
                           const uint32_t size[2], uint32_t texOp, uint32_t texFlags) {
    ED_ASSERT(model && rect && borders && file && size && size[0] && size[1]);
    FrModelVertex v[16];
    FrModelNineGridVertices(rect, borders, size, v);
    // The world stack as a new model's making leaves it.
    GrTransLoadIdentity(2);
    return GrModelRefill(model, 16, FrModelVertexFormat, v, 54, FrModelNineGridTriangles,
                         CacheMaterial(file, texOp, texFlags | 0x180));
}

HGrModel FrModelOutline(const float rect[4], const uint32_t* colour, uint32_t stipple) {
    ED_ASSERT(rect && colour);
    const ImgSize size{kOutlineSize, kOutlineSize};
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(image[0]);
    // Every row is alike: bit x of the stipple colours column x, and a clear bit leaves the pixel
    // 0. A stipple of 0xFFFF gives 16 coloured columns, then 16 of zero.
    for (uint32_t y = 0; y < kOutlineSize; ++y)
        for (uint32_t x = 0; x < kOutlineSize; ++x)
            pixels[y * kOutlineSize + x] = (stipple >> x) & 1 ? *colour : 0;
    // The image isn't freed here, as the flag hands its memory over to the texture.
    HGrTexture texture = GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
    const uint32_t op = 7, flags = 0x400312;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 0);
    ED_ASSERT(material != nullptr);
    HandleClose(texture);
    // Each edge is a strip one pixel thick, inside the rectangle, with the pattern
    // running along it at 1/32 per frame unit.
    const float x0 = std::fmin(rect[0], rect[2]), x1 = std::fmax(rect[0], rect[2]);
    const float y0 = std::fmin(rect[1], rect[3]), y1 = std::fmax(rect[1], rect[3]);
    const float p = FrGetPixelSize();
    // An edge 64 units long gets 2, two lengths of the pattern. Since the rows are alike, the
    // other coordinate can stay at 0.5.
    const float uw = (x1 - x0) * 0.03125f, uh = (y1 - y0) * 0.03125f;
    const FrModelVertex v[16] = {
        {x0, y0, 0, 0, 0.5f},      {x1, y0, 0, uw, 0.5f},      {x0, y0 + p, 0, 0, 0.5f},  {x1, y0 + p, 0, uw, 0.5f},
        {x0, y1 - p, 0, 0, 0.5f},  {x1, y1 - p, 0, uw, 0.5f},  {x0, y1, 0, 0, 0.5f},      {x1, y1, 0, uw, 0.5f},
        {x0, y0, 0, 0, 0.5f},      {x0 + p, y0, 0, 0, 0.5f},   {x0, y1, 0, uh, 0.5f},     {x0 + p, y1, 0, uh, 0.5f},
        {x1 - p, y0, 0, 0, 0.5f},  {x1, y0, 0, 0, 0.5f},       {x1 - p, y1, 0, uh, 0.5f}, {x1, y1, 0, uh, 0.5f},
    };
    static const uint16_t kIndices[24] = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7,
                                          8, 10, 9, 9, 10, 11, 12, 14, 13, 13, 14, 15};
    HGrModel model = Finish(v, 16, kIndices, 24, material);
    // This material depends on colour and stipple and isn't cached, so the local handle is closed
    // once the model has been made with it.
    HandleClose(material);
    return model;
}

HGrMaterial FrModelTextureMaterial(const char16_t* file, uint32_t texOp, uint32_t texFlags) {
    // The duplicate belongs to the caller, who must close it; the cache's own handle stays open
    // for the next request.
    return HandleDuplicate(CacheMaterial(file, texOp, texFlags));
}

namespace {
// Goes up by one with each flush, so a holder can compare a remembered value to learn that the
// cache was emptied since. It starts at 1, so a stored 0 matches nothing until the counter wraps.
uint32_t g_textureCacheEpoch = 1;
}  // namespace

uint32_t FrTextureCacheEpoch() { return g_textureCacheEpoch; }

void FrFlushTextureCache() {
    ++g_textureCacheEpoch;
    auto& cache = Cache();
    for (auto& [hash, entry] : cache) {
        // Closes only the cache's handles; duplicates given out by FrModelTextureMaterial are
        // still their holders' to close.
        for (const CachedMaterial& m : entry.materials) HandleClose(m.material);
        HandleClose(entry.texture);
        MemFree(entry.name);
    }
    cache.clear();
    // Without this the next CachedTexture call would compare against a name already freed.
    g_lastEntry = nullptr;
}

// Counts textures, not materials: one file used with three flag sets counts once.
uint32_t FrTextureCacheCount() { return static_cast<uint32_t>(Cache().size()); }
