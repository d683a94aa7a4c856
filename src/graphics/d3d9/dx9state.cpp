/*
 * Sends state blocks to the device as the few calls that change something, by holding a per-device
 * shadow of render, sampler and texture-stage states. A clear mask bit means the state is at its
 * default from the constexpr tables, whatever the value array holds, so masks, tables and device
 * have to agree. Dx9ShaderResetStates sets up that agreement by sending the defaults, and must run
 * before the apply functions rely on it. After that the block functions and Dx9SetRenderState work
 * on the same render masks and can be mixed.
 */
#include "graphics/d3d9/dx9state.h"

#include <bit>
#include <cstdio>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9shadercache.h"

namespace {

// Marks a state without a default. The tables are 64-bit so that no 32-bit state value, 0xFFFFFFFF
// included, can be taken for it.
constexpr int64_t kNone = -1;

struct StateDefault {
    uint32_t state;
    uint32_t value;
};

constexpr StateDefault kRenderDefaults[] = {
    {D3dRsFillMode, D3dFillSolid},   {D3dRsAlphaTestEnable, 0},      {D3dRsSrcBlend, D3dBlendOne},
    {D3dRsDestBlend, D3dBlendZero},  {D3dRsCullMode, D3dCullCcw},    {D3dRsAlphaRef, 0},
    {D3dRsAlphaFunc, D3dCmpAlways},  {D3dRsAlphaBlendEnable, 0},     {D3dRsFogColor, 0},
    {D3dRsStencilPass, D3dStencilOpKeep}, {D3dRsStencilFunc, D3dCmpAlways},
};
constexpr StateDefault kSamplerDefaults[] = {
    {D3dSampAddressU, D3dTaddressWrap}, {D3dSampAddressV, D3dTaddressWrap}, {D3dSampMagFilter, 1},
    {D3dSampMinFilter, 1},              {D3dSampMipFilter, 0},              {D3dSampMipMapLodBias, 0},
    {D3dSampMaxAnisotropy, 1},
};
// Stage 0, then every other stage (TEXCOORDINDEX there is the stage's number).
struct StageDefault {
    uint32_t state;
    // Table tells this row type from StateDefault by the presence of a member called first, so
    // renaming it would break the selection.
    uint32_t first, other;
};
constexpr StageDefault kStageDefaults[] = {
    {D3dTssColorOp, D3dTopModulate, D3dTopDisable},
    {D3dTssColorArg1, D3dTaTexture, D3dTaTexture},
    {D3dTssColorArg2, D3dTaCurrent, D3dTaCurrent},
    {D3dTssAlphaOp, D3dTopSelectArg1, D3dTopDisable},
    {D3dTssAlphaArg1, D3dTaTexture, D3dTaTexture},
    {D3dTssAlphaArg2, D3dTaCurrent, D3dTaCurrent},
    {D3dTssBumpEnvMat00, 0, 0},
    {D3dTssBumpEnvMat01, 0, 0},
    {D3dTssBumpEnvMat10, 0, 0},
    {D3dTssBumpEnvMat11, 0, 0},
    {D3dTssTexCoordIndex, 0, 0},
    {D3dTssTextureTransformFlags, 0, 0},
};

// Spreads the rows into an array indexed by state number. N must exceed the highest state listed;
// in these constexpr tables a row past the end fails to compile.
template <uint32_t N, class Row, uint32_t M>
constexpr auto Table(const Row (&rows)[M], bool first) {
    struct {
        int64_t v[N];
    } t{};
    for (auto& v : t.v) v = kNone;
    for (const Row& r : rows) {
        if constexpr (requires { r.first; })
            t.v[r.state] = first ? r.first : r.other;
        else
            t.v[r.state] = r.value;
    }
    return t;
}
constexpr auto kRender = Table<64>(kRenderDefaults, true);
constexpr auto kSampler = Table<32>(kSamplerDefaults, true);
constexpr auto kStage0 = Table<32>(kStageDefaults, true);
// The coordinate-index entry is 0 here and is not used as a value: Dx9DefaultTextureStageState
// answers with the stage number before it looks.
constexpr auto kStageN = Table<32>(kStageDefaults, false);

uint32_t Lookup(int64_t value, uint32_t state) {
    if (value == kNone) {
        LogPrintfA(2, "index %u", state);
        EdAssert("", ED_FILE, __LINE__);
    }
    return static_cast<uint32_t>(value);
}

uint32_t Pop(uint32_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }

template <class Send, class Default>
void ApplyMasked(uint32_t* shadowMask, uint32_t* shadow, uint32_t base, uint32_t newMask, const uint32_t*& values,
                 Send send, Default def) {
    DxApplyMaskedBlock(shadowMask, shadow, base, newMask, values, false, send, def);
}

void CheckLength(uint32_t words, uint32_t length) {
    ED_ASSERT(words == length);
}

}  // namespace

// With a shadow mask of 0110 and a new mask of 1100 (binary), bit 1 is sent its default, bit 2 is
// sent only if its word differs from the shadow, and bit 3 is sent without regard to the shadow,
// whose word is stale while the bit is clear. On return `values` points past the last word used.
void DxApplyMaskedBlock(uint32_t* shadowMask, uint32_t* shadow, uint32_t base, uint32_t newMask,
                        const uint32_t*& values, bool descending, const std::function<void(uint32_t, uint32_t)>& send,
                        const std::function<uint32_t(uint32_t)>& def) {
    for (uint32_t left = *shadowMask & ~newMask; left; left &= left - 1) {
        uint32_t bit = static_cast<uint32_t>(std::countr_zero(left));
        shadow[bit] = def(base + bit);
        send(base + bit, shadow[bit]);
    }
    for (uint32_t m = newMask; m;) {
        const uint32_t bit = descending ? 31u - static_cast<uint32_t>(std::countl_zero(m))
                                        : static_cast<uint32_t>(std::countr_zero(m));
        m &= ~(1u << bit);
        // Each set bit uses up its word even when nothing is sent; otherwise the states after it
        // would receive their neighbours' values.
        uint32_t value = *values++;
        if (!(*shadowMask & (1u << bit))) def(base + bit);  // a state without a default has no way back
        if (!(*shadowMask & (1u << bit)) || shadow[bit] != value) {
            send(base + bit, value);
            shadow[bit] = value;
        }
    }
    *shadowMask = newMask;
}

uint32_t Dx9DefaultRenderState(uint32_t state) {
    return Lookup(state < 64 ? kRender.v[state] : kNone, state);
}

uint32_t Dx9DefaultSamplerState(uint32_t state) {
    return Lookup(state < 32 ? kSampler.v[state] : kNone, state);
}

uint32_t Dx9DefaultTextureStageState(uint32_t stage, uint32_t state) {
    // Stage 3 gives 3. Stage 0 goes on to its table entry, 0, which follows the same rule.
    if (state == D3dTssTexCoordIndex && stage != 0) return stage;
    return Lookup(state < 32 ? (stage == 0 ? kStage0 : kStageN).v[state] : kNone, state);
}

// The default is looked up even when the shadow holds a value, because it decides the mask bit.
// Setting ALPHAREF to 128 and then to 0 sends both values and ends with the bit clear, so a later
// block that leaves ALPHAREF out sends nothing for it.
void Dx9SetRenderState(Dx9Device* dev, uint32_t state, uint32_t value) {
    uint32_t def = Dx9DefaultRenderState(state);
    Dx9StateShadow& s = dev->states;
    uint32_t& mask = s.renderMask[state >> 5];
    uint32_t bit = 1u << (state & 31);
    uint32_t held = (mask & bit) ? s.render[state] : def;
    if (held == value) return;
    Dx9Check(dev->device->SetRenderState(static_cast<D3dRenderState>(state), value));
    s.render[state] = value;
    if (value == def)
        mask &= ~bit;
    else
        mask |= bit;
}

// A render block opens with two masks, for states 0-31 and 32-63. Masks 0x08180000 and 0 give 3 +
// 0 + 2 = 5 words.
uint32_t Dx9RenderBlockLength(const uint32_t* block) { return Pop(block[0]) + Pop(block[1]) + 2; }
uint32_t Dx9SingleBlockLength(const uint32_t* block) { return Pop(block[0]) + 1; }

void Dx9ApplyRenderStateBlock(Dx9Device* dev, uint32_t words, const uint32_t* block) {
    CheckLength(words, Dx9RenderBlockLength(block));
    Dx9StateShadow& s = dev->states;
    const uint32_t* values = block + 2;
    auto send = [dev](uint32_t state, uint32_t value) {
        Dx9Check(dev->device->SetRenderState(static_cast<D3dRenderState>(state), value));
    };
    // `values` runs on from one half to the next: with three bits in block[0], the second half
    // starts reading at block[5].
    for (uint32_t half = 0; half < 2; ++half)
        ApplyMasked(&s.renderMask[half], s.render + half * 32, half * 32, block[half], values, send,
                    [](uint32_t state) { return Dx9DefaultRenderState(state); });
}

void Dx9ApplySamplerBlock(Dx9Device* dev, uint32_t sampler, uint32_t words, const uint32_t* block) {
    ED_ASSERT(sampler < Dx9ShadowStages);
    CheckLength(words, Dx9SingleBlockLength(block));
    Dx9StateShadow& s = dev->states;
    const uint32_t* values = block + 1;
    ApplyMasked(
        &s.samplerMask[sampler], s.sampler[sampler], 0, block[0], values,
        [dev, sampler](uint32_t state, uint32_t value) {
            Dx9Check(dev->device->SetSamplerState(sampler, static_cast<D3dSamplerState>(state), value));
        },
        [](uint32_t state) { return Dx9DefaultSamplerState(state); });
}

void Dx9ApplyTextureStageBlock(Dx9Device* dev, uint32_t stage, uint32_t words, const uint32_t* block) {
    ED_ASSERT(stage < Dx9ShadowStages);
    CheckLength(words, Dx9SingleBlockLength(block));
    Dx9StateShadow& s = dev->states;
    const uint32_t* values = block + 1;
    ApplyMasked(
        &s.stageMask[stage], s.stage[stage], 0, block[0], values,
        [dev, stage](uint32_t state, uint32_t value) {
            Dx9Check(dev->device->SetTextureStageState(stage, static_cast<D3dTextureStageState>(state), value));
        },
        [stage](uint32_t state) { return Dx9DefaultTextureStageState(stage, state); });
}

// Clearing the masks declares every shadowed state to be at its default, and the loops below make
// that true by sending the defaults without comparing. A value left in the shadow's sampler and
// stage arrays does no harm, since its mask bit is clear.
void Dx9ShaderResetStates(Dx9Device* dev) {
    Dx9StateShadow& s = dev->states;
    s.renderMask[0] = s.renderMask[1] = 0;
    for (uint32_t i = 0; i < Dx9ShadowStages; ++i) s.samplerMask[i] = s.stageMask[i] = 0;
    for (uint32_t& v : s.render) v = 0;
    s.fogColour = static_cast<uint32_t>(kRender.v[D3dRsFogColor]);
    // A reset device has no shaders set; a reset keeps the cache.
    s.vertexShader = nullptr;
    s.pixelShader = nullptr;
    s.pixelShaderSet = false;
    if (!dev->shaderCache) dev->shaderCache = Dx9ShaderCacheNew(dev);
    CD3d9Device* d = dev->device;
    for (uint32_t state = 0; state < 64; ++state)
        if (kRender.v[state] != kNone)
            Dx9Check(d->SetRenderState(static_cast<D3dRenderState>(state), static_cast<uint32_t>(kRender.v[state])));
    for (uint32_t i = 0; i < D3dStages; ++i) {
        for (uint32_t state = 0; state < 32; ++state) {
            if (kSampler.v[state] != kNone)
                Dx9Check(d->SetSamplerState(i, static_cast<D3dSamplerState>(state),
                                            static_cast<uint32_t>(kSampler.v[state])));
            if ((i == 0 ? kStage0 : kStageN).v[state] != kNone)
                Dx9Check(d->SetTextureStageState(i, static_cast<D3dTextureStageState>(state),
                                                 Dx9DefaultTextureStageState(i, state)));
        }
    }
    // The constant shadows are not cleared above: what they hold is sent again, so the registers
    // match the shadow after a reset.
    Dx9Check(d->SetPixelShaderConstantF(0, &s.psConst[0][0], Dx9PsConstShadow));
    Dx9Check(d->SetVertexShaderConstantF(0, &s.vsConst[0][0], Dx9VsConstShadow));
}

void Dx9ClearPixelShader(Dx9Device* dev) {
    if (!dev->states.pixelShaderSet) return;
    Dx9Check(dev->device->SetPixelShader(nullptr));
    dev->states.pixelShaderSet = false;
    dev->states.pixelShader = nullptr;
}

// Null is turned into a clear, so while pixelShaderSet is true the stored pointer is not null.
void Dx9SetPixelShader(Dx9Device* dev, CD3d9PixelShader* shader) {
    if (!shader) return Dx9ClearPixelShader(dev);
    if (dev->states.pixelShaderSet && dev->states.pixelShader == shader) return;
    Dx9Check(dev->device->SetPixelShader(shader));
    dev->states.pixelShaderSet = true;
    dev->states.pixelShader = shader;
}

void Dx9ShaderSetPlainState(Dx9Device* dev) {
    Dx9ClearPixelShader(dev);
    // Bits 19, 20 and 27 are source blend, destination blend and blend enable, in the order of the
    // three values after the masks.
    static const uint32_t render[] = {0x08180000, 0, D3dBlendSrcAlpha, D3dBlendInvSrcAlpha, 1};
    // Bits 5 and 6 are the magnification and minification filters; 1 is point sampling.
    static const uint32_t sampler[] = {0x60, 1, 1};
    // Bits 1-5 run from COLOROP to ALPHAARG1. ALPHAARG2 is left out and so returns to CURRENT,
    // which in stage 0 reads the diffuse colour; alpha is therefore texture times vertex alpha,
    // like the colour.
    static const uint32_t stage[] = {0x3E, D3dTopModulate, D3dTaTexture, D3dTaDiffuse, D3dTopModulate, D3dTaTexture};
    Dx9ApplyRenderStateBlock(dev, 5, render);
    Dx9ApplySamplerBlock(dev, 0, 3, sampler);
    Dx9ApplyTextureStageBlock(dev, 0, 6, stage);
}
