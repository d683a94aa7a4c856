// One draw record of a batch: its textures, lights, colour and depth states, shader
// constants, buffers and the draw call, each state compared with the draw cache and
// each constant register with the device's register shadow.
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/geom/math.h"
#include "base/time/time.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9draw.h"
#include "graphics/d3d9/dx9shader.h"
#include "graphics/d3d9/dx9texture.h"

namespace {

// These ids index the 54-entry register table that the binder fills in the draw cache. The light
// and texture-transform ids are the first of eight in a row, so directional diffuse colours take 7
// to 14 and directions 15 to 22. In a pass's pixel constants, ids from 54 up name material
// constants instead, counted from 54.
enum : uint32_t {
    kProjection = 0, kView = 1, kViewProj = 2, kWorld = 3, kWorldView = 4, kWorldViewProj = 5, kAmbient = 6,
    kDirDiffuse = 7, kDirDir = 15, kPtDiffuse = 23, kPtPos = 31, kTexTrans = 39, kCamera = 47, kModelColour = 48,
    kTime = 49, kHazeColour = 50, kHazeHeight = 51, kHazeParams = 52, kBones = 53,
};
constexpr uint32_t kLit = 0x80000, kBiasLater = 0x40000000;
// Negative, so each later pass that asks for a bias is pulled nearer to the viewer by one step of
// a 16-bit depth range.
constexpr float kBiasStep = -1.0f / 65535;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Shared by all devices and not null after Dx9DrawSetBinder, which swaps a null for this default;
// the draw calls it without a check.
Dx9VertexShaderBinder g_binder = &Dx9ShaderBindVertexShader;

// Render and stage states take 32-bit integers, so a float is passed as its bit pattern: 1.0f goes
// out as 0x3F800000.
uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// `rows` registers of 4 floats from the constant's first register, through the shadow.
void Load(Dx9Device* dev, const Dx9DrawCache* cache, uint32_t id, const float* values, uint32_t rows) {
    // An entry of -1 means the bound shader does not use the constant. Otherwise the low 16 bits
    // are the first register and the high 16 bits the declared count, with 0 for no limit. With
    // 0x00030010 the values start at register 16, and a four-row matrix is cut to three rows,
    // registers 16 to 18.
    const int32_t entry = cache->registers[id];
    if (entry == -1) return;
    const uint32_t first = static_cast<uint32_t>(entry) & 0xFFFF;
    const uint32_t declared = static_cast<uint32_t>(entry) >> 16;
    if (declared) rows = std::min(rows, declared);
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t reg = first + i;
        const float* v = values + 4 * i;
        // The shadow must mirror the device: a register written elsewhere without updating it
        // would make a needed load look redundant here. Registers beyond the shadow are sent each
        // time.
        if (reg < Dx9VsConstShadow) {
            float* shadow = dev->states.vsConst[reg];
            if (std::equal(v, v + 4, shadow)) continue;
            std::copy(v, v + 4, shadow);
        }
        Dx9Check(dev->device->SetVertexShaderConstantF(reg, v, 1));
    }
}


// The matrices are in row-vector form, so after the transposition each register holds one column
// and a shader gets an output component from one dot product. A shader that declares three
// registers thereby drops the fourth column, which is 0, 0, 0, 1 for an affine matrix.
void LoadMatrix(Dx9Device* dev, const Dx9DrawCache* cache, uint32_t id, const float m[16]) {
    if (cache->registers[id] == -1) return;
    float t[16];
    Dx9DrawTransposed(m, t);
    Load(dev, cache, id, t, 4);
}


// Needs the slots chosen by Dx9SelectLights and the register table of the shader just bound, so it
// runs after both.
void LoadLights(Dx9Device* dev, const Dx9DrawCache* cache) {
    const float ambient[4] = {cache->ambient[0], cache->ambient[1], cache->ambient[2], 0};
    Load(dev, cache, kAmbient, ambient, 1);
    for (uint32_t i = 0; i < cache->directional; ++i) {
        const Dx9Light& l = dev->lights[cache->directionalSlots[i]];
        const float diffuse[4] = {l.diffuse[0], l.diffuse[1], l.diffuse[2], 0};
        const float dir[4] = {l.vector[0], l.vector[1], l.vector[2], 0};
        Load(dev, cache, kDirDiffuse + i, diffuse, 1);
        Load(dev, cache, kDirDir + i, dir, 1);
    }
    // With no directional light the first slot is blacked out; otherwise a shader that reads it
    // regardless would still see the light of an earlier draw.
    if (cache->directional == 0) {
        const float zero[4] = {};
        Load(dev, cache, kDirDiffuse, zero, 1);
        Load(dev, cache, kDirDir, zero, 1);
    }
    for (uint32_t j = 0; j < cache->point; ++j) {
        const Dx9Light& l = dev->lights[cache->pointSlots[j]];
        // The spare fourth components carry the falloff data: a light of range 64 sends 64 with
        // its colour and 2 with its position.
        const float diffuse[4] = {l.diffuse[0], l.diffuse[1], l.diffuse[2], l.range};
        const float pos[4] = {l.vector[0], l.vector[1], l.vector[2], l.range / 32};
        Load(dev, cache, kPtDiffuse + j, diffuse, 1);
        Load(dev, cache, kPtPos + j, pos, 1);
    }
}

// Derives the four depth states from material, draw and pass flags. The order of the tests
// matters, because later ones override earlier ones.
void DepthStates(Dx9Device* dev, Dx9DrawCache* cache, uint32_t pass, uint32_t materialFlags, uint32_t drawFlags,
                 uint32_t passFlags) {
    uint32_t write = 1;
    // Any bit of 0x3800000 turns depth writes off. Bit 0x4000000 does so too, unless 0x400000 is
    // also set and the draw has none of the triangle-sorting flags 0xE0000.
    if ((materialFlags & 0x3800000) ||
        ((materialFlags & 0x4000000) && (!(materialFlags & 0x400000) || (drawFlags & 0xE0000))))
        write = 0;
    if ((materialFlags & 0x100) || (passFlags & 0x40)) write = 0;
    // A later pass normally touches just the pixels whose depth the first pass laid down, hence
    // the equal test. Pass flag 0x10 or draw flag 0x40 keeps less-or-equal for it.
    uint32_t func = (pass > 0 && !(passFlags & 0x10) && !(drawFlags & 0x40)) ? D3dCmpEqual : D3dCmpLessEqual;
    // The bound target has no depth buffer to compare with, so each pixel passes and nothing is
    // written.
    if (dev->renderTarget != -1 && dev->depthless) {
        func = D3dCmpAlways;
        write = 0;
    }
    // Placed after the other choices, so this draw flag wins over both the pass rule and the
    // depthless rule.
    if (drawFlags & 0x4) func = D3dCmpEqual;
    const uint32_t test = ((materialFlags & 0x80) || (passFlags & 0x20)) ? 0 : 1;
    Dx9DrawSetState(dev, D3dRsZFunc, func, &cache->depthFunc);
    Dx9DrawSetState(dev, D3dRsZWriteEnable, write, &cache->depthWrite);
    Dx9DrawSetState(dev, D3dRsZEnable, test, &cache->depthTest);
    // Pass 2 of a material with the bias flag gets -2/65535, about -0.00003; pass 0 stays at zero.
    const float bias = (pass > 0 && (materialFlags & kBiasLater)) ? static_cast<float>(pass) * kBiasStep : 0.0f;
    Dx9DrawSetState(dev, D3dRsDepthBias, Bits(bias), &cache->depthBias);
}

// The pass lists its constants as pairs of id and register. Each id is resolved to four floats,
// then sent through the pixel shadow in the way Load does for vertex constants. An id not handled
// here is skipped and its register keeps its value.
void PixelConstants(Dx9Device* dev, const Dx9DrawCache* cache, const Dx9PassOut& out, const DdiDrawPartCmd* draw,
                    const float modelColour[4]) {
    const float zero[4] = {};
    for (uint32_t i = 0; i < out.pixelConstantCount; ++i) {
        const uint32_t id = out.pixelConstants[2 * i], reg = out.pixelConstants[2 * i + 1] & 0xFFFF;
        const float* value = nullptr;
        float temp[4] = {};
        if (id >= 54) {
            // A constant with neither an override nor a table entry is sent as zeros, so that the
            // register does not keep another material's value.
            value = Dx9DrawMaterialConstant(dev, draw, id - 54, temp) ? temp : zero;
        } else if (id == kAmbient) {
            temp[0] = cache->ambient[0], temp[1] = cache->ambient[1], temp[2] = cache->ambient[2];
            value = temp;
        } else if (id == kDirDiffuse || id == kDirDir) {
            // Pixel shaders get just the first selected directional light. Without one, the zeros
            // in temp are sent; draw flag 0x1000 also zeroes the diffuse colour.
            if (cache->directional && !(id == kDirDiffuse && (draw->materialFlags & 0x1000))) {
                const Dx9Light& l = dev->lights[cache->directionalSlots[0]];
                const float* src = id == kDirDiffuse ? l.diffuse : l.vector;
                temp[0] = src[0], temp[1] = src[1], temp[2] = src[2];
            }
            value = temp;
        } else if (id == kModelColour) {
            value = modelColour;
        } else if (id == kHazeColour) {
            value = dev->fogColour;
        } else {
            continue;
        }
        if (reg < Dx9PsConstShadow) {
            float* shadow = dev->states.psConst[reg];
            if (std::equal(value, value + 4, shadow)) continue;
            std::copy(value, value + 4, shadow);
        }
        Dx9Check(dev->device->SetPixelShaderConstantF(reg, value, 1));
    }
}

// Pass flag 0x800 asks for texture transforms, loaded as vertex constants; 0x400 asks for bump
// matrices, set as texture stage states. Both are fetched from the engine for the whole model in
// one call per kind.
void StageMatrices(Dx9Device* dev, const Dx9DrawCache* cache, const Dx9PassOut& out, uint32_t modelId) {
    const DdiCallbacks& cb = Dx9Callbacks();
    const uint32_t n = out.stageCount;
    if (out.passFlags & 0x800) {
        // The arrays below hold seven stages, so a larger count would run past them.
        ED_ASSERT(n <= 7);
        uint32_t full[7] = {};
        // Bit 16 of a stage's code is handed to the engine as that stage's flag; without codes the
        // flags are all 0.
        for (uint32_t s = 0; s < n; ++s) full[s] = out.codes ? (out.codes[s] >> 16) & 1 : 0;
        float matrices[7][16] = {};
        if (cb.DdiGetTextureMatrices && out.transforms) cb.DdiGetTextureMatrices(modelId, n, out.transforms, full, matrices);
        // A transform id of 0xFFFFFFFF marks a stage without one, whose registers are left alone.
        for (uint32_t s = 0; s < n; ++s)
            if (out.transforms && out.transforms[s] != 0xFFFFFFFFu) LoadMatrix(dev, cache, kTexTrans + s, matrices[s]);
    }
    if (out.passFlags & 0x400) {
        float rows[8][4] = {};
        if (cb.DdiGetBumpMatrices && out.transforms) cb.DdiGetBumpMatrices(modelId, n, out.transforms, rows);
        for (uint32_t s = 0; s < n && s < 8; ++s) {
            // A stage takes bump values just when its transform id is valid and has bit 0x100 set.
            if (!out.transforms || out.transforms[s] == 0xFFFFFFFFu || !(out.transforms[s] & 0x100)) continue;
            for (uint32_t i = 0; i < 4; ++i) {
                ED_ASSERT(rows[s][i] >= -1 && rows[s][i] <= 1);
                // The four bump matrix states are numbered consecutively, so i steps through
                // entries 00, 01, 10 and 11. They bypass the draw cache and go out each time.
                Dx9Check(dev->device->SetTextureStageState(
                    s, static_cast<D3dTextureStageState>(D3dTssBumpEnvMat00 + i), Bits(rows[s][i])));
            }
        }
    }
}

// Bones and world: the part's first bone matrix, or identity for world-space vertices.
void WorldMatrices(Dx9Device* dev, Dx9DrawCache* cache, const Dx9DrawRecord& rec, float world[16]) {
    // Identity is the answer for vertices that the fill already moved to world space; applying a
    // bone to those would transform them twice.
    memcpy(world, kIdentity, sizeof kIdentity);
    if (rec.fill.pretransformed) return;
    uint32_t count = 0;
    const float (*matrices)[16] = nullptr;
    if (Dx9Callbacks().DdiGetPartTransforms)
        Dx9Callbacks().DdiGetPartTransforms(rec.draw->modelId, rec.draw->part, &count, &matrices);
    ED_ASSERT(count > 0 && matrices);
    if (cache->registers[kBones] != -1) {
        std::vector<float> bones(size_t{count} * 12);
        // A bone's three registers are the rows of its affine transform: the columns
        // of the device's row-vector form.
        for (uint32_t b = 0; b < count; ++b)
            for (uint32_t row = 0; row < 3; ++row)
                for (uint32_t c = 0; c < 4; ++c) bones[12 * b + 4 * row + c] = matrices[b][4 * c + row];
        const int32_t entry = cache->registers[kBones];
        const uint32_t declared = static_cast<uint32_t>(entry) >> 16;
        // A bone takes three registers, so 20 bones want 60; a shader that declares 48 gets the
        // first 16 bones.
        const uint32_t rows = declared ? std::min(3 * count, declared) : 3 * count;
        // The adjusted count goes into a copy of the cache, so the register table filled by the
        // binder stays as it was.
        Dx9DrawCache wide = *cache;
        wide.registers[kBones] = static_cast<int32_t>(static_cast<uint32_t>(entry) & 0xFFFF) | static_cast<int32_t>(rows << 16);
        Load(dev, &wide, kBones, bones.data(), rows);
    }
    // The first bone doubles as the world matrix. Its last column is forced to 0, 0, 0, 1 so the
    // products built from it start from a strictly affine matrix.
    memcpy(world, matrices[0], sizeof kIdentity);
    world[3] = world[7] = world[11] = 0;
    world[15] = 1;
}

}  // namespace

// The output is written while the input is still being read, so the two must not be the same
// array.
void Dx9DrawTransposed(const float m[16], float out[16]) {
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) out[4 * c + r] = m[4 * r + c];
}

// `cached` must be the cache field that belongs to this very state. No "known" flag exists, so the
// field's initial value has to match what a fresh or reset device holds.
void Dx9DrawSetState(Dx9Device* dev, uint32_t state, uint32_t value, uint32_t* cached) {
    if (*cached == value) return;
    Dx9Check(dev->device->SetRenderState(static_cast<D3dRenderState>(state), value));
    *cached = value;
}

// Stage entries are indices into the set's texture list, not texture ids. With list ids 10, 11, 12
// and stage entries 2 and 0xFFFFFFFF, the first stage binds 12 and the second is unbound with -1.
void Dx9DrawBindTextureSet(Dx9Device* dev, Dx9DrawCache* cache, const Dx9DrawRecord& rec, uint32_t pass,
                           uint32_t stageCount, const uint32_t* textures) {
    const DdiCallbacks& cb = Dx9Callbacks();
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    if (rec.textureSet && cb.DdiGetTextureSet) cb.DdiGetTextureSet(rec.textureSet->textureListId, &count, &ids);
    const uint32_t stages = std::min(stageCount, Dx9TextureMaxStages);
    int32_t bind[Dx9TextureMaxStages];
    for (uint32_t s = 0; s < stages; ++s) {
        const uint32_t index = textures ? textures[s] : 0xFFFFFFFFu;
        if (index == 0xFFFFFFFFu || !rec.textureSet) {
            bind[s] = -1;
            continue;
        }
        ED_ASSERT(index < count);
        bind[s] = static_cast<int32_t>(ids[index]);
    }
    Dx9TextureBindStages(dev, stages, bind, rec.textureSet ? rec.textureSet->nearest : 0.0f);
    // Dx9DrawRecordNow compares these two with the next record to decide whether it must bind
    // again.
    cache->boundSet = rec.textureSet;
    cache->boundPass = pass;
    ++cache->allSets;
    if (pass == 0) ++cache->passZeroSets;
}

// Uses the matrices of the view cached last, so Dx9DrawViewMatrices must have run for the wanted
// view. A singular product yields all zeros.
void Dx9DrawClipMatrix(const Dx9DrawCache* cache, float out[16]) {
    float inverse[16];
    Dx9Inverse4(inverse, cache->viewProj);
    Dx9DrawTransposed(inverse, out);
}

bool Dx9DrawViewMatrices(Dx9Device* dev, Dx9DrawCache* cache, int32_t viewId, bool clipSpace) {
    // The view id is the sole key, so a view's matrices and the clip planes must hold still while
    // its id stays cached.
    if (viewId == cache->viewId) return false;
    float view[16] = {}, projection[16] = {};
    Vec3 eye{};
    if (Dx9Callbacks().DdiGetViewMatrices)
        Dx9Callbacks().DdiGetViewMatrices(static_cast<uint32_t>(viewId), view, projection, &eye);
    cache->camera[0] = eye.x;
    cache->camera[1] = eye.y;
    cache->camera[2] = eye.z;
    cache->camera[3] = 1;
    // The planes are stored flat, four floats each. On an adapter without clip planes, the plane
    // is folded into the projection instead.
    const uint32_t planes = dev->clipPlanes.Count() / 4;
    const bool oblique = (dev->adapter.compat & DxCompatNoClipPlanes) && planes > 0;
    float viewProj[16], inverse[16], clipMatrix[16];
    Dx9Mul4(viewProj, view, projection);
    Dx9Inverse4(inverse, viewProj);
    Dx9DrawTransposed(inverse, clipMatrix);
    if (oblique) {
        // The projection has one depth column to give up, so just one plane can be expressed this
        // way.
        ED_ASSERT(planes == 1);
        const float* p = &dev->clipPlanes[0];
        float clip[4];
        // Brings the world-space plane into clip space through the transposed inverse, so its dot
        // product with a clip-space point equals the plane's dot product with the world-space
        // point.
        for (uint32_t c = 0; c < 4; ++c)
            clip[c] = p[0] * clipMatrix[c] + p[1] * clipMatrix[4 + c] + p[2] * clipMatrix[8 + c] +
                      p[3] * clipMatrix[12 + c];
        float r[16];
        memcpy(r, kIdentity, sizeof r);
        // Replacing the third column makes the output z the vertex's signed distance to the plane.
        // Direct3D cuts at z below 0, so the near clip now removes what lies behind the plane.
        for (uint32_t row = 0; row < 4; ++row) r[4 * row + 2] = clip[row];
        float replaced[16];
        Dx9Mul4(replaced, projection, r);
        memcpy(projection, replaced, sizeof projection);
        // Rebuilt so that view x projection agrees with the replaced projection; shaders using
        // either must produce the same depth.
        Dx9Mul4(viewProj, view, projection);
    }
    memcpy(cache->view, view, sizeof view);
    memcpy(cache->projection, projection, sizeof projection);
    memcpy(cache->viewProj, viewProj, sizeof viewProj);
    cache->viewId = viewId;
    // With vertex shaders, Direct3D 9 reads user clip planes in clip space, so they have to follow
    // each change of view. The device remembers the last view id to avoid setting them twice.
    if (clipSpace && planes && !oblique && dev->clipMatrixId != viewId)
        Dx9SetClipPlaneMatrix(dev, viewId, clipMatrix);
    return true;
}

void Dx9DrawColourWrites(Dx9Device* dev, Dx9DrawCache* cache, uint32_t writes) {
    // The "known" flag makes the first call send its value whatever the device holds, as no
    // starting value is assumed.
    if (cache->colourWriteKnown && cache->colourWrite == writes) return;
    Dx9Check(dev->device->SetRenderState(D3dRsColorWriteEnable, writes));
    cache->colourWrite = writes;
    cache->colourWriteKnown = true;
}

void Dx9DrawTextureFactor(Dx9Device* dev, Dx9DrawCache* cache, uint32_t materialFlags, uint32_t colour) {
    // Flag 0x40000 forces a factor of 0 and outranks 0x20000, which takes the draw's colour. With
    // neither, the state is left untouched.
    if (materialFlags & 0x40000) {
        if (!cache->textureFactorKnown || cache->textureFactor != 0) {
            Dx9Check(dev->device->SetRenderState(D3dRsTextureFactor, 0));
            cache->textureFactor = 0;
            cache->textureFactorKnown = true;
        }
    } else if ((materialFlags & 0x20000) && (!cache->textureFactorKnown || cache->textureFactor != colour)) {
        Dx9Check(dev->device->SetRenderState(D3dRsTextureFactor, colour));
        cache->textureFactor = colour;
        cache->textureFactorKnown = true;
    }
}

void Dx9DrawFogBits(Dx9Device* dev, Dx9DrawCache* cache, uint32_t drawFlags) {
    // The bits mean "off": 0x100 is no fog, 0x200 no multisampling, and a device with fog off adds
    // 0x100 to each draw. From the initial 0x100, a draw with flags 0 on a device with fog on
    // gives bits 0, and the changed bit switches fog on.
    const uint32_t bits = (drawFlags | (dev->fogOn ? 0u : 0x100u)) & 0x300;
    if (bits == cache->drawBits) return;
    const uint32_t changed = bits ^ cache->drawBits;
    if (changed & 0x100) Dx9Check(dev->device->SetRenderState(D3dRsFogEnable, (bits & 0x100) ? 0 : 1));
    if ((changed & 0x200) && dev->multiSample != D3dMultiSampleNone)
        Dx9Check(dev->device->SetRenderState(D3dRsMultiSampleAntiAlias, (bits & 0x200) ? 0 : 1));
    cache->drawBits = bits;
}

bool Dx9DrawMaterialConstant(const Dx9Device* dev, const DdiDrawPartCmd* draw, uint32_t constant, float out[4]) {
    const auto* overrides = DdiPtrGet<const Dx9ConstOverride>(draw->constants);
    if (overrides) {
        const Dx9ConstOverride* end = overrides + draw->constantCount;
        // The binary search needs the overrides sorted by ascending id. An override hides the
        // engine's table entry of the same number.
        const Dx9ConstOverride* found = std::lower_bound(
            overrides, end, constant, [](const Dx9ConstOverride& o, uint32_t w) { return o.id < w; });
        if (found != end && found->id == constant) {
            memcpy(out, found->value, 16);
            return true;
        }
    }
    uint32_t tableCount = 0;
    const float* table = nullptr;
    if (Dx9Callbacks().DdiGetConstantTable) Dx9Callbacks().DdiGetConstantTable(dev->index, &tableCount, &table);
    // On false, `out` is left as it was, so the caller must supply its own fallback.
    if (!table || constant >= tableCount) return false;
    memcpy(out, table + 4 * constant, 16);
    return true;
}

void Dx9DrawSetBinder(Dx9VertexShaderBinder binder) { g_binder = binder ? binder : &Dx9ShaderBindVertexShader; }

// The order is fixed by dependencies: lights are selected before the binder, which takes their
// counts; the binder fills the register table before any constant is loaded; the view is cached
// before the world products are built.
void Dx9DrawRecordNow(Dx9Device* dev, const Dx9DrawRecord& rec, uint32_t pass, bool firstOfPass,
                      const Dx9PassOut& out) {
    // A fill that got no vertex buffer leaves this null; the record is dropped without touching
    // any state.
    if (!rec.fill.vertices) return;
    Dx9DrawCache* cache = Dx9DrawCacheOf(dev);
    const DdiDrawPartCmd* draw = rec.draw;
    const uint32_t materialFlags = rec.material ? rec.material->stagesFlags : 0;
    const uint32_t drawFlags = draw->materialFlags;
    cache->draw = draw;
    cache->material = rec.material;
    if (firstOfPass || rec.textureSet != cache->boundSet || cache->boundPass != pass)
        Dx9DrawBindTextureSet(dev, cache, rec, pass, out.stageCount, out.textures);
    const uint32_t code = rec.fill.key;
    // Vertices that carry their own diffuse colour are drawn unlit, even with a lit material. Both
    // light counts are then zeroed, so the binder sees no lights.
    const bool lit = (materialFlags & kLit) && !(code & D3dFvfDiffuse);
    if (lit) {
        Dx9SelectLights(dev, draw->lightWord, drawFlags, cache);
    } else {
        cache->directional = cache->point = 0;
    }
    g_binder(dev, rec.material ? rec.material->stagesId : 0, pass, drawFlags, code,
                              cache->directional, cache->point,
                              DdiPtrGet<const Dx9ConstOverride>(draw->constants), draw->constantCount,
                              cache->registers);
    if (lit) LoadLights(dev, cache);
    // Pass flag 0x4 writes no colour at all, 0x8 writes alpha alone (8), and otherwise all four
    // channels are written (15).
    Dx9DrawColourWrites(dev, cache, (out.passFlags & 0x4) ? 0 : (out.passFlags & 0x8) ? 8 : 15);
    Dx9DrawTextureFactor(dev, cache, materialFlags, draw->colour);
    const uint32_t c = draw->colour;
    // The colour is packed as ARGB: 0x80FF0000 becomes 1, 0, 0 and an alpha of about 0.5.
    const float modelColour[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                                  (c >> 24) / 255.0f};
    Load(dev, cache, kModelColour, modelColour, 1);
    Dx9DrawFogBits(dev, cache, drawFlags);
    DepthStates(dev, cache, pass, materialFlags, drawFlags, out.passFlags);
    const float hazeHeight[4] = {dev->hazeLow, dev->hazeHalfScale, dev->hazeScale, dev->hazeHighScale};
    const float hazeParams[4] = {dev->fogStart, dev->fogEnd, dev->fogScale, dev->fogEndScale};
    const float hazeColour[4] = {dev->fogColour[0], dev->fogColour[1], dev->fogColour[2], 1};
    Load(dev, cache, kHazeColour, hazeColour, 1);
    Load(dev, cache, kHazeHeight, hazeHeight, 1);
    Load(dev, cache, kHazeParams, hazeParams, 1);
    Dx9DrawViewMatrices(dev, cache, static_cast<int32_t>(draw->viewId), true);
    LoadMatrix(dev, cache, kProjection, cache->projection);
    LoadMatrix(dev, cache, kView, cache->view);
    LoadMatrix(dev, cache, kViewProj, cache->viewProj);
    float world[16], worldView[16], worldViewProj[16];
    WorldMatrices(dev, cache, rec, world);
    // Row vectors multiply from the left, so world comes first. The cached projection is used,
    // which includes a folded-in clip plane.
    Dx9Mul4(worldView, world, cache->view);
    Dx9Mul4(worldViewProj, worldView, cache->projection);
    Load(dev, cache, kCamera, cache->camera, 1);
    LoadMatrix(dev, cache, kWorld, world);
    LoadMatrix(dev, cache, kWorldView, worldView);
    LoadMatrix(dev, cache, kWorldViewProj, worldViewProj);
    if (out.pixelConstants) PixelConstants(dev, cache, out, draw, modelColour);
    const float t = Dx9TimeSeconds(TimeGetFileTime());
    const float time[4] = {t, t, t, t};
    Load(dev, cache, kTime, time, 1);
    if (out.passFlags & 0xC00) StageMatrices(dev, cache, out, draw->modelId);

    Dx9BufferSetStream(dev, rec.fill.vertices);
    uint32_t firstVertex = 0, vertexElements = 0;
    Dx9BufferRange(rec.fill.vertices, &firstVertex, &vertexElements);
    (void)vertexElements;
    D3dResult r;
    if (rec.fill.indices) {
        Dx9BufferSetIndices(dev, rec.fill.indices);
        uint32_t firstIndex = 0, indexCount = 0;
        Dx9BufferRange(rec.fill.indices, &firstIndex, &indexCount);
        // The first vertex is passed as the base, so indices stay relative to the part's own
        // vertices wherever the buffer manager placed them. 36 indices make 12 triangles.
        r = dev->device->DrawIndexedPrimitive(D3dPtTriangleList, static_cast<int32_t>(firstVertex), 0,
                                              rec.fill.vertexCount, firstIndex, indexCount / 3);
    } else {
        // Without an index list, each run of three vertices is a triangle.
        r = dev->device->DrawPrimitive(D3dPtTriangleList, firstVertex, rec.fill.vertexCount / 3);
    }
    // This error is noted on the device and the batch goes on; other results go through the usual
    // check.
    if (r == D3dErrDriverInternalError)
        dev->driverErrorPending = true;
    else
        Dx9Check(r);
    ++cache->drawCalls;
}
