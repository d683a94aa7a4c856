#include "graphics/d3d8/dxdraw.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxshad.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9draw.h"
#include "graphics/d3d9/dx9shader.h"
#include "oslayer/d3d/d3d8.h"

namespace {

constexpr uint32_t kLit = 0x80000, kVertexPrograms = 0x20000000, kBumpMatrices = 0x4000;
constexpr uint32_t kNoFog = 0x100, kNoDirectional = 0x1000, kDualLight = 0x800, kFarPlane = 0x8000;
constexpr uint32_t kBones = 75, kMaxBones = 7;
constexpr uint32_t kTexTransStages = 4;  // ids 50-65; later stages would read the fog constants
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

bool Skinned(uint32_t code) { return (code & 0xE) == 0x6; }

// Rows 0 to rows - 1 of the transposed matrix into constant ids from `id`.
void PutTransposed(DxDevice* dev, uint32_t id, const float m[16], uint32_t rows) {
    float t[16];
    Dx9DrawTransposed(m, t);
    for (uint32_t r = 0; r < rows; ++r) DxShadSetConstant(dev, id + r, t + 4 * r);
}

bool MaterialValue(void* context, uint32_t constant, float out[4]) {
    const auto* c = static_cast<const std::pair<const Dx9Device*, const DdiDrawPartCmd*>*>(context);
    return Dx9DrawMaterialConstant(c->first, c->second, constant, out);
}

class Walker8 final : public Dx9DrawWalker {
public:
    bool Wanted(Dx9Device* dev, const Dx9DrawRecord& rec) override {
        const uint32_t materialFlags = rec.material ? rec.material->stagesFlags : 0;
        // Hardware skinning exists only on the shader path.
        return (materialFlags & kVertexPrograms) || (dev->hazeOn && !(rec.draw->materialFlags & kNoFog)) ||
               Skinned(rec.fill.key);
    }
    bool SamePass(const Dx9DrawRecord& rec) const override { return rec.vertexShader == recordFlag_; }
    bool ApplyPass(Dx9Device* dev, const Dx9DrawRecord& rec, uint32_t materialId, uint32_t pass,
                   bool* last) override {
        DxDevice* d = DxDev(dev);
        if (!DxShadApplyPass(d, materialId, pass, rec.vertexShader, &out_)) return false;
        ED_ASSERT_MSG(out_.entries >= 2, "a pass without its stage list");
        recordFlag_ = rec.vertexShader;
        d->draw8.vertexShader = out_.vertexProgram != -1 || rec.vertexShader;
        *last = out_.last;
        return true;
    }
    void Draw(Dx9Device* dev, const Dx9DrawRecord& rec, uint32_t pass, bool firstOfPass) override;
    void End(Dx9Device* dev) override {
        Dx9Check(dev->device->SetVertexShader(nullptr));
        DxShadForgetVertexShader(DxDev(dev));
        dev->states.vertexShader = nullptr;
    }

private:
    void Lights(DxDevice* dev, Dx9DrawCache* cache, const DdiDrawPartCmd* draw, bool lit, bool shader);
    void DepthStates(DxDevice* dev, Dx9DrawCache* cache, uint32_t pass, uint32_t materialFlags, uint32_t drawFlags);
    void StageMatrices(DxDevice* dev, uint32_t modelId, uint32_t materialFlags, bool shader);
    void ClipPlanes(DxDevice* dev, Dx9DrawCache* cache, bool shader);
    void DrawCall(DxDevice* dev, Dx9DrawCache* cache, const Dx9DrawRecord& rec);

    DxPassOut out_;
    bool recordFlag_ = false;
};

// The engine hands out 32 light slots, the device has D3dLights indices: a slot below
// D3dLights keeps its own index; slots from D3dLights on, highest first, borrow the
// indices whose own slots the draw does not name (the one they last had when it is
// free). What does not fit is left out, as the device could not light it anyway.
void DxDrawFixedLights(DxDevice* dev, uint32_t lightWord) {
    CD3d8Device* d = DxDevice8(dev);
    int32_t want[D3dLights];
    uint32_t freeIndices = ~lightWord & ((1u << D3dLights) - 1);
    for (uint32_t i = 0; i < D3dLights; ++i) want[i] = (lightWord >> i) & 1 ? int32_t(i) : -1;
    for (uint32_t s = Dx9LightSlots; s-- > D3dLights && freeIndices;) {
        if (!((lightWord >> s) & 1)) continue;
        uint32_t index = uint32_t(__builtin_ctz(freeIndices));
        for (uint32_t i = 0; i < D3dLights; ++i)
            if (((freeIndices >> i) & 1) && dev->lightAt[i] == int32_t(s)) index = i;
        want[index] = int32_t(s);
        freeIndices &= ~(1u << index);
    }
    uint32_t enabled = 0;
    for (uint32_t i = 0; i < D3dLights; ++i) {
        const int32_t s = want[i];
        const uint32_t indexBit = 1u << i;
        if (s < 0) {
            if (dev->layerLights & indexBit) Dx9Check(d->LightEnable(i, false));
            dev->layerLights &= ~indexBit;
            continue;
        }
        // A borrowed index gets the slot's record when it comes or changed since.
        const bool stale = s >= int32_t(D3dLights) && !((dev->enabledLights >> s) & 1);
        if (dev->lightAt[i] != s || stale) {
            Dx9Check(d->SetLight(i, &dev->lights8[s]));
            dev->lightAt[i] = s;
        }
        if (!(dev->layerLights & indexBit)) Dx9Check(d->LightEnable(i, true));
        dev->layerLights |= indexBit;
        enabled |= 1u << s;
    }
    dev->enabledLights = enabled;
}

void Walker8::Lights(DxDevice* dev, Dx9DrawCache* cache, const DdiDrawPartCmd* draw, bool lit, bool shader) {
    CD3d8Device* d = DxDevice8(dev);
    if (!shader) {
        const uint32_t lighting = lit ? 1 : 0;
        if (dev->draw8.lighting != lighting) {
            Dx9Check(d->SetRenderState(D3dRsLighting, lighting));
            dev->draw8.lighting = lighting;
        }
        if (!lit) return;
        DxDrawFixedLights(dev, draw->lightWord);
        return;
    }
    if (!lit) return;
    const uint64_t loaded = draw->lightWord | (uint64_t((draw->materialFlags & kNoDirectional) != 0) << 32);
    if (dev->draw8.lightsLoaded == loaded) return;
    dev->draw8.lightsLoaded = loaded;
    float ambient[4] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < cache->directional; ++i) {
        const D3dLight8& l = dev->lights8[cache->directionalSlots[i]];
        const float dir[4] = {l.direction[0], l.direction[1], l.direction[2], 0};
        DxShadSetConstant(dev, DxConstLightDir + i, dir);
        DxShadSetConstant(dev, DxConstLightDirColour + i, l.diffuse);
    }
    for (uint32_t j = 0; j < cache->point; ++j) {
        const D3dLight8& l = dev->lights8[cache->pointSlots[j]];
        // A light without falloff (attenuation 1, 0, 0) has nothing to scale by.
        const float pos[4] = {l.position[0], l.position[1], l.position[2],
                              l.attenuation1 > 0 ? 1.0f / l.attenuation1 : 0.0f};
        const float colour[4] = {l.diffuse[0], l.diffuse[1], l.diffuse[2], l.range};
        DxShadSetConstant(dev, DxConstPointPos + j, pos);
        DxShadSetConstant(dev, DxConstPointColour + j, colour);
    }
    for (uint32_t c = 0; c < 3; ++c) ambient[c] += cache->ambient[c];
    DxShadSetConstant(dev, DxConstAmbient, ambient);
}

void Walker8::DepthStates(DxDevice* dev, Dx9DrawCache* cache, uint32_t pass, uint32_t materialFlags,
                          uint32_t drawFlags) {
    uint32_t write = 1;
    if ((materialFlags & 0x3800000) ||
        ((materialFlags & 0x4000000) && (!(materialFlags & 0x400000) || (drawFlags & 0xE0000))))
        write = 0;
    if (materialFlags & 0x100) write = 0;
    bool keepsDepth = false;
    for (uint32_t e = 1; e < out_.entries; ++e) keepsDepth = keepsDepth || (out_.stageFlags[e] & 0x80000);
    uint32_t func;
    if (dev->renderTarget != -1 && dev->depthless) {
        func = D3dCmpAlways;
        write = 0;
    } else if ((materialFlags & 0x4000000) && keepsDepth) {
        func = D3dCmpEqual;
        write = 0;
    } else if (pass == 0 || (materialFlags & 0x44000000) || (drawFlags & 0x40)) {
        func = D3dCmpLessEqual;
    } else {
        func = D3dCmpEqual;
    }
    if (drawFlags & 0x4) func = D3dCmpEqual;
    const uint32_t test = (materialFlags & 0x80) ? 0 : 1;
    Dx9DrawSetState(dev, D3dRsZFunc, func, &cache->depthFunc);
    Dx9DrawSetState(dev, D3dRsZWriteEnable, write, &cache->depthWrite);
    Dx9DrawSetState(dev, D3dRsZEnable, test, &cache->depthTest);
}

void Walker8::StageMatrices(DxDevice* dev, uint32_t modelId, uint32_t materialFlags, bool shader) {
    const DdiCallbacks& cb = Dx9Callbacks();
    const uint32_t n = out_.entries - 1;  // texture stages: entries 1 up
    const uint32_t* codes = out_.transforms + 1;
    if (out_.passFlags & 0x800) {
        ED_ASSERT(n <= 7);
        uint32_t full[7] = {};
        for (uint32_t s = 0; s < n; ++s) full[s] = (out_.stageFlags[s + 1] >> 24) & 1;
        float matrices[7][16] = {};
        bool any = false;
        for (uint32_t s = 0; s < n; ++s) any = any || codes[s] != 0xFFFFFFFFu;
        if (any && cb.DdiGetTextureMatrices) cb.DdiGetTextureMatrices(modelId, n, codes, full, matrices);
        for (uint32_t s = 0; s < n && any; ++s) {
            if (codes[s] == 0xFFFFFFFFu) continue;
            if (!shader) {
                Dx9Check(DxDevice8(dev)->SetTransform(D3dTsTexture0 + s, matrices[s]));
            } else if (s < kTexTransStages) {
                PutTransposed(dev, DxConstTexTrans + 4 * s, matrices[s], 4);
            } else {
                LogPrintfA(2, "DxDrawBatch: texture transform of stage %u ignored (no constants for it)", s);
            }
        }
    }
    if (!(materialFlags & kBumpMatrices)) return;
    float rows[8][4] = {};
    bool any = false;
    for (uint32_t s = 0; s < n; ++s) any = any || (codes[s] != 0xFFFFFFFFu && (out_.stageFlags[s + 1] & 0x800000));
    if (!any) return;
    if (cb.DdiGetBumpMatrices) cb.DdiGetBumpMatrices(modelId, n, codes, rows);
    for (uint32_t s = 0; s < n && s < 8; ++s) {
        if (codes[s] == 0xFFFFFFFFu || !(out_.stageFlags[s + 1] & 0x800000)) continue;
        for (uint32_t i = 0; i < 4; ++i) {
            ED_ASSERT(rows[s][i] >= -1 && rows[s][i] <= 1);
            Dx9Check(dev->device->SetTextureStageState(s, static_cast<D3dTextureStageState>(D3dTssBumpEnvMat00 + i),
                                                       Bits(rows[s][i])));
        }
    }
}

void Walker8::ClipPlanes(DxDevice* dev, Dx9DrawCache* cache, bool shader) {
    if (dev->clipPlanes.Count() == 0 || (dev->adapter.compat & DxCompatNoClipPlanes)) return;
    if (!shader) {
        // The fixed pipeline clips in world space.
        if (dev->clipMatrixId != -1) Dx9SetClipPlaneMatrix(dev, -1, nullptr);
        return;
    }
    if (dev->clipMatrixId == cache->viewId) return;
    float clip[16];
    Dx9DrawClipMatrix(cache, clip);
    Dx9SetClipPlaneMatrix(dev, cache->viewId, clip);
}

void Walker8::DrawCall(DxDevice* dev, Dx9DrawCache* cache, const Dx9DrawRecord& rec) {
    CD3d8Device* d = DxDevice8(dev);
    Dx9BufferSetStream(dev, rec.fill.vertices);
    uint32_t firstVertex = 0, vertexElements = 0;
    Dx9BufferRange(rec.fill.vertices, &firstVertex, &vertexElements);
    D3dResult r = D3dOk;
    const bool indexed = rec.fill.indices != nullptr;
    try {
        if (indexed) {
            Dx9BufferSetIndices8(dev, rec.fill.indices, firstVertex);
            uint32_t firstIndex = 0, indexCount = 0;
            Dx9BufferRange(rec.fill.indices, &firstIndex, &indexCount);
            r = d->DrawIndexedPrimitive(D3dPtTriangleList, 0, 0, rec.fill.vertexCount, firstIndex, indexCount / 3);
        } else {
            r = d->DrawPrimitive(D3dPtTriangleList, firstVertex, rec.fill.vertexCount / 3);
        }
    } catch (const std::exception&) {
        LogPrintfA(2, indexed ? "Exception inside DrawIndexedPrimitive." : "Exception inside DrawPrimitive.");
        r = D3dErrDriverInternalError;
    }
    if (r == D3dErrDriverInternalError)
        dev->driverErrorPending = true;
    else
        Dx9Check(r);
    ++cache->drawCalls;
    if (!dev->softwareVertices) return;
    // Software vertex processing may change the coordinate indexes behind our back.
    for (uint32_t s = 0; s < Dx9ShadowStages; ++s) {
        uint32_t value = 0;
        Dx9Check(d->GetTextureStageState(s, D3dTssTexCoordIndex, &value));
        const bool set = dev->states.stageMask[s] & (1u << D3dTssTexCoordIndex);
        const uint32_t want = set ? dev->states.stage[s][D3dTssTexCoordIndex] : s;
        if (value != want) Dx9Check(d->SetTextureStageState(s, D3dTssTexCoordIndex, want));
    }
}

void Walker8::Draw(Dx9Device* base, const Dx9DrawRecord& rec, uint32_t pass, bool firstOfPass) {
    if (!rec.fill.vertices) return;
    DxDevice* dev = DxDev(base);
    CD3d8Device* d = DxDevice8(dev);
    Dx9DrawCache* cache = Dx9DrawCacheOf(dev);
    const DdiDrawPartCmd* draw = rec.draw;
    const uint32_t materialFlags = rec.material ? rec.material->stagesFlags : 0;
    const uint32_t drawFlags = draw->materialFlags;
    const bool shader = dev->draw8.vertexShader;
    cache->draw = draw;
    cache->material = rec.material;
    if (firstOfPass || rec.textureSet != cache->boundSet || cache->boundPass != pass)
        Dx9DrawBindTextureSet(dev, cache, rec, pass, out_.entries - 1, out_.textures + 1);
    const uint32_t code = rec.fill.key;
    const bool lit = (materialFlags & kLit) && !(code & D3dFvfDiffuse);
    if (lit)
        Dx9SelectLights(dev, draw->lightWord, drawFlags, cache);
    else
        cache->directional = cache->point = 0;
    Lights(dev, cache, draw, lit, shader);
    Dx9DrawColourWrites(dev, cache, (materialFlags & 0x1800020) ? 0 : (materialFlags & 0x40) ? 8 : 15);
    Dx9DrawTextureFactor(dev, cache, materialFlags, draw->colour);
    if (shader && (materialFlags & 0x60000)) {
        const uint32_t c = (materialFlags & 0x40000) ? 0 : draw->colour;
        const float colour[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                                 (c >> 24) / 255.0f};
        DxShadSetConstant(dev, DxConstColour, colour);
    }
    Dx9DrawFogBits(dev, cache, drawFlags);
    DepthStates(dev, cache, pass, materialFlags, drawFlags);
    if (Dx9DrawViewMatrices(dev, cache, static_cast<int32_t>(draw->viewId), false)) {
        Dx9Check(d->SetTransform(D3dTsView, cache->view));
        Dx9Check(d->SetTransform(D3dTsProjection, cache->projection));
    }
    ClipPlanes(dev, cache, shader);

    // World: the part's first matrix (bones on the shader path), identity for vertices
    // already in world space.
    float world[16];
    memcpy(world, kIdentity, sizeof world);
    uint32_t boneCount = 0;
    const float (*bones)[16] = nullptr;
    if (!rec.fill.pretransformed) {
        if (Dx9Callbacks().DdiGetPartTransforms)
            Dx9Callbacks().DdiGetPartTransforms(draw->modelId, draw->part, &boneCount, &bones);
        ED_ASSERT(boneCount > 0 && bones);
        memcpy(world, bones[0], sizeof world);
        world[3] = world[7] = world[11] = 0;
        world[15] = 1;
    }
    if (!shader) {
        if (!rec.fill.pretransformed) {
            Dx9Check(d->SetTransform(D3dTsWorldMatrix, world));
            dev->draw8.worldSet = true;
        } else if (dev->draw8.worldSet) {
            Dx9Check(d->SetTransform(D3dTsWorldMatrix, kIdentity));
            dev->draw8.worldSet = false;
        }
        const bool indexedBlend = code & 0x1000;
        const uint32_t blend = indexedBlend ? D3dVbf0Weights : 0;
        if (dev->draw8.vertexBlend != blend) {
            Dx9Check(d->SetRenderState(D3dRsVertexBlend, blend));
            dev->draw8.vertexBlend = blend;
        }
        if (dev->draw8.indexedBlend != (indexedBlend ? 1u : 0u)) {
            Dx9Check(d->SetRenderState(D3dRsIndexedVertexBlendEnable, indexedBlend ? 1 : 0));
            dev->draw8.indexedBlend = indexedBlend ? 1 : 0;
        }
        DxShadSetVertexShader(dev, code);
        StageMatrices(dev, draw->modelId, materialFlags, false);
    } else {
        DxShadKey key{};
        const bool normal = code & 0x10;
        key.dualLight = normal && (drawFlags & kDualLight) ? 1 : 0;
        key.layout = code;
        const bool fogOff = !dev->fogOn || (drawFlags & kNoFog) || draw->lightWord == 0;
        key.fogMode = fogOff ? 2 : dev->hazeOn ? 1 : 0;
        key.dirLights = normal ? cache->directional : 0;
        key.pointLights = normal ? cache->point : 0;
        key.farPlane = (drawFlags & kFarPlane) ? 1 : 0;
        memcpy(key.codes, out_.coordIndexes, sizeof key.codes);
        memcpy(key.transforms, out_.transformFlags, sizeof key.transforms);
        key.program = out_.vertexProgram;
        const DxShadEntry* entry = DxShadCreate(dev, key, true);
        const uint32_t flags = entry->matrixFlags;
        float worldView[16], worldViewProj[16];
        Dx9Mul4(worldView, world, cache->view);
        Dx9Mul4(worldViewProj, worldView, cache->projection);
        if (flags & DxMatCamera) DxShadSetConstant(dev, DxConstCamera, cache->camera);
        if (flags & DxMatViewProj) PutTransposed(dev, 13, cache->viewProj, 4);
        if (flags & DxMatWorld) PutTransposed(dev, 4, world, 3);
        if (flags & DxMatView) PutTransposed(dev, 7, cache->view, 3);
        if (flags & DxMatWorldView) PutTransposed(dev, 10, worldView, 3);
        if (flags & DxMatWorldViewProj) PutTransposed(dev, 0, worldViewProj, 4);
        if (Skinned(code) && bones) {
            // Bones lie past the fixed registers and go to the layer directly.
            const uint32_t count = std::min(boneCount, kMaxBones);
            float rows[kMaxBones * 12];
            for (uint32_t b = 0; b < count; ++b)
                for (uint32_t row = 0; row < 3; ++row)
                    for (uint32_t c = 0; c < 4; ++c) rows[12 * b + 4 * row + c] = bones[b][4 * c + row];
            Dx9Check(d->SetVertexShaderConstantF(kBones, rows, 3 * count));
        }
        StageMatrices(dev, draw->modelId, materialFlags, true);
        std::pair<const Dx9Device*, const DdiDrawPartCmd*> context{dev, draw};
        const DxConstSource source{&MaterialValue, &context};
        DxShadUploadVertexConstants(dev, *entry, source);
    }
    if (out_.pixelProgram != -1 && out_.pixelConstants) {
        std::pair<const Dx9Device*, const DdiDrawPartCmd*> context{dev, draw};
        DxShadUploadPixelConstants(dev, *out_.pixelConstants, DxConstSource{&MaterialValue, &context});
    }
    DrawCall(dev, cache, rec);
}

}  // namespace

uint32_t DxDrawBatch(Dx9Device* dev, const uint8_t* batch, uint32_t bytes) {
    Walker8 walker;
    return Dx9DrawBatchWith(dev, batch, bytes, walker);
}

void DxDrawRestore(Dx9Device* dev) {
    DxDev(dev)->draw8 = DxDrawState{};
    DxShadForgetVertexShader(DxDev(dev));
    Dx9DrawRestore(dev);
}
