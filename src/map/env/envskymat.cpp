/*
 * Makes the graphics objects the sky is drawn with: programmed and fixed-function materials, the
 * sun billboard and 16-bit textures. A programmed material comes by one of two routes. On a
 * Direct3D 8 device it is put together from the program handles that EnvSkyCreatePrograms left in
 * the sky, so that call has to come first; otherwise it is read from material data built in
 * memory, which needs no handles. Both routes end in a check that the device can prepare the
 * material, and a null result sends the caller to the fixed dome.
 */
#include "map/env/envskymat.h"

#include <array>
#include <cmath>

#include "base/core/edassert.h"
#include "base/time/handle.h"
#include "graphics/device/grdev.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/image/grimage.h"
#include "graphics/material/grmatdx9s.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatwriter.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"

namespace {

#include "map/env/shaders/dome1_ps.inc"
#include "map/env/shaders/dome2_ps.inc"
#include "map/env/shaders/dome_vs.inc"
#include "map/env/shaders/horizon1_ps.inc"
#include "map/env/shaders/horizon2_ps.inc"
#include "map/env/shaders/horizon_vs.inc"

// The sort values put the dome (3) before the sun (4) and the horizon (7) in number, and the
// programmed and fixed domes share theirs so that either can stand in for the other.
constexpr uint32_t kDomeFlags = 192, kDomeSort = 3, kFixedFlags = 448, kHorizonFlags = 449, kHorizonSort = 7;
constexpr uint32_t kSunFlags = 448, kSunSort = 4, kSunOp = 7, kSunStage = 384;
// Direct3D 9 numbers for sampler states, render states and blend factors. The state numbers also
// serve as bit positions in the 32-bit masks below.
constexpr uint32_t kSampMagFilter = 5, kSampMinFilter = 6, kFilterLinear = 2;
constexpr uint32_t kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaBlendEnable = 27;
constexpr uint32_t kBlendOne = 2, kBlendInvSrcAlpha = 6;
// Without programs each further layer lies over the one below by its alpha: file op 6
// (the engine's op 7); file op 7 is the reversed blend.
constexpr uint32_t kSkyFileOpBlendByAlpha = 6;

// Packs a constant's place: first register in the low 16 bits, register count above. Reg(5, 1) is
// 0x10005, and a matrix in registers 0 to 3 is Reg(0, 4) = 0x40000.
uint32_t Reg(uint32_t index, uint32_t count) { return index + (count << 16); }

// The length comes from the array's type, so a program table must be passed as the array itself
// and not as a pointer.
template <size_t N>
std::vector<uint32_t> Tokens(const uint32_t (&a)[N]) {
    return {a, a + N};
}

// Writes one material that carries both a shader technique and plain texture stages over the same
// textures.
std::vector<uint8_t> EnvSkyBuildData(bool horizon, uint32_t entries) {
    // The dome has a base and a cloud texture per entry, the horizon a single one: two entries
    // give 4 and 2 textures.
    const uint32_t textures = horizon ? entries : 2 * entries;
    GrMatDx9sChunk chunk;
    // The mask says which states are set and the values follow by rising state number, here
    // magnification and then minification.
    for (uint32_t t = 0; t < textures; ++t)
        chunk.samplers.push_back({t, {(1u << kSampMagFilter) | (1u << kSampMinFilter), kFilterLinear, kFilterLinear}});
    if (horizon) {
        // The vertex program is pushed first and the pixel program second; the pass below refers
        // to them by these positions, 0 and 1. The registers named here must agree with the
        // assembled programs.
        chunk.programs.push_back({Tokens(kHorizonVs),
                                  {{"grWorldViewProj", Reg(0, 4)},
                                   {"skyHazeScale", Reg(5, 1)},
                                   {"skyCloudScroll2", Reg(6, 1)},
                                   {"grFogColor", Reg(7, 1)}}});
        // With a single entry there is nothing to cross-fade, so that pixel program has no weight
        // constant to bind.
        chunk.programs.push_back(entries == 1 ? GrMatDx9sProgram{Tokens(kHorizon1Ps), {}}
                                              : GrMatDx9sProgram{Tokens(kHorizon2Ps), {{"skyBlendWeights0", Reg(0, 1)}}});
    } else {
        chunk.programs.push_back({Tokens(kDomeVs),
                                  {{"grWorldViewProj", Reg(0, 4)},
                                   {"skyCloudScroll1", Reg(4, 1)},
                                   {"skyHazeScale", Reg(5, 1)}}});
        chunk.programs.push_back(entries == 1 ? GrMatDx9sProgram{Tokens(kDome1Ps), {}}
                                              : GrMatDx9sProgram{Tokens(kDome2Ps), {{"skyBlendWeights0", Reg(0, 1)}}});
    }
    GrMatDx9sPass pass;
    pass.vertex = 0;
    pass.pixel = 1;
    for (uint32_t t = 0; t < textures; ++t) pass.samplers.push_back(t);
    // The values after the masks go by rising state number: 19 gets One, 20 InvSrcAlpha, 27 gets
    // 1. The horizon is thus added in full over what is there times (1 - alpha); the dome sets no
    // blending.
    if (horizon)
        pass.render = {(1u << kRsSrcBlend) | (1u << kRsDestBlend) | (1u << kRsAlphaBlendEnable), 0, kBlendOne,
                       kBlendInvSrcAlpha, 1};
    chunk.techniques.push_back({"high", 0x101, 0x101, {pass}});
    GrMatWriterDesc m;
    m.header.texArrayRange = 1;
    m.header.textureCount = static_cast<uint8_t>(textures);
    // The lowest layer has op 0, and each later one covers those below by its own alpha.
    for (uint32_t t = 0; t < textures; ++t) {
        GrMatWriterStage stage;
        stage.op = t ? kSkyFileOpBlendByAlpha : 0;
        stage.texture = static_cast<int32_t>(t);
        m.stages.push_back(stage);
    }
    m.withShader = true;
    m.shader = GrMatWriteDx9sPayload(chunk);
    return GrMatWrite(m);
}

// Takes over the handle: a material the device cannot prepare is closed here, so the caller must
// not touch it after false. Without a device there is nothing to ask and any non-null material
// passes.
bool EnvSkyUsable(HGrMaterial material) {
    if (!material) return false;
    if (GrDevExists() && !GrDevPrepareMaterial(nullptr, material)) {
        HandleClose(material);
        return false;
    }
    return true;
}

// With no device the value is 0, so the Direct3D 8 bit reads as clear and the material data route
// is taken.
uint32_t EnvSkyCaps() { return GrDevExists() ? GrDevGetCap(nullptr, 19) : 0; }

}  // namespace

// The model takes its matrix from the top of the world stack, so it has to be set between the push
// and the pop; after the pop it would get the caller's matrix.
void EnvPlaceModel(HGrModel model, float scale, const Vec3& at) {
    GrTransPush(GrTransWorld);
    GrTransLoadIdentity(GrTransWorld);
    GrTransTranslate(GrTransWorld, &at);
    if (scale != 1) GrTransScaleUniform(GrTransWorld, scale);
    GrModelSetTransform(model, 0);
    GrTransPop(GrTransWorld, 1);
}

// The four blocks are built together on the first call and kept in a static, so the returned
// reference stays valid and later calls cost only the lookup.
const std::vector<uint8_t>& EnvSkyMaterialData(bool horizon, uint32_t entries) {
    ED_ASSERT(entries == 1 || entries == 2);
    static const std::array<std::vector<uint8_t>, 4> data = {EnvSkyBuildData(false, 1), EnvSkyBuildData(false, 2),
                                                             EnvSkyBuildData(true, 1), EnvSkyBuildData(true, 2)};
    // Dome 1 and 2 are at 0 and 1, horizon 1 and 2 at 2 and 3. An entry count outside 1 and 2
    // would pick a wrong block or index outside the array, hence the assertion.
    return data[(horizon ? 2 : 0) + entries - 1];
}

// Fills the slots by the layout the material functions index: pixel programs at entries - 1 for
// the dome and 2 + entries - 1 for the horizon, vertex programs at 0 for the horizon and 1 for the
// dome.
void EnvSkyCreatePrograms(EnvSky* sky) {
    // The Direct3D 8 device reads a program's constant register n as the engine constant
    // named n-th in its list, so each program gets a list laid out as its own registers
    // (the same layout as the programs' tables in the material data); one list for all
    // of them fed the dome's fog factor from the horizon's cloud scroll.
    static const char* const kDomeVsNames[] = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2",
                                               "grWorldViewProjT3", "skyCloudScroll1",   "skyHazeScale"};
    // The horizon's table in the material data has nothing at register 4. The name in that place
    // keeps skyHazeScale at 5, skyCloudScroll2 at 6 and grFogColor at 7; dropping it would shift
    // all three.
    static const char* const kHorizonVsNames[] = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2",
                                                  "grWorldViewProjT3", "skyCloudScroll1",   "skyHazeScale",
                                                  "skyCloudScroll2",   "grFogColor"};
    static const char* const kPixelNames[] = {"skyBlendWeights0"};
    const struct {
        const uint32_t* code;
        uint32_t words;
    } pixel[4] = {{kDome1Ps, std::size(kDome1Ps)},
                  {kDome2Ps, std::size(kDome2Ps)},
                  {kHorizon1Ps, std::size(kHorizon1Ps)},
                  {kHorizon2Ps, std::size(kHorizon2Ps)}};
    // The create call takes bytes, while the table holds counts of 32-bit words, hence the factor
    // 4.
    for (uint32_t i = 0; i < 4; ++i)
        sky->pixel[i] = GrMaterialProgramCreate(GrMaterialProgramKindPixel, pixel[i].words * 4, pixel[i].code,
                                                uint32_t(std::size(kPixelNames)), kPixelNames);
    sky->vertex[0] = GrMaterialProgramCreate(1, sizeof kHorizonVs, kHorizonVs, uint32_t(std::size(kHorizonVsNames)),
                                             kHorizonVsNames);
    sky->vertex[1] =
        GrMaterialProgramCreate(1, sizeof kDomeVs, kDomeVs, uint32_t(std::size(kDomeVsNames)), kDomeVsNames);
}

// The textures stay the caller's; the array must hold 2 * entries of them.
HGrMaterial EnvSkyProgrammedDome(EnvSky* sky, uint32_t entries, const HGrTexture textures[4]) {
    const uint32_t count = 2 * entries;
    if (!(EnvSkyCaps() & EnvSkyCapDirect3d8)) {
        const std::vector<uint8_t>& data = EnvSkyMaterialData(false, entries);
        HGrMaterial m = GrMaterialCreateFromData(uint32_t(data.size()), data.data(), count, textures, 0, nullptr, 0);
        return EnvSkyUsable(m) ? m : nullptr;
    }
    const HGrMaterialProgram ps = sky->pixel[entries - 1], vs = sky->vertex[1];
    // A transform of -1 leaves the texture coordinates alone: here the scroll reaches the vertex
    // program as the constant skyCloudScroll1, not through a texture transform as in the fixed
    // dome.
    const uint32_t stage[4] = {}, blend = 0;
    const int32_t arrays[4] = {}, transforms[4] = {-1, -1, -1, -1};
    HGrMaterial m = GrMaterialCreateProgrammed(1, &ps, &vs, &count, textures, stage, arrays, transforms, &blend,
                                               kDomeFlags, kDomeSort);
    return EnvSkyUsable(m) ? m : nullptr;
}

// Works like the dome's function, but with one texture per entry, so the entry count itself is
// passed as the texture count.
HGrMaterial EnvSkyProgrammedHorizon(EnvSky* sky, uint32_t entries, const HGrTexture textures[2]) {
    if (!(EnvSkyCaps() & EnvSkyCapDirect3d8)) {
        const std::vector<uint8_t>& data = EnvSkyMaterialData(true, entries);
        HGrMaterial m = GrMaterialCreateFromData(uint32_t(data.size()), data.data(), entries, textures, 0, nullptr, 0);
        return EnvSkyUsable(m) ? m : nullptr;
    }
    // The horizon's pixel programs follow the dome's two: one entry uses slot 2, two entries slot
    // 3.
    const HGrMaterialProgram ps = sky->pixel[2 + entries - 1], vs = sky->vertex[0];
    const uint32_t stage[2] = {}, blend = 0;
    const int32_t arrays[2] = {}, transforms[2] = {-1, -1};
    HGrMaterial m = GrMaterialCreateProgrammed(1, &ps, &vs, &entries, textures, stage, arrays, transforms, &blend,
                                               kHorizonFlags, kHorizonSort);
    return EnvSkyUsable(m) ? m : nullptr;
}

// The textures come in pairs, base then cloud, for each entry: t[0] and t[1], then t[2] and t[3].
// Layers are stacked in that order, and the result is not checked against the device as the
// programmed ones are.
HGrMaterial EnvSkyFixedDome(uint32_t entries, bool clouds, const HGrTexture t[4]) {
    // The cloud textures follow texture transform 0 (the scroll).
    if (entries == 1 && !clouds) {
        const uint32_t ops[1] = {0}, stages[1] = {768};
        return GrMaterialCreate(1, t, ops, stages, nullptr, nullptr, kFixedFlags, kDomeSort);
    }
    if (entries == 1) {
        const uint32_t ops[2] = {0, 7}, stages[2] = {768, 2816};
        const int32_t arrays[2] = {}, transforms[2] = {-1, 0};
        return GrMaterialCreate(2, t, ops, stages, arrays, transforms, kFixedFlags, kDomeSort);
    }
    if (!clouds) {
        // Without clouds the odd places are skipped, so the two bases have to be gathered into an
        // array of their own.
        const HGrTexture bases[2] = {t[0], t[2]};
        const uint32_t ops[2] = {0, 7}, stages[2] = {768, 786};
        return GrMaterialCreate(2, bases, ops, stages, nullptr, nullptr, kFixedFlags, kDomeSort);
    }
    // Both cloud layers name transform 0 and so scroll together, while the bases have -1 and stand
    // still. The second pair's stage words are the first pair's plus 18.
    const uint32_t ops[4] = {0, 7, 7, 7}, stages[4] = {768, 2816, 786, 2834};
    const int32_t arrays[4] = {}, transforms[4] = {-1, 0, -1, 0};
    return GrMaterialCreate(4, t, ops, stages, arrays, transforms, kFixedFlags, kDomeSort);
}

// Replaces the sun model. The old one is closed first, so a group without a texture or with size
// 0, or a texture that fails to open, leaves the sky without a sun. The direction must be of unit
// length for the sun to lie on the dome's radius.
void EnvSkyBuildSun(EnvSky* sky, const EnvSkyGroup& group, const Vec3& sun) {
    if (sky->sunModel) HandleClose(sky->sunModel), sky->sunModel = nullptr;
    if (!group.sunTexture || group.sunSize == 0) return;
    HGrTexture texture = GrTextureOpen(group.sunTexture, 0);
    if (!texture) return;
    const Vec3 d{-sun.x, -sun.y, -sun.z};
    const Vec3 c{d.x * sky->radius, d.y * sky->radius, d.z * sky->radius};
    // The first axis is horizontal and at right angles to the view of the sun. Straight up or down
    // it has no length, and the x axis is taken instead of dividing by zero.
    Vec3 a{d.y, -d.x, 0};
    float l = std::sqrt(a.x * a.x + a.y * a.y);
    a = l > 0 ? Vec3{a.x / l, a.y / l, 0} : Vec3{1, 0, 0};
    // The second axis is the cross product of the first and d. For d = (1, 0, 0) the first is (0,
    // -1, 0) and this one (0, 0, 1), which is down, as up is -z; so v grows downwards over the
    // picture.
    Vec3 b{a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x};
    l = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    b = {b.x / l, b.y / l, b.z / l};
    // Half the edge length: size 0.1 gives 2500, a square 5000 wide. It does not follow the
    // radius.
    const float h = group.sunSize * 25000.0f;
    EnvSkyVertex v[4];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        const float s = corners[i][0] * h, t = corners[i][1] * h;
        v[i] = {{c.x + a.x * s + b.x * t, c.y + a.y * s + b.y * t, c.z + a.z * s + b.z * t},
                0xFFFFFFFFu,
                (corners[i][0] + 1) / 2,
                (corners[i][1] + 1) / 2};
    }
    uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset g = GrGeosetCreate(4, 0x0109, v, 6, idx, 0);
    const uint32_t op = kSunOp, stage = kSunStage;
    HGrMaterial m = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, kSunFlags, kSunSort);
    // Each local handle is closed once the object that uses it has been made, which leaves the
    // model as the one handle to keep.
    HandleClose(texture);
    sky->sunModel = GrModelCreate(1, &g, &m, nullptr, nullptr);
    HandleClose(g);
    HandleClose(m);
    GrModelSetLayer(sky->sunModel, 4);
    // The corners already contain the offset to the sun, so the model itself is placed at the
    // origin.
    EnvPlaceModel(sky->sunModel);
}

// Decodes the file in whatever format it has, then converts it into a new image.
HGrTexture EnvSkyLoad565(const char16_t* name) {
    ImgImage* image = nullptr;
    ImgFormat format = ImgFormatNone;
    ImgSize size{};
    uint32_t levels = 0;
    if (!GrImageLoadFile(name, &image, nullptr, &format, &size, &levels) || !image) return nullptr;
    // A single level is allocated and copied, so further levels in the file are not used.
    ImgImage* out = GrImageAlloc(ImgFormatRgb565, &size, 1, nullptr);
    GrImageBlt(out, nullptr, ImgFormatRgb565, image, nullptr, format, &size, 1, 0);
    GrImageFree(image);
    // The converted image is handed over to the texture by the flag and is therefore not freed
    // here, unlike the source image.
    return GrTextureCreate(out, ImgFormatRgb565, &size, 1, GrTexFlagHandOver);
}

// The order here is not that of the sky's slots: the dome's vertex program comes first. Sizes are
// in 32-bit words, and the pointers refer to static tables, so the result may be kept.
EnvSkyProgramText EnvSkyProgramOf(uint32_t index) {
    static const EnvSkyProgramText kPrograms[EnvSkyProgramCount] = {
        {"dome.vsh", kDomeVs, uint32_t(std::size(kDomeVs))},
        {"horizon.vsh", kHorizonVs, uint32_t(std::size(kHorizonVs))},
        {"dome1.psh", kDome1Ps, uint32_t(std::size(kDome1Ps))},
        {"dome2.psh", kDome2Ps, uint32_t(std::size(kDome2Ps))},
        {"horizon1.psh", kHorizon1Ps, uint32_t(std::size(kHorizon1Ps))},
        {"horizon2.psh", kHorizon2Ps, uint32_t(std::size(kHorizon2Ps))},
    };
    ED_ASSERT(index < EnvSkyProgramCount);
    return kPrograms[index];
}
