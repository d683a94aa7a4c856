/*
 * Builds the water's programmed material out of four token arrays compiled in from the include
 * files. A request takes its programs from a cache that lives as long as the process, where each
 * program is created on first use with the constant names of its kind, then lays out the texture
 * stages of one or two passes in flat arrays for the engine. Even indices are vertex programs and
 * odd ones pixel programs. The cache has no lock, so calls must stay on one thread.
 */
#include "map/water/waterprog.h"

#include <iterator>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatprog.h"
#include "map/water/water.h"

namespace {

#include "map/water/shaders/sun_ps.inc"
#include "map/water/shaders/sun_vs.inc"
#include "map/water/shaders/surface_ps.inc"
#include "map/water/shaders/surface_vs.inc"

constexpr uint32_t kWtrProgEndToken = 0x0000FFFF;
// The engine's fog step: its token, the temporaries the program uses, the fog output.
constexpr uint32_t kWtrProgFogStep = 0xF000, kWtrProgFogOutput = 0xC0010001, kWtrProgTemporaries = 0x3;
constexpr uint32_t kWtrProgProjected = 0x1000, kWtrProgSortOrder = 5;
// Pass blends: the surface adds its colour over the frame scaled by its alpha, the
// sun spot adds.
constexpr uint32_t kWtrProgBlendSurface = 5, kWtrProgBlendAdd = 3;

// Vertex programs read the whole list from register 0; pixel programs have eight
// registers, so they take the water's own constants first.
const char* const kWtrProgVertexNames[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldViewT0",
    "grWorldViewT1",     "grWorldViewT2",     "grZhot",            "grTexTrans0T0",     "grTexTrans0T1",
    "grTexTrans1T0",     "grTexTrans1T1",     "grTexTrans1T2",     "grTexTrans3T0",     "grTexTrans3T1",
    "grWorldT0",         "grWorldT1",         "grWorldT2",         "grCamera",          "waterFresnel",
    "waterPattern",      "waterAbsorption",   "grFogColor",        "grOne",             "waterSpecularColor"};
const char* const kWtrProgPixelNames[] = {"waterAbsorption", "waterFresnel", "waterPattern", "waterSpecularColor",
                                   "grFogColor"};

// The order is fixed by its users: WtrProgProgram takes the program kind from the index's parity,
// and the material pairs 0 with 1 and 2 with 3.
const WaterProgramText kWtrProgTexts[WaterProgramCount] = {
    {"surface.vsh", kSurfaceVs, uint32_t(std::size(kSurfaceVs))},
    {"surface.psh", kSurfacePs, uint32_t(std::size(kSurfacePs))},
    {"sun.vsh", kSunVs, uint32_t(std::size(kSunVs))},
    {"sun.psh", kSunPs, uint32_t(std::size(kSunPs))},
};

// Returns the cached handle, or creates the program and caches it. A null result does not count as
// cached, so a refused program is tried again on the next call.
Handle WtrProgProgram(uint32_t index) {
    static Handle programs[WaterProgramCount] = {};
    if (programs[index]) return programs[index];
    const WaterProgramText& t = kWtrProgTexts[index];
    std::vector<uint32_t> code(t.tokens, t.tokens + t.words);
    const bool vertex = index % 2 == 0;
    if (vertex) {
        ED_ASSERT(!code.empty() && code.back() == kWtrProgEndToken);
        // The fog step must come before the end token, hence end() - 1: a list ending in X,
        // 0x0000FFFF becomes X, 0xF000, 0x3, 0xC0010001, 0x0000FFFF.
        code.insert(code.end() - 1, {kWtrProgFogStep, kWtrProgTemporaries, kWtrProgFogOutput});
        programs[index] = GrMaterialProgramCreate(1, uint32_t(code.size() * 4), code.data(),
                                                  uint32_t(std::size(kWtrProgVertexNames)), kWtrProgVertexNames);
    } else {
        programs[index] = GrMaterialProgramCreate(GrMaterialProgramKindPixel, uint32_t(code.size() * 4), code.data(),
                                                  uint32_t(std::size(kWtrProgPixelNames)), kWtrProgPixelNames);
    }
    return programs[index];
}

}  // namespace

WaterProgramText WaterProgramTextOf(uint32_t index) {
    ED_ASSERT(index < WaterProgramCount);
    return kWtrProgTexts[index];
}

Handle WaterProgrammedMaterial(const MapWater* w, bool sunSpot) {
    const Handle pixels[2] = {WtrProgProgram(1), WtrProgProgram(3)}, vertices[2] = {WtrProgProgram(0), WtrProgProgram(2)};
    // A missing sun program matters only when the second pass is wanted; the surface alone still
    // gets its material.
    if (!pixels[0] || !vertices[0] || (sunSpot && (!pixels[1] || !vertices[1]))) return nullptr;
    const uint32_t passes = sunSpot ? 2 : 1;
    const Handle textures[6] = {w->bumpTexture, w->target, w->fresnelTexture, w->colorTexture, w->bumpTexture,
                                w->sunSpot};
    // The counts cut the flat arrays below into passes: entries 0 to 3 are the surface's stages, 4
    // and 5 the sun spot's.
    const uint32_t counts[2] = {4, 2};
    // 0x800: the stage's texture transform applies; 0x1000 divides by the third coordinate.
    constexpr uint32_t t = 0x800;
    // Entry 2, the fresnel texture, has neither flag, which goes with its transform of -1 below.
    const uint32_t flags[6] = {t, kWtrProgProjected | t, 0, t, t, kWtrProgProjected | t};
    const int32_t arrays[6] = {0, 1, 2, 3, 0, 1};
    // Stage transforms: bump 2, reflection 1, colour 0, sun spot 3.
    const int32_t transforms[6] = {2, 1, -1, 0, 2, 3};
    const uint32_t blends[2] = {kWtrProgBlendSurface, kWtrProgBlendAdd};
    return GrMaterialCreateProgrammed(passes, pixels, vertices, counts, textures, flags, arrays, transforms, blends,
                                      0, kWtrProgSortOrder);
}
