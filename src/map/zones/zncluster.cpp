// Cluster models and the ground-cover atlas.
#include "map/zones/zncluster.h"

#include <cstring>
#include <vector>

#include "base/diag/log.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/texture/grtex2d.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"
#include "map/zones/znatlas.h"
#include "map/zones/zones_internal.h"

namespace {

struct QuadVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// Alpha all 0xFF, colour 0 white, colour 1 black, every index 0.
constexpr uint8_t kWhiteBlock[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace

Handle ZnDefaultQuadGeoset() {
    QuadVertex v[4] = {{{-16, 0, 0}, {0, 0, -1}, {0, 1}},
                       {{-16, 0, -32}, {0, 0, -1}, {0, 0}},
                       {{16, 0, 0}, {0, 0, -1}, {1, 1}},
                       {{16, 0, -32}, {0, 0, -1}, {1, 0}}};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GrFvfPosition | GrFvfNormal | GrFvfTex0, v, 6, indices, 0);
}

Handle ZnWhiteTexture(uint32_t width, uint32_t height) {
    const ImgSize size{width, height};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt3, &size, 1, nullptr);
    if (!image) return nullptr;
    auto* blocks = static_cast<uint8_t*>(image[0]);
    const uint32_t count = ((width + 3) / 4) * ((height + 3) / 4);
    for (uint32_t b = 0; b < count; ++b) std::memcpy(blocks + 16 * b, kWhiteBlock, 16);
    return GrTextureCreate(image, ImgFormatDxt3, &size, 1,
                           GrTexFlagHandOver | GrTexFlagResident | GrTexFlagSingleLevel);
}

void ZnBuildClusterModels(Zones* zones) {
    ZoneMap* map = &zones->map;
    TArray<const char16_t*> names;
    ZnDefCollectGroundCover(&zones->defs, true, &names);
    const uint32_t n = names.Count();
    if (n == 0) return;
    std::vector<uint32_t[2]> sizes(n);
    ZnTextureSizes(&zones->registry, n, names.Data(), sizes.data());

    std::vector<Handle> geosets(n, nullptr), textures(2 * n, nullptr);
    std::vector<uint32_t> textureIndex(n, 0), flags(n, 0);
    uint32_t t = 0;
    ZnModels().clusterLoad(n, names.Data(), geosets.data(), textureIndex.data(), textures.data(), &t, flags.data());
    if (t > n) {
        LogPrintfA(2, "ZnBuildClusterModels: the loader reported %u textures for %u models", t, n);
        t = n;
    }
    // Failed models, and any whose texture index the loader left out of range, get the
    // quad and a white texture of their own after the loaded ones.
    for (uint32_t j = 0; j < n; ++j) {
        if (geosets[j] && textureIndex[j] < t && textures[textureIndex[j]]) continue;
        if (geosets[j]) {
            LogPrintf(2, u"ZnBuildClusterModels: ground-cover model %s has no texture; drawn as a white quad",
                      names[j]);
            HandleClose(geosets[j]);
        }
        uint32_t w = sizes[j][0], h = sizes[j][1];
        ZnAtlasValidSize(&w, &h);
        geosets[j] = ZnDefaultQuadGeoset();
        textures[t] = ZnWhiteTexture(w, h);
        textureIndex[j] = t++;
        flags[j] = 0;
    }
    // Each texture takes the registered size of the last name using it.
    std::vector<ZnAtlasPoint> texSizes(t, ZnAtlasPoint{8, 8}), places(t);
    for (uint32_t j = 0; j < n; ++j) texSizes[textureIndex[j]] = {sizes[j][0], sizes[j][1]};
    for (ZnAtlasPoint& s : texSizes) ZnAtlasValidSize(&s.x, &s.y);
    const ZnAtlasPoint atlasSize = ZnPackAtlas(t, texSizes.data(), places.data());
    const ImgSize size{atlasSize.x, atlasSize.y};
    map->atlas = GrTextureCreateEmpty(ImgFormatDxt3, &size, 0, GrTexFlagModifiable | GrTexFlagSingleLevel);
    for (uint32_t k = 0; k < t; ++k) {
        if (map->atlas && textures[k]) GrTextureCopy(map->atlas, ImgPoint{places[k].x, places[k].y}, textures[k], 0);
    }

    map->clusterModels.SetCapacity(n + 1, n + 1);
    for (ClusterModel& m : map->clusterModels) m = ClusterModel{};
    const float W = float(atlasSize.x), H = float(atlasSize.y);
    for (uint32_t j = 0; j < n; ++j) {
        ClusterModel& m = map->clusterModels.Data()[j + 1];
        const ZnAtlasPoint at = places[textureIndex[j]], sz = texSizes[textureIndex[j]];
        m.geoset = geosets[j];
        m.uRow[0] = float(at.x) / W, m.uRow[1] = 0.0f, m.uRow[2] = float(sz.x) / W;
        m.vRow[0] = 0.0f, m.vRow[1] = float(at.y) / H, m.vRow[2] = float(sz.y) / H;
        m.flags = flags[j];
    }
    for (uint32_t k = 0; k < t; ++k)
        if (textures[k]) HandleClose(textures[k]);
}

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
