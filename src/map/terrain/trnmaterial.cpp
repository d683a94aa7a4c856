/*
 * Chooses and builds the materials of terrain chunks and changes the settings they are made from.
 * When a texture task is finished, its blended images become textures, the render mode and the
 * chunk's height pick overlay, shiny or base drawing, and the chunk receives the light texture and
 * the material. Each choice is tested against the device's capabilities and falls back to a
 * simpler one when creation fails or a trial is refused. The atlas, the shiny texture and the
 * trial results are kept in the terrain's TrnTex, so work on one chunk affects later ones. The
 * setters store a value and then redo the chunks in view, some of them flushing the tasks around
 * the change.
 */
#include "map/terrain/trnmaterial.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/image/grimage.h"
#include "graphics/material/grmaterial.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnmatdata.h"
#include "map/terrain/trnprog.h"
#include "map/terrain/trntile.h"

namespace {

// With no device the capabilities read as 0, so the choices below take the path without stages and
// without shine.
uint32_t DefaultCaps() { return GrDevExists() ? GrDevGetCap(nullptr, GrDevValueCaps) : 0; }
// The position is ignored: each chunk gets the same solid grey cube unless another source is set.
Handle DefaultCube(float, float, float) {
    const ArgbColor grey = 0xFF808080;
    return GrBuildSolidCubeTexture(&grey, 0);
}

// With no device this refuses, and Try would then record the choice as refused.
bool DefaultPrepare(Handle m) { return GrDevExists() && GrDevPrepareMaterial(nullptr, m); }

// These three are replaced through the setters below, which put the default back for null, so
// callers use them without a null test.
TrnCapsFn g_caps = &DefaultCaps;
TrnPrepareFn g_prepare = &DefaultPrepare;
TrnCubeFn g_cube = &DefaultCube;

// True only if every one of the bits is present: caps 0x1 against bits 0x3 gives false.
bool Has(uint32_t caps, uint32_t bits) { return (caps & bits) == bits; }

// The trial rule: a choice not tried yet is prepared on the device once; a refusal
// is remembered (the flag becomes 0) and the caller goes on to the next choice.
Handle Try(uint32_t* flag, Handle m) {
    // A material that could not be created leaves the flag as it was, so the trial is still open
    // for the next chunk.
    if (!m) return nullptr;
    // Bit 0 means untried and bit 1 accepted: a flag of 1 becomes 2 or 0. A flag of 0 would also
    // return the material here, so callers must test for a refused choice before they build one.
    if (!(*flag & 1)) return m;
    *flag &= ~1u;
    if (g_prepare(m)) {
        *flag |= 2;
        return m;
    }
    // The refused material belongs to this function, as the caller only sees null and goes on to
    // its next choice.
    HandleClose(m);
    *flag &= ~2u;
    return nullptr;
}

// The tile atlas: each tile's 256 x 256 DXT3 image in its slot, in 6 levels; slot 0
// (and any slot no tile fills) is blank: alpha 0 over mid grey 0x8410, so the blank
// layers of a cell, filtered at slot edges, fade to grey rather than to black.
constexpr uint32_t kAtlasLevels = 6;
constexpr uint8_t kAtlasBlankBlock[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};

// Gives null for an empty layout or a failed allocation; Atlas then puts a white texture in its
// place.
Handle MakeAtlas(const TrnTex* tex) {
    const TrnAtlasLayout& a = tex->atlas;
    if (!a.columns || !a.rows) return nullptr;
    const ImgSize size{256 * a.columns, 256 * a.rows};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt3, &size, kAtlasLevels, nullptr);
    if (!image) return nullptr;
    for (uint32_t l = 0; l < kAtlasLevels; ++l) {
        // Sizes are in blocks of 4 x 4 texels. A slot is 64 blocks wide at level 0 and 2 at level
        // 5, so it covers whole blocks at each of the six levels.
        const uint32_t rowBlocks = (size.width >> l) / 4, slotBlocks = (256u >> l) / 4;
        auto* level = static_cast<uint8_t*>(image[l]);
        const size_t blocks = size_t{rowBlocks} * ((size.height >> l) / 4);
        // The whole level is blanked first because the loop below writes only the slots of tiles
        // that have an image.
        for (size_t b = 0; b < blocks; ++b) memcpy(level + 16 * b, kAtlasBlankBlock, 16);
        for (uint32_t i = 0; i < tex->tiles.Count(); ++i) {
            const TrnTile* tile = tex->tiles[i];
            if (!tile || !tile->main) continue;
            // Tile i goes to slot i + 1, which keeps slot 0 blank, so the layout needs one slot
            // more than the highest tile index plus one. With 4 columns tile 5 takes slot 6,
            // column 2 of row 1; at level 0 its first block is 64 * 256 + 2 * 64 = 16512.
            const uint32_t slot = i + 1, sx = slot % a.columns, sy = slot / a.columns;
            const auto* src = static_cast<const uint8_t*>(tile->main[l]);
            // Copied one block row at a time, since a row of the atlas is wider than a row of the
            // tile.
            for (uint32_t by = 0; by < slotBlocks; ++by)
                memcpy(level + (size_t{sy * slotBlocks + by} * rowBlocks + sx * slotBlocks) * 16,
                       src + size_t{by} * slotBlocks * 16, size_t{slotBlocks} * 16);
        }
    }
    // The image is handed over with the flag and so is not freed here.
    return GrTextureCreate(image, ImgFormatDxt3, &size, kAtlasLevels, GrTexFlagHandOver | GrTexFlagLevelCount);
}

// The texture is made on first use and kept, the white replacement included, so a failed atlas is
// not tried again while that handle stays set. Callers borrow the handle and must not close it.
Handle Atlas(TrnTex* tex) {
    if (!tex->atlasTexture) tex->atlasTexture = MakeAtlas(tex);
    if (!tex->atlasTexture) {
        const ArgbColor white = 0xFFFFFFFF;
        tex->atlasTexture = GrBuildSolidTexture(&white);
    }
    return tex->atlasTexture;
}

// The sampling lists of the programmed and staged choices take the sampling flags
// current when the first of them is made, once per process.
uint32_t ProgramSampling(const TrnTex* tex) {
    // The static takes its value from whichever TrnTex comes first and serves every later one. The
    // basic blends read tex->samplingFlags directly and so do follow later changes.
    static const uint32_t F = tex->samplingFlags;
    return F;
}

// A trial value of 0 means refused; 1 (untried) and 2 (accepted) both let the program be used.
bool ProgramsUsable(uint32_t caps, uint32_t trial) {
    return trial && Has(caps, TrnCapPixel14 | TrnCapPixelPrograms);
}

// One programmed pass of the terrain's pixel program over its textures.
Handle Programmed(TrnProgramId pixel, uint32_t count, const Handle textures[], const uint32_t sampling[],
                  const int32_t arrays[]) {
    // A missing program gives null, which Try passes on without using up the trial.
    const Handle pixels[1] = {TrnProgram(pixel)};
    if (!pixels[0]) return nullptr;
    const uint32_t counts[1] = {count}, pass[1] = {0};
    return GrMaterialCreateProgrammed(1, pixels, nullptr, counts, textures, sampling, arrays, nullptr, pass,
                                      0x1000400, 1);
}

// Two programmed passes: the base pass, then the shine added by a reflection pass.
Handle ProgrammedShiny(TrnProgramId base, TrnProgramId pixel, TrnProgramId vertex, const uint32_t counts[2],
                       const Handle textures[], const uint32_t sampling[], const int32_t arrays[]) {
    // The textures are listed pass by pass: the first counts[0] belong to the base pass and the
    // next counts[1] to the shine.
    const Handle pixels[2] = {TrnProgram(base), TrnProgram(pixel)};
    const Handle vertices[2] = {nullptr, TrnProgram(vertex)};
    // The first vertex entry is null on purpose and is not tested: only the shine pass brings a
    // vertex program of its own.
    if (!pixels[0] || !pixels[1] || !vertices[1]) return nullptr;
    const uint32_t pass[2] = {0, 3};
    return GrMaterialCreateProgrammed(2, pixels, vertices, counts, textures, sampling, arrays, nullptr, pass,
                                      0x1000400, 1);
}

// With stages: the program on trial, then the staged material on trial, else the
// basic blend of the three tile layers. Without stages the material data blends the
// light in (the basic blend serves only a chunk without a light texture).
Handle HighBase(TrnTex* tex, Handle light) {
    const uint32_t caps = g_caps();
    Handle atlas = Atlas(tex);
    if (!Has(caps, TrnCapStages)) {
        const Handle textures[4] = {atlas, atlas, atlas, light};
        // Null when any texture is missing, for example the light, and then the basic blend at the
        // end is used.
        Handle m = TrnDataMaterial(tex->variant ? TrnDataBlock::HighBaseVariant : TrnDataBlock::HighBase, textures, 0);
        if (m) return m;
    }
    // Trial 0 is for this program, trial 1 for the staged material and trial 2 for the low-detail
    // program, so a refusal of one leaves the others open.
    if (Has(caps, TrnCapStages) && ProgramsUsable(caps, tex->programTrial[0])) {
        const uint32_t F = ProgramSampling(tex);
        const Handle textures[4] = {atlas, atlas, atlas, light};
        const uint32_t sampling[4] = {F, F, F, 0x180};
        const int32_t arrays[4] = {0, 1, 2, 3};
        // The material is built anew for each chunk; only the preparation on the device is limited
        // to the first time.
        Handle m = Try(&tex->programTrial[0], Programmed(TrnProgramId::PixelHigh, 4, textures, sampling, arrays));
        if (m) return m;
    }
    if (Has(caps, TrnCapStages) && tex->programTrial[1]) {
        const uint32_t F = ProgramSampling(tex);
        const uint32_t blend[1] = {0}, counts[1] = {4};
        const uint32_t args[4] = {3, 3, 3, 0x30};
        // The fourth layer has no texture, hence its array index of -1; the light texture takes no
        // part in this choice.
        const Handle textures[4] = {atlas, atlas, atlas, nullptr};
        const uint32_t colorOps[4] = {0, 7, 7, 13}, alphaOps[4] = {16, 16, 16, 16};
        const uint32_t sampling[4] = {F, F, F, 0};
        const int32_t arrays[4] = {0, 1, 2, -1};
        Handle m = Try(&tex->programTrial[1], GrMaterialCreateStages(1, blend, counts, 4, args, textures, colorOps,
                                                                     alphaOps, sampling, arrays, nullptr, 0x1000000, 1));
        if (m) return m;
    }
    // This engine's layer flag 0x2 combines a layer with the lit colour: it belongs on
    // the first layer only, or the transition layers' clear texels would blank it.
    const uint32_t F = tex->samplingFlags;
    // The one atlas is bound three times, each layer reading it through its own set of
    // coordinates.
    const Handle textures[3] = {atlas, atlas, atlas};
    const uint32_t ops[3] = {0, 7, 7}, sampling[3] = {F | 0x62, F, F};
    const int32_t arrays[3] = {0, 1, 2};
    return GrMaterialCreate(3, textures, ops, sampling, arrays, nullptr, 0, 1);
}

// With stages: the program on trial, else the colour texture alone. Without stages
// the material data blends the light in.
Handle LowBase(TrnTex* tex, Handle colour, Handle light) {
    // Unlike HighBase there is no staged trial here: a refused program leads straight to the
    // single lit layer.
    const uint32_t caps = g_caps();
    if (!Has(caps, TrnCapStages)) {
        const Handle textures[2] = {colour, light};
        Handle m = TrnDataMaterial(tex->variant ? TrnDataBlock::LowBaseVariant : TrnDataBlock::LowBase, textures, 0);
        if (m) return m;
    }
    if (Has(caps, TrnCapStages) && ProgramsUsable(caps, tex->programTrial[2])) {
        const Handle textures[2] = {colour, light};
        const uint32_t sampling[2] = {ProgramSampling(tex), 0x180};
        Handle m = Try(&tex->programTrial[2], Programmed(TrnProgramId::PixelLow, 2, textures, sampling, nullptr));
        if (m) return m;
    }
    const uint32_t ops[1] = {0}, sampling[1] = {tex->samplingFlags | 0x62};
    return GrMaterialCreate(1, &colour, ops, sampling, nullptr, nullptr, 0, 1);
}

// The shiny texture, made on first need as a small solid one; whichever detail path
// needs it first decides its colour.
Handle Shiny(TrnTex* tex, ArgbColor colour) {
    // The colour counts only while no texture exists: once the high path has made it from
    // 0xFF0000FF, the low path gets that one and its own 0xFF8080FF is ignored.
    if (!tex->shiny.texture) tex->shiny.texture = GrBuildSolidTexture(&colour);
    return tex->shiny.texture;
}

// Draws the ground layers with the overlay as the last layer. Only the overlay has a transform
// (index 0); -1 means none. An overlay texture must be set before any chunk is finished in mode 1.
Handle Overlay(TrnTex* tex, Handle first, bool high) {
    ED_ASSERT_MSG(tex->overlay, "Overlay mode without an overlay texture\n");
    const uint32_t F = tex->samplingFlags;
    if (high) {
        const Handle textures[4] = {first, first, first, tex->overlay};
        const uint32_t ops[4] = {0, 7, 7, 3}, sampling[4] = {F, F, F, 0x980};
        const int32_t arrays[4] = {0, 1, 2, 3}, transforms[4] = {-1, -1, -1, 0};
        return GrMaterialCreate(4, textures, ops, sampling, arrays, transforms, 0, 1);
    }
    const Handle textures[2] = {first, tex->overlay};
    const uint32_t ops[2] = {0, 3}, sampling[2] = {F, 0x980};
    const int32_t transforms[2] = {-1, 0};
    return GrMaterialCreate(2, textures, ops, sampling, nullptr, transforms, 0, 1);
}

// Compares the negated lowest value with the limit: with a height of 100, a lowest of -50 gives 50
// and shines, while -150 gives 150 and does not. A strength of 0 turns the shine off for every
// chunk.
bool WantsShine(const TrnTex* tex, const TrnChunk* c) {
    return tex->shiny.strength != 0 && -c->lowest <= tex->shiny.height;
}

// Works only while a texture task is current, so the finish functions must be called from within
// one.
TrnChunk* CurrentChunk(Terrain* t) {
    TrnTextureTask* task = TrnTaskCurrentTexture(&t->tasks);
    ED_ASSERT_MSG(task, "No texture task is current\n");
    TrnChunk* c = TrnChunkGet(&t->chunks, task->x, task->y);
    ED_ASSERT(c);
    return c;
}

// Ends the caller's ownership: both handles are closed once the chunk has been given them, so they
// must not be used or closed afterwards. The light may be null.
void Hand(TrnChunk* c, Handle light, Handle material) {
    TrnChunkSetLightTexture(c, light);
    TrnChunkSetMaterial(c, material);
    HandleCloseSafe(light);
    HandleCloseSafe(material);
}

// Limited to the rectangle of the current update view; the flags say whether geometry or only
// light is redone.
void Redo(Terrain* t, uint32_t flags) { TrnRefreshRect(t, t->update.view, flags); }

void SetConst(const char* name, const float v[4]) {
    GrDevSetConstant(nullptr, GrMatConstRegisterOne(name), v);
}

}  // namespace

// Null restores the default, here and in the two setters below.
void TrnSetCapsSource(TrnCapsFn fn) { g_caps = fn ? fn : &DefaultCaps; }
void TrnSetPrepareSource(TrnPrepareFn fn) { g_prepare = fn ? fn : &DefaultPrepare; }
void TrnSetCubeSource(TrnCubeFn fn) { g_cube = fn ? fn : &DefaultCube; }

// The shiny choices: bumped reflection from detail 3, plain reflection, else the
// base; each needs vertex programs. With stages they are programmed materials,
// without them material data.
constexpr uint32_t kShinyFlags = 0x1000000;

// Tries bumped reflection, then plain reflection, then the base. The shiny choices do not go
// through Try: only a null from creation moves on to the next one. The cube is needed only when
// shiny is set, and the caller still owns it and the light.
Handle TrnMaterialHigh(TrnTex* tex, Handle light, Handle cube, bool shiny) {
    const uint32_t caps = g_caps();
    if (shiny && Has(caps, TrnCapPixel14 | TrnCapVertexPrograms)) {
        const bool stages = Has(caps, TrnCapStages);
        const uint32_t F = stages ? ProgramSampling(tex) : tex->samplingFlags;
        Handle atlas = Atlas(tex);
        if (tex->detail > 2) {
            Handle s = Shiny(tex, 0xFF0000FF);
            Handle m;
            if (stages) {
                // Four textures for the base pass, then four for the shine: the shiny texture is
                // sampled three times before the cube, in the same order as the samplers of the
                // material data's shine pass.
                const Handle textures[8] = {atlas, atlas, atlas, light, s, s, s, cube};
                const uint32_t counts[2] = {4, 4}, sampling[8] = {F, F, F, 0x180, 0, 0, 0, 0};
                const int32_t arrays[8] = {0, 1, 2, 3, 0, 0, 0, 0};
                m = ProgrammedShiny(TrnProgramId::PixelHigh, TrnProgramId::PixelBump, TrnProgramId::VertexBump,
                                    counts, textures, sampling, arrays);
            } else {
                // Material data names each texture once; its shine pass refers to the shiny
                // sampler three times by itself.
                const Handle textures[6] = {atlas, atlas, atlas, light, s, cube};
                m = TrnDataMaterial(TrnDataBlock::HighBump, textures, kShinyFlags);
            }
            // Failure here is not final: the plain reflection needs no shiny texture and may still
            // succeed.
            if (m) return m;
        }
        Handle m;
        if (stages) {
            const Handle textures[5] = {atlas, atlas, atlas, light, cube};
            const uint32_t counts[2] = {4, 1}, sampling[5] = {F, F, F, 0x180, 0};
            const int32_t arrays[5] = {0, 1, 2, 3, 0};
            m = ProgrammedShiny(TrnProgramId::PixelHigh, TrnProgramId::PixelReflect, TrnProgramId::VertexReflect,
                                counts, textures, sampling, arrays);
        } else {
            const Handle textures[5] = {atlas, atlas, atlas, light, cube};
            m = TrnDataMaterial(TrnDataBlock::HighReflect, textures, kShinyFlags);
        }
        // Without a light texture the material data gives null, so such a chunk ends up in
        // HighBase.
        if (m) return m;
    }
    return HighBase(tex, light);
}

// Follows the same order as TrnMaterialHigh, with one colour texture in place of the three atlas
// layers. The array lists are null because a single set of coordinates serves the base pass.
Handle TrnMaterialLow(TrnTex* tex, Handle colour, Handle light, Handle cube, bool shiny) {
    const uint32_t caps = g_caps();
    if (shiny && Has(caps, TrnCapPixel14 | TrnCapVertexPrograms)) {
        const bool stages = Has(caps, TrnCapStages);
        const uint32_t F = stages ? ProgramSampling(tex) : tex->samplingFlags;
        if (tex->detail > 2) {
            Handle s = Shiny(tex, 0xFF8080FF);
            Handle m;
            if (stages) {
                // Two textures for the base pass, then four for the shine, matching counts {2, 4}.
                const Handle textures[6] = {colour, light, s, s, s, cube};
                const uint32_t counts[2] = {2, 4}, sampling[6] = {F, 0x180, 0, 0, 0, 0};
                m = ProgrammedShiny(TrnProgramId::PixelLow, TrnProgramId::PixelBump, TrnProgramId::VertexBump,
                                    counts, textures, sampling, nullptr);
            } else {
                const Handle textures[4] = {colour, light, s, cube};
                m = TrnDataMaterial(TrnDataBlock::LowBump, textures, kShinyFlags);
            }
            if (m) return m;
        }
        Handle m;
        if (stages) {
            const Handle textures[3] = {colour, light, cube};
            const uint32_t counts[2] = {2, 1}, sampling[3] = {F, 0x180, 0};
            m = ProgrammedShiny(TrnProgramId::PixelLow, TrnProgramId::PixelReflect, TrnProgramId::VertexReflect,
                                counts, textures, sampling, nullptr);
        } else {
            const Handle textures[3] = {colour, light, cube};
            m = TrnDataMaterial(TrnDataBlock::LowReflect, textures, kShinyFlags);
        }
        if (m) return m;
    }
    return LowBase(tex, colour, light);
}

// Returns false without changing anything when the units do not cover the cost, so the same task
// can be finished in a later call.
bool TrnTexFinishHi(Terrain* t, TrnUnits* units) {
    TrnChunk* c = CurrentChunk(t);
    ED_ASSERT_MSG(c->level == 0, "High-detail finish at a level other than 0\n");
    if (*units < TrnFinishHiCost) return false;
    *units -= TrnFinishHiCost;
    TrnTex& tex = t->tex;
    const ImgSize size{256, 256};
    // 256 texels halve down to 1 in 9 levels, so this is the full chain.
    Handle light = tex.lightImage ? GrTextureCreate(tex.lightImage, ImgFormatDxt5, &size, 9, GrTexFlagHandOver) : nullptr;
    // Cleared because the image has been handed to the texture; the pointer must not be used
    // again.
    tex.lightImage = nullptr;
    Handle material;
    // Overlay mode ignores the light for drawing, but the chunk is still given the light texture
    // below.
    if (tex.mode == 1) {
        material = Overlay(&tex, Atlas(&tex), true);
    } else if (WantsShine(&tex, c)) {
        Handle cube = g_cube(c->originX, c->originY, c->lowest);
        // The cube is made for this chunk alone, so its handle is closed as soon as the material
        // has been chosen.
        material = TrnMaterialHigh(&tex, light, cube, true);
        HandleCloseSafe(cube);
    } else {
        material = TrnMaterialHigh(&tex, light, nullptr, false);
    }
    Hand(c, light, material);
    return true;
}

bool TrnTexFinishLo(Terrain* t, TrnUnits* units) {
    TrnChunk* c = CurrentChunk(t);
    // A level outside 0 to 3 is treated as 3, which keeps the cost lookup within its table.
    const uint32_t L = c->level >= 0 && c->level <= 3 ? uint32_t(c->level) : 3;
    const uint32_t cost = TrnFinishLoCost[L];
    // The threshold is capped at 1000 units, but the full cost is charged.
    if (*units < std::min(cost, 1000u)) return false;
    *units -= cost;
    TrnTex& tex = t->tex;
    // Each level halves both sizes: level 0 has 1024 colour and 256 light texels a side, level 3
    // has 128 and 32.
    const ImgSize colourSize{1024u >> L, 1024u >> L}, lightSize{256u >> L, 256u >> L};
    Handle colour = tex.blendImage ? GrTextureCreate(tex.blendImage, ImgFormatDxt1, &colourSize,
                                                     GrImageMipCount(&colourSize), 0x11)
                                   : nullptr;
    Handle light = tex.lightImage ? GrTextureCreate(tex.lightImage, ImgFormatDxt5, &lightSize,
                                                    GrImageMipCount(&lightSize), GrTexFlagHandOver)
                                  : nullptr;
    tex.blendImage = tex.lightImage = nullptr;
    // The low materials need a colour texture, so white replaces a missing one. A missing light
    // stays null, and without stages that leads to the colour texture alone.
    if (!colour) {
        const ArgbColor white = 0xFFFFFFFF;
        colour = GrBuildSolidTexture(&white);
    }
    Handle material;
    if (tex.mode == 1) {
        material = Overlay(&tex, colour, false);
    } else if (WantsShine(&tex, c)) {
        Handle cube = g_cube(c->originX, c->originY, c->lowest);
        material = TrnMaterialLow(&tex, colour, light, cube, true);
        HandleCloseSafe(cube);
    } else {
        material = TrnMaterialLow(&tex, colour, light, nullptr, false);
    }
    Hand(c, light, material);
    // Hand closes only the light and the material, so the colour is closed here.
    HandleCloseSafe(colour);
    return true;
}

// The first flush finishes waiting tasks under the old mode, so that no chunk mixes the two; the
// second finishes the redone ones before returning. Setting the mode already in use costs nothing.
void TrnSetRenderMode(Terrain* t, uint32_t mode) {
    ED_ASSERT(t && t->state == 0);
    ED_ASSERT(mode <= 1);
    if (t->tex.mode == mode) return;
    TrnFlushTasks(t);
    t->tex.mode = mode;
    Redo(t, TrnRedoGeometry);
    TrnFlushTasks(t);
}

// Keeps a duplicate, so the caller still owns its handle. The old duplicate is closed first, so
// the handle passed in must be one the caller holds itself. Null removes the overlay, which is
// valid only outside overlay mode.
void TrnSetOverlayTexture(Terrain* t, Handle texture) {
    ED_ASSERT(t && t->state == 0);
    HandleCloseSafe(t->tex.overlay);
    t->tex.overlay = texture ? HandleDuplicate(texture) : nullptr;
    Redo(t, TrnRedoGeometry);
}

// Flushes on both sides of the change for the same reason as TrnSetRenderMode: the base blocks are
// chosen by the variant at the time a chunk is finished.
void TrnSetVariant(Terrain* t, uint32_t variant) {
    ED_ASSERT(t && t->state == 0);
    if (t->tex.variant == variant) return;
    TrnFlushTasks(t);
    TrnTexSetVariant(&t->tex, variant);
    Redo(t, TrnRedoGeometry);
    TrnFlushTasks(t);
}

// Only the light is redone, and unlike the mode and variant setters this does not flush.
void TrnSetSunAngle(Terrain* t, float radians) {
    ED_ASSERT(t && t->state == 0);
    TrnTexSetSunAngle(&t->tex, radians);
    Redo(t, TrnRedoLight);
}

void TrnSetShadowColor(Terrain* t, uint16_t rgb565) {
    ED_ASSERT(t && t->state == 0);
    TrnTexSetShadowColor(&t->tex, rgb565);
    Redo(t, TrnRedoLight);
}

// Limits the brightest channel to 15 percent (38.25 of 255) and packs the result as 565; the alpha
// byte is ignored.
uint16_t TrnShadowColorFromArgb(uint32_t argb) {
    uint32_t c[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
    const uint32_t top = std::max({c[0], c[1], c[2]});
    // All three channels shrink by the same factor, which keeps the hue. Red 128, green 64, blue
    // 32 become 38, 19, 10. Black fails the test, so top is never 0 in the division.
    if (float(top) / 255.0f > 0.15f)
        for (uint32_t& v : c) v = uint32_t(std::lround(float(v) * (0.15f * 255.0f) / float(top)));
    // Adding 128 rounds to the nearest step: 38, 19, 10 give 5, 5, 1, packed as 0x28A1.
    const uint32_t r = (c[0] * 31 + 128) / 255, g = (c[1] * 63 + 128) / 255, b = (c[2] * 31 + 128) / 255;
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

void TrnSetShadowColorArgb(Terrain* t, uint32_t argb) { TrnSetShadowColor(t, TrnShadowColorFromArgb(argb)); }

void TrnSetAmbient(Terrain* t, float ambient) {
    ED_ASSERT(t && t->state == 0);
    TrnTexSetAmbient(&t->tex, ambient);
    Redo(t, TrnRedoLight);
}

void TrnSetSunTerm(Terrain* t, float term) {
    ED_ASSERT(t && t->state == 0);
    TrnTexSetSunTerm(&t->tex, term);
    Redo(t, TrnRedoLight);
}

// Turns the shiny settings into the constants that the shine programs read by name. A height of
// 100 gives a fade factor of -0.005, and a scale of 0 is sent as 0 instead of being divided by.
void TrnTexSendShinyConstants(const TrnTex* tex) {
    const TrnShiny& s = tex->shiny;
    const float scale = s.scale != 0 ? 1.0f / s.scale : 0.0f;
    // A height of 0 gives no shine rather than an infinite fade factor.
    const float fade = s.height != 0 ? -1.0f / (2.0f * s.height) : 0.0f;
    const float shinyScale[4] = {scale, scale, scale, scale};
    const float strength[4] = {s.strength, s.strength, s.strength, s.strength};
    const float height[4] = {fade, 0, 0, 0};
    const float nscale[4] = {s.normalScale, 0, 0, 0};
    const float one[4] = {1, 0, 0, 0};
    const float step[4] = {-0.472f, 17.857141f, -2, 3};
    SetConst("trnShinyScale", shinyScale);
    const float none[4] = {0, 0, 0, 0};
    // WantsShine still accepts a chunk with a lowest of 0 or more when the height is 0, so the
    // strength is sent as zero too.
    SetConst("trnShinyStrength", s.height != 0 ? strength : none);
    SetConst("trnShinyHeight", height);
    SetConst("trnNScale", nscale);
    SetConst("trnConst0", one);
    SetConst("trnShinyStep", step);
}

// Computes the ambient colour and the sum of sun and ambient, the sun being scaled by the
// direction's z. Red 255 at d = 1 and z = 0.5 with ambient red 51 at a = 1 gives 0.2 and 0.7. Only
// the sum is capped at 1.
void TrnSetLightConstants(uint32_t diffuse, float d, uint32_t ambient, float a, const float direction[3],
                          float out[2][4]) {
    // The ids are looked up on the first call and kept; 0 stands for not yet registered.
    static uint32_t ambientId = 0, sumId = 0;
    if (!ambientId) {
        ambientId = GrMatConstRegisterOne("lightAmbient");
        sumId = GrMatConstRegisterOne("lightDiffusePlusAmbient");
    }
    auto ch = [](uint32_t argb, int shift) { return float((argb >> shift) & 0xFF) / 255.0f; };
    const float z = direction[2];
    float values[2][4];
    for (int i = 0; i < 3; ++i) {
        // Shifts of 16, 8 and 0 pick red, green and blue; the alpha bytes are ignored and the
        // fourth component is set to 1.
        const int shift = 16 - 8 * i;
        values[0][i] = ch(ambient, shift) * a;
        values[1][i] = std::min(1.0f, ch(diffuse, shift) * d * z + ch(ambient, shift) * a);
    }
    values[0][3] = values[1][3] = 1;
    // Without a device nothing is sent, but the values still reach out, which may be null if the
    // caller does not want them.
    if (GrDevExists()) {
        GrDevSetConstant(nullptr, ambientId, values[0]);
        GrDevSetConstant(nullptr, sumId, values[1]);
    }
    if (out)
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i) out[k][i] = values[k][i];
}
