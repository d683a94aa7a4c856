// Cluster models and the ground-cover atlas.
#include "map/zones/zncluster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/diag/log.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "graphics/texture/grtex2d.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnsynth.h"
#include "map/zones/znatlas.h"
#include "map/zones/znclustermat.h"
#include "map/zones/zones_internal.h"

namespace {

// The field order has to match the position, normal and Tex0 flags passed to GrGeosetCreate.
struct QuadVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// Alpha all 0xFF, colour 0 white, colour 1 black, every index 0.
constexpr uint8_t kWhiteBlock[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

Handle ZcTerrainLight(const Terrain* terrain, uint32_t column, uint32_t row) {
    return TrnGetLightTexture(terrain, column, row, nullptr);
}
// Never null: ZnSetLightTextureSource puts the terrain source back when given null, so callers
// needn't check.
ZnLightTextureFn g_zcLight = &ZcTerrainLight;

// The light texture of the terrain chunk holding the block (a new handle, or null)
// and the offsets that move world positions to that chunk's west and south edges.
Handle ZcLightTexture(const ZoneMap* map, const Terrain* terrain, int32_t blockX, int32_t blockY, float offset[2]) {
    // Set before the early returns, so the caller's offsets are defined even without a light
    // texture.
    offset[0] = offset[1] = 0.0f;
    if (!terrain) return nullptr;
    const ZoneLevel& lv0 = map->levels[0];
    // Terrain rows count down from bounds[3] while block y grows upwards, hence the block's upper
    // edge, blockY * 4 + 4. With bounds[0] = -32 and bounds[3] = 32, block (-8, 7) gives column 0
    // and row 0.
    const int32_t column = blockX * 4 - lv0.bounds[0], row = lv0.bounds[3] - (blockY * 4 + 4);
    if (column < 0 || row < 0 || uint32_t(column) >= terrain->width || uint32_t(row) >= terrain->height) return nullptr;
    // A chunk is 32 cells of 96 units, 3072 in all. Column 40 lies in chunk 1, so x moves by
    // -(rect[0] + 3072); row 40 needs the south edge of chunk 1, two chunks below rect[3], so y
    // moves by -(rect[3] - 6144).
    offset[0] = -(map->rect[0] + float(column / 32) * 3072.0f);
    offset[1] = -(map->rect[3] - float(row / 32 + 1) * 3072.0f);
    return g_zcLight(terrain, uint32_t(column), uint32_t(row));
}

}  // namespace

// Stand-up quad 32 units wide, used where a model can't be drawn. It reaches to z = -32 because
// ZnBuildCluster negates z for an upright placement, which puts that edge, with v = 0, on top.
Handle ZnDefaultQuadGeoset() {
    QuadVertex v[4] = {{{-16, 0, 0}, {0, 0, -1}, {0, 1}},
                       {{-16, 0, -32}, {0, 0, -1}, {0, 0}},
                       {{16, 0, 0}, {0, 0, -1}, {1, 1}},
                       {{16, 0, -32}, {0, 0, -1}, {1, 0}}};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GrFvfPosition | GrFvfNormal | GrFvfTex0, v, 6, indices, 0);
}

// Returns a new handle that the caller closes, or null when the image can't be allocated.
Handle ZnWhiteTexture(uint32_t width, uint32_t height) {
    const ImgSize size{width, height};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt3, &size, 1, nullptr);
    if (!image) return nullptr;
    auto* blocks = static_cast<uint8_t*>(image[0]);
    // DXT3 stores 4 x 4 texels in 16 bytes, and partial blocks count whole: 8 x 8 takes 4 blocks,
    // or 64 bytes.
    const uint32_t count = ((width + 3) / 4) * ((height + 3) / 4);
    for (uint32_t b = 0; b < count; ++b) std::memcpy(blocks + 16 * b, kWhiteBlock, 16);
    return GrTextureCreate(image, ImgFormatDxt3, &size, 1,
                           GrTexFlagHandOver | GrTexFlagResident | GrTexFlagSingleLevel);
}

// Loads the ground-cover models, packs their textures into one atlas and files each model under
// its registered number for ZnBuildCluster. The atlas handle and the model records are overwritten
// without being closed, so ZnReleaseAllClusterModels has to run before a second build. Without any
// ground cover it returns at once and changes nothing.
void ZnBuildClusterModels(Zones* zones) {
    ZoneMap* map = &zones->map;
    TArray<const char16_t*> names;
    ZnDefCollectGroundCover(&zones->defs, true, &names);
    const uint32_t n = names.Count();
    if (n == 0) return;
    std::vector<uint32_t[2]> sizes(n);
    ZnTextureSizes(&zones->registry, n, names.Data(), sizes.data());

    // Twice n, because up to n loaded textures may be followed by one white texture for each of
    // the n models.
    std::vector<Handle> geosets(n, nullptr), textures(2 * n, nullptr);
    std::vector<uint32_t> textureIndex(n, 0), flags(n, 0);
    uint32_t t = 0;
    ZnModels().clusterLoad(n, names.Data(), geosets.data(), textureIndex.data(), textures.data(), &t, flags.data());
    if (t > n) {
        LogPrintfA(2, "ZnBuildClusterModels: the loader reported %u textures for %u models", t, n);
        // Keeps the white textures appended from t within the 2 * n entries.
        t = n;
    }
    // Failed models, and any whose texture index the loader left out of range, get the
    // quad and a white texture of their own after the loaded ones.
    for (uint32_t j = 0; j < n; ++j) {
        // Several models may share one loaded texture, so only the index's range and the handle
        // are checked.
        if (geosets[j] && textureIndex[j] < t && textures[textureIndex[j]]) continue;
        if (geosets[j]) {
            LogPrintf(2, u"ZnBuildClusterModels: ground-cover model %s has no texture; drawn as a white quad",
                      names[j]);
            HandleClose(geosets[j]);
        }
        uint32_t w = sizes[j][0], h = sizes[j][1];
        // The same size correction as for packing, so the white texture exactly fills its place in
        // the atlas.
        ZnAtlasValidSize(&w, &h);
        geosets[j] = ZnDefaultQuadGeoset();
        textures[t] = ZnWhiteTexture(w, h);
        textureIndex[j] = t++;
        // The loader's flags described the model just replaced, not the quad.
        flags[j] = 0;
    }
    // Each texture takes the registered size of the last name using it.
    std::vector<ZnAtlasPoint> texSizes(t, ZnAtlasPoint{8, 8}), places(t);
    for (uint32_t j = 0; j < n; ++j) texSizes[textureIndex[j]] = {sizes[j][0], sizes[j][1]};
    for (ZnAtlasPoint& s : texSizes) ZnAtlasValidSize(&s.x, &s.y);
    // Sizes and places are indexed by texture, not by model; textureIndex links the two.
    const ZnAtlasPoint atlasSize = ZnPackAtlas(t, texSizes.data(), places.data());
    const ImgSize size{atlasSize.x, atlasSize.y};
    map->atlas = GrTextureCreateEmpty(ImgFormatDxt3, &size, 0, GrTexFlagModifiable | GrTexFlagSingleLevel);
    for (uint32_t k = 0; k < t; ++k) {
        if (map->atlas && textures[k]) GrTextureCopy(map->atlas, ImgPoint{places[k].x, places[k].y}, textures[k], 0);
    }

    // Placements carry the registered ground-cover number, so that is the slot.
    std::vector<uint32_t> slot(n, 0);
    // Slot 0 stands for a name without a number. Numbers 3 and 5 make 6 slots, and the unused ones
    // keep a null geoset, which ZnBuildCluster skips.
    uint32_t slots = 1;
    for (uint32_t j = 0; j < n; ++j) {
        const GroundCoverTexture* reg = ZnTextureFind(&zones->registry, names[j]);
        slot[j] = reg ? reg->number : 0;
        slots = std::max(slots, slot[j] + 1);
    }
    map->clusterModels.SetCapacity(slots, slots);
    for (ClusterModel& m : map->clusterModels) m = ClusterModel{};
    const float W = float(atlasSize.x), H = float(atlasSize.y);
    for (uint32_t j = 0; j < n; ++j) {
        if (!slot[j]) {
            // No placement can select this model, so its geoset is closed here instead of being
            // handed to a record.
            HandleClose(geosets[j]);
            continue;
        }
        ClusterModel& m = map->clusterModels.Data()[slot[j]];
        const ZnAtlasPoint at = places[textureIndex[j]], sz = texSizes[textureIndex[j]];
        // The record owns the geoset from here on; ZnReleaseAllClusterModels closes it.
        m.geoset = geosets[j];
        // Offset and scale as fractions of the atlas: a 32 x 32 texture at (64, 0) in a 128 x 64
        // atlas gives uRow {0.5, 0, 0.25} and vRow {0, 0, 0.5}.
        m.uRow[0] = float(at.x) / W, m.uRow[1] = 0.0f, m.uRow[2] = float(sz.x) / W;
        m.vRow[0] = 0.0f, m.vRow[1] = float(at.y) / H, m.vRow[2] = float(sz.y) / H;
        m.flags = flags[j];
    }
    // The atlas has its own copy of the texels, so the separate textures can go.
    for (uint32_t k = 0; k < t; ++k)
        if (textures[k]) HandleClose(textures[k]);
    const ZoneLevel& lv0 = map->levels[0];
    if (map->hasGrids && lv0.width >= 4 && lv0.height >= 4) {
        // One cluster for each block of 4 x 4 level 0 cells.
        const uint32_t count = (lv0.width / 4) * (lv0.height / 4);
        map->clusters.SetCapacity(count, count);
        for (ZoneCluster& c : map->clusters) c = ZoneCluster{};
    }
}

// Affects only clusters built afterwards; existing ones keep the light texture they were built
// with.
void ZnSetLightTextureSource(ZnLightTextureFn fn) { g_zcLight = fn ? fn : &ZcTerrainLight; }

// Resets the whole record, not just the model, so the block reads as never built. A block without
// a cluster is ignored.
void ZnReleaseCluster(ZoneMap* map, int32_t blockX, int32_t blockY) {
    ZoneCluster* c = ZnClusterAt(map, blockX, blockY);
    if (!c) return;
    if (c->model) HandleClose(c->model);
    *c = ZoneCluster{};
}

// Merges the ground cover of a block's 16 cells into one model with one material. The old cluster
// is released first, so any later return leaves the block without a model.
void ZnBuildCluster(ZoneMap* map, int32_t blockX, int32_t blockY, const Terrain* terrain) {
    ZoneCluster* c = ZnClusterAt(map, blockX, blockY);
    // Without an atlas the block is left as it is, any earlier model included.
    if (!c || !map->atlas) return;
    ZnReleaseCluster(map, blockX, blockY);
    std::vector<Handle> geosets;
    std::vector<float> rows[3];  // four per placement
    std::vector<Vec3> texU, texV;
    float sumZ = 0.0f;
    uint32_t cover = 0, vertices = 0, dropped = 0;
    for (int32_t y = blockY * 4; y < blockY * 4 + 4; ++y) {
        for (int32_t x = blockX * 4; x < blockX * 4 + 4; ++x) {
            ZonePlacement* p = nullptr;
            uint32_t mask = 0;
            const uint32_t count = ZnCellLookup(map, 0, x, y, &p, &mask);
            for (uint32_t i = 0; i < count; ++i, ++p) {
                if (p->groundCover >= map->clusterModels.Count()) continue;
                const ClusterModel& m = map->clusterModels.Data()[p->groundCover];
                if (!m.geoset) continue;
                // A block denser than one model's 16-bit indices reach keeps what fits.
                const uint32_t n = GrGeosetVertexCount(GrGeosetFromHandle(m.geoset));
                if (vertices + n > GrModelMergedVertexLimit) {
                    // Only the first dropped placement is logged. The loop goes on, since a later
                    // model with fewer vertices may still fit.
                    if (!dropped++) LogPrintfA(2, "ZnBuildCluster: block (%d, %d) over %u vertices", blockX, blockY,
                                               GrModelMergedVertexLimit);
                    continue;
                }
                vertices += n;
                const Vec3 f = p->forward, u = p->up;
                // Forward cross up: forward (0, 1, 0) and up (0, 0, 1) give (1, 0, 0).
                const Vec3 s{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
                // For that upright placement the rows turn a model point (16, 0, -32) into the
                // position plus (-16, 0, 32).
                const float r0[4] = {-s.x, s.y, -s.z, p->position.x}, r1[4] = {-f.x, f.y, -f.z, p->position.y},
                            r2[4] = {-u.x, u.y, -u.z, p->position.z};
                // The rows, geosets, texU and texV must grow together, as the merge matches them
                // by placement.
                rows[0].insert(rows[0].end(), r0, r0 + 4);
                rows[1].insert(rows[1].end(), r1, r1 + 4);
                rows[2].insert(rows[2].end(), r2, r2 + 4);
                geosets.push_back(m.geoset);
                // The records keep (offset, 0, scale) and (0, offset, scale); the merge
                // takes each row as u' = a u + b v + t: scale and offset change places.
                texU.push_back({m.uRow[2], m.uRow[1], m.uRow[0]});
                texV.push_back({m.vRow[0], m.vRow[2], m.vRow[1]});
                sumZ += p->position.z;
                cover |= m.flags;
            }
        }
    }
    if (geosets.empty()) return;
    // A block spans 4 * 96 = 384 units, so 192 reaches its middle: block -2 has its centre at -768
    // + 192 = -576.
    c->centre[0] = float(blockX * 4) * 96.0f + 192.0f;
    c->centre[1] = float(blockY * 4) * 96.0f + 192.0f;
    c->averageZ = sumZ / float(geosets.size());
    uint8_t flags = 0;
    Handle light = ZcLightTexture(map, terrain, blockX, blockY, c->lightOffset);
    // The whole block shares one material, so a single model with flag 1 sets this for all of
    // them.
    HGrMaterial material = ZnClusterMaterial(map, map->atlas, light, (cover & 1) != 0, &flags);
    // Closed before the material is checked, so the handle is released on failure too.
    if (light) HandleClose(light);
    if (!material) return;
    c->flags = flags;
    using Rows = const float(*)[4];
    // With the sway program: set 1 cleared where a model has no weights, set 2 the
    // instance's place.
    const uint32_t code = (flags & ZnClusterSecondProgram) ? 0x120u : 0u;
    c->model = GrModelCreateMerged(uint32_t(geosets.size()), geosets.data(), material,
                                   reinterpret_cast<Rows>(rows[0].data()), reinterpret_cast<Rows>(rows[1].data()),
                                   reinterpret_cast<Rows>(rows[2].data()), texU.data(), texV.data(), code);
    HandleClose(material);
    if (!c->model) return;
    c->alpha = 255;
    const uint32_t white = 0xFFFFFFFFu;
    GrModelSetColor(c->model, 0, &white);
    // The merged rows already hold world positions, so any other world transform would move the
    // cluster twice. The global world transform stays at identity afterwards.
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(c->model, 0);
    GrModelSetLayer(c->model, 8);
}

// Closes the block models, the model records' geosets and the atlas. Handles are nulled as they
// go, so a second call closes nothing twice, and with no atlas ZnBuildCluster does nothing until
// the next ZnBuildClusterModels.
void ZnReleaseAllClusterModels(ZoneMap* map) {
    for (ZoneCluster& c : map->clusters) {
        if (c.model) HandleClose(c.model);
        c.model = nullptr;
    }
    for (ClusterModel& m : map->clusterModels) {
        if (m.geoset) HandleClose(m.geoset);
        m.geoset = nullptr;
    }
    map->clusterModels.SetCapacity(0, 0);
    if (map->atlas) HandleClose(map->atlas);
    map->atlas = nullptr;
}
