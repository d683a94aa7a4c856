/*
 * Turns the stage records of a material pass, the last of which describes the frame-buffer blend,
 * into a flat list of words. Dx9StageBuildPass writes a header of flags, coordinate codes and
 * record values, then has Dx9StageBuildBlocks append one or two state blocks per stage and a
 * render-state block at the end. A block is a mask of states that differ from their defaults,
 * followed by just those values. The operation table supplies both the stage operation and the
 * blend factors. On failure both entry points leave the list at the length it came with.
 */
#include "graphics/d3d9/dx9stage.h"

#include <bit>
#include <cstring>

#include "base/core/edassert.h"
#include "graphics/d3d9/dx9state.h"
#include "graphics/material/grmatstages.h"
#include "oslayer/d3d/d3d8.h"
#include "oslayer/d3d/d3d9types.h"

namespace {

constexpr uint32_t kOne = D3dBlendOne, kZero = D3dBlendZero, kSa = D3dBlendSrcAlpha, kIsa = D3dBlendInvSrcAlpha,
                   kSc = D3dBlendSrcColor, kIsc = D3dBlendInvSrcColor, kDc = D3dBlendDestColor;
constexpr int64_t kNoFog = Dx9FogNoOverride;

// Texture-filter values of the layer.
constexpr uint32_t kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3;
// Index of the bump-environment row in Dx9EngineOps; a stage using it in either half gets no
// anisotropic filtering.
constexpr uint32_t kSamplerOp23 = 23;

// States of one block kind, collected then written as mask(s) and ascending values.
struct BlockBuilder {
    // Not initialised: an entry means something only while its mask bit is set. State numbers must
    // stay below 64.
    uint32_t values[64];
    uint64_t mask = 0;
    void Set(uint32_t state, uint32_t value, uint32_t def) {
        // A default value also clears an earlier setting, so the last call for a state decides
        // whether it is written.
        if (value == def) {
            mask &= ~(uint64_t{1} << state);
            return;
        }
        mask |= uint64_t{1} << state;
        values[state] = value;
    }
    // States 3 and 7 give the mask 0x88, then value 3 and value 7, or the reverse when descending.
    // With one mask word, states from 32 up must not be set, since their values would follow
    // without a bit to announce them.
    void Write(std::vector<uint32_t>* out, bool twoMasks, bool descending) const {
        out->push_back(static_cast<uint32_t>(mask));
        if (twoMasks) out->push_back(static_cast<uint32_t>(mask >> 32));
        if (descending) {
            for (uint64_t m = mask; m; m &= ~(uint64_t{1} << (63 - std::countl_zero(m))))
                out->push_back(values[63 - std::countl_zero(m)]);
            return;
        }
        for (uint64_t m = mask; m; m &= m - 1) out->push_back(values[std::countr_zero(m)]);
    }
};

// Direct3D takes float states as raw bits in an integer: -0.5 becomes 0xBF000000.
uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Argument 1 from (texture, diffuse, factor) flags, else current; argument 2 from
// (diffuse, factor) flags, else current.
uint32_t Arg1(uint32_t flags, uint32_t texture, uint32_t diffuse, uint32_t factor) {
    // The order is the priority: with both the texture and the diffuse flag set, the texture wins.
    if (flags & texture) return D3dTaTexture;
    if (flags & diffuse) return D3dTaDiffuse;
    if (flags & factor) return D3dTaTFactor;
    return D3dTaCurrent;
}
uint32_t Arg2(uint32_t flags, uint32_t diffuse, uint32_t factor) {
    if (flags & diffuse) return D3dTaDiffuse;
    if (flags & factor) return D3dTaTFactor;
    return D3dTaCurrent;
}

// The colour and alpha halves of a stage into `b`; false for an op without a stage form.
bool StageOps(uint32_t s, const GrStageRecord& r, BlockBuilder& b) {
    auto def = [s](uint32_t state) { return Dx9DefaultTextureStageState(s, state); };
    uint32_t flags = static_cast<uint32_t>(r.w[0]);
    uint32_t colourOp = static_cast<uint32_t>(r.w[1]), alphaOp = static_cast<uint32_t>(r.w[2]);
    // A zero stageOp marks an operation that exists only as a frame-buffer blend, so it can't run
    // inside a stage.
    if (colourOp >= Dx9EngineOpCount || Dx9EngineOps[colourOp].stageOp == 0) return false;
    // Operations: (op, argument 1 flags, argument 2 flags, complement flags, states).
    struct Half {
        uint32_t op, texture, diffuse, factor, comp1, diffuse2, factor2, comp2, opState, arg1State, arg2State;
    };
    // Each alpha flag is the colour flag shifted left by one, so 0x10 picks diffuse for colour and
    // 0x20 for alpha.
    const Half halves[2] = {
        {colourOp, 0x1, 0x10, 0x4, 0x40, 0x400, 0x100, 0x1000, D3dTssColorOp, D3dTssColorArg1, D3dTssColorArg2},
        {alphaOp, 0x2, 0x20, 0x8, 0x80, 0x800, 0x200, 0x2000, D3dTssAlphaOp, D3dTssAlphaArg1, D3dTssAlphaArg2},
    };
    for (const Half& h : halves) {
        if (&h == &halves[1] && h.op == Dx9EngineOpKeep) {
            // Passes on the second argument, which is left unset and so at its default, the
            // current value in Direct3D.
            b.Set(D3dTssAlphaOp, D3dTopSelectArg2, def(D3dTssAlphaOp));
            continue;
        }
        if (h.op >= Dx9EngineOpCount || Dx9EngineOps[h.op].stageOp == 0) return false;
        const Dx9EngineOp& op = Dx9EngineOps[h.op];
        uint32_t a1 = Arg1(flags, h.texture, h.diffuse, h.factor);
        // The flag inverts what the table asks for. Operation 15 complements argument 1 when the
        // flag is clear, and setting the flag cancels that.
        if (op.complement != ((flags & h.comp1) ? 1u : 0u)) a1 |= D3dTaComplement;
        uint32_t a2 = Arg2(flags, h.diffuse2, h.factor2);
        if (flags & h.comp2) a2 |= D3dTaComplement;
        // Swapped after the complements are applied, so each modifier moves with its argument.
        if (op.swapped) std::swap(a1, a2);
        b.Set(h.opState, op.stageOp, def(h.opState));
        b.Set(h.arg1State, a1, def(h.arg1State));
        b.Set(h.arg2State, a2, def(h.arg2State));
    }
    return true;
}

// Sampler state numbers: Direct3D 9 sampler states, or Direct3D 8 texture-stage states.
struct SamplingStates {
    // The lookup in Sampling walks these fields as an array of seven, so both tables must keep the
    // same order and a new field needs a longer loop.
    uint32_t addressU, addressV, mag, min, mip, bias, anisotropy;
};
constexpr SamplingStates kSampler9 = {D3dSampAddressU,  D3dSampAddressV,      D3dSampMagFilter,    D3dSampMinFilter,
                                      D3dSampMipFilter, D3dSampMipMapLodBias, D3dSampMaxAnisotropy};
constexpr SamplingStates kSampler8 = {D3dTss8AddressU,  D3dTss8AddressV,      D3dTss8MagFilter,    D3dTss8MinFilter,
                                      D3dTss8MipFilter, D3dTss8MipMapLodBias, D3dTss8MaxAnisotropy};

// Direct3D 8's sampling states default as the sampler states do.
void Sampling(const Dx9StageEnv& env, const GrStageRecord& r, BlockBuilder& b) {
    const SamplingStates& st = env.api8 ? kSampler8 : kSampler9;
    // Finds the default of a Direct3D 8 state through the sampler state at the same position in
    // kSampler9.
    auto def = [&st](uint32_t state) {
        const uint32_t* from = &st.addressU;
        const uint32_t* to = &kSampler9.addressU;
        for (uint32_t i = 0; i < 7; ++i)
            if (from[i] == state) return Dx9DefaultSamplerState(to[i]);
        return Dx9DefaultSamplerState(state);
    };
    uint32_t flags = static_cast<uint32_t>(r.w[3]);
    bool op23 = r.w[1] == static_cast<int32_t>(kSamplerOp23) || r.w[2] == static_cast<int32_t>(kSamplerOp23);
    b.Set(st.mag, kFilterLinear, def(st.mag));
    // Direct3D 8 has no anisotropy setting: only the stage asks for it.
    bool anisoSetting = !env.api8 && env.anisotropySetting == 1;
    // A stage flag or the user setting may ask for anisotropy, but the capability bit 0x2 must be
    // there too.
    if (((flags & 0x2000) || anisoSetting) && (env.caps & 0x2) && !op23) {
        b.Set(st.min, kFilterAnisotropic, def(st.min));
        // The highest level the capability bits allow: caps 0x6 gives 8, caps 0xA gives 16, and
        // 0x2 alone gives 4.
        uint32_t level = (env.caps & 0x8) ? 16 : (env.caps & 0x4) ? 8 : 4;
        b.Set(st.anisotropy, level, def(st.anisotropy));
    } else {
        b.Set(st.min, kFilterLinear, def(st.min));
    }
    bool trilinear = env.trilinearSetting != 0 && (env.caps & 0x10);
    // Flag 0x10000 forces point filtering between mip levels over everything else. Otherwise any
    // one of the trilinear setting, flag 0x20000 or the anisotropy setting makes it linear; only
    // the trilinear setting is checked against a capability here.
    bool point = (!trilinear && !(flags & 0x20000) && !anisoSetting) || (flags & 0x10000);
    b.Set(st.mip, point ? kFilterPoint : kFilterLinear, def(st.mip));
    // A negative bias picks sharper mip levels and a positive one blurrier. With both flags set
    // the negative one wins.
    if (flags & 0x8000)
        b.Set(st.bias, FloatBits(-0.5f), def(st.bias));
    else if (flags & 0x4000)
        b.Set(st.bias, FloatBits(0.5f), def(st.bias));
    if (r.w[4] != -1) {
        if (flags & 0x80) b.Set(st.addressU, D3dTaddressClamp, def(st.addressU));
        if (flags & 0x100) b.Set(st.addressV, D3dTaddressClamp, def(st.addressV));
    }
    (void)kFilterNone;
}

// Direct3D 9: the stage's ops and projection, then its sampler block. Direct3D 8: one
// block of ops, sampling and the stage's coordinate index and transform flags.
bool BuildStageBlocks(const Dx9StageEnv& env, uint32_t s, const GrStageRecord& r, uint32_t tci, uint32_t ttf,
                      std::vector<uint32_t>* out) {
    BlockBuilder b;
    auto def = [s](uint32_t state) { return Dx9DefaultTextureStageState(s, state); };
    if (!StageOps(s, r, b)) return false;
    if (env.api8) {
        // Direct3D 8 keeps sampling among the texture-stage states, so it shares the builder with
        // the operations and goes out in the same block, highest state first.
        Sampling(env, r, b);
        if (r.w[4] != -1) {
            b.Set(D3dTssTexCoordIndex, tci, def(D3dTssTexCoordIndex));
            b.Set(D3dTssTextureTransformFlags, ttf, def(D3dTssTextureTransformFlags));
        }
        b.Write(out, false, true);
        return true;
    }
    // tci and ttf play no part on this path; only the projection flag reaches the stage.
    if (static_cast<uint32_t>(r.w[3]) & 0x1000)
        b.Set(D3dTssTextureTransformFlags, D3dTtffProjected, def(D3dTssTextureTransformFlags));
    b.Write(out, false, false);
    // Needs its own builder because Direct3D 9 numbers sampler states separately: state 1 is the
    // colour operation in one set and the U address mode in the other.
    BlockBuilder sampler;
    Sampling(env, r, sampler);
    sampler.Write(out, false, false);
    return true;
}

// Indexes the operation table with the blend record's operation unchecked, so the caller must have
// tested its range.
void BuildRenderBlock(const Dx9StageEnv& env, const GrStageRecord& blend, uint32_t materialFlags, uint32_t pass,
                      bool refFlag, std::vector<uint32_t>* out) {
    BlockBuilder b;
    auto def = [](uint32_t state) { return Dx9DefaultRenderState(state); };
    uint32_t op = static_cast<uint32_t>(blend.w[1]);
    const Dx9EngineOp& e = Dx9EngineOps[op];
    // Operation 0 is one / zero, a plain overwrite, so blending stays at its default.
    if (op != 0) {
        b.Set(D3dRsAlphaBlendEnable, 1, def(D3dRsAlphaBlendEnable));
        b.Set(D3dRsSrcBlend, e.srcBlend, def(D3dRsSrcBlend));
        b.Set(D3dRsDestBlend, e.destBlend, def(D3dRsDestBlend));
    }
    if (e.alphaTest || (env.api8 && (materialFlags & 0x2))) {
        // Operations 1 and 2 split the alpha range between them: 1 passes alpha >= 128, and 2,
        // with the test turned round, passes alpha <= 255 - 128 = 127. Operation 8 weights the
        // source by inverse alpha, so it passes alpha <= 254 and skips texels that would add
        // nothing. A reference of 0, for operation 5, lets every alpha through.
        uint32_t ref = op == 5 ? 0 : refFlag ? 192 : (op == 1 || op == 2) ? 128 : 1;
        bool below = op == 2 || op == 8 || (env.api8 && op == 12);
        b.Set(D3dRsAlphaTestEnable, 1, def(D3dRsAlphaTestEnable));
        b.Set(D3dRsAlphaFunc, below ? D3dCmpLessEqual : D3dCmpGreaterEqual, def(D3dRsAlphaFunc));
        b.Set(D3dRsAlphaRef, below ? 255 - ref : ref, def(D3dRsAlphaRef));
    }
    // Flag 0x4 wins over 0x8, and with neither both faces are drawn.
    uint32_t cull = (materialFlags & 0x4) ? D3dCullCcw : (materialFlags & 0x8) ? D3dCullCw : D3dCullNone;
    b.Set(D3dRsCullMode, cull, def(D3dRsCullMode));
    // At most one of the three is applied, the first that matches. Enabling the stencil test is
    // not part of this block.
    if (materialFlags & 0x800000)
        b.Set(D3dRsStencilPass, D3dStencilOpIncrSat, def(D3dRsStencilPass));
    else if (materialFlags & 0x1000000)
        b.Set(D3dRsStencilPass, D3dStencilOpDecrSat, def(D3dRsStencilPass));
    else if (materialFlags & 0x2000000)
        b.Set(D3dRsStencilFunc, D3dCmpLess, def(D3dRsStencilFunc));
    // In Direct3D 8 a larger bias brings coplanar geometry forward, so later wireframe passes show
    // over earlier ones.
    if (static_cast<uint32_t>(blend.w[3]) & 0x400000) {
        b.Set(D3dRsFillMode, D3dFillWireframe, def(D3dRsFillMode));
        if (env.api8) b.Set(D3dRsZBias, pass, 0);  // Direct3D 8 only, 0 by default
    }
    // Two mask words are needed because the stencil states are numbered above 31.
    b.Write(out, true, env.api8);
}

}  // namespace

// Stage operation, swapped, complement, blend source, blend destination, alpha test, fog.
const Dx9EngineOp Dx9EngineOps[Dx9EngineOpCount] = {
    {D3dTopSelectArg1, false, 0, kOne, kZero, false, kNoFog},               // 0
    {0, false, 0, kOne, kZero, true, kNoFog},                               // 1
    {0, false, 0, kOne, kZero, true, kNoFog},                               // 2
    {D3dTopAdd, false, 0, kOne, kOne, false, 0},                            // 3
    {0, false, 0, kSa, kOne, true, 0},                                      // 4
    {D3dTopModulateAlphaAddColor, false, 0, kOne, kSa, true, 0},            // 5
    {D3dTopAddSmooth, false, 0, kOne, kIsc, false, 0},                      // 6
    {D3dTopBlendTextureAlpha, false, 0, kSa, kIsa, true, kNoFog},           // 7
    {0, false, 0, kIsa, kSa, true, kNoFog},                                 // 8
    {0, false, 0, kSc, kIsc, false, 0},                                     // 9
    {0, false, 0, kIsc, kSc, false, 0xFFFFFFFF},                            // 10
    {D3dTopBlendTextureAlphaPm, false, 0, kOne, kIsa, false, 0},            // 11
    {0, false, 0, kIsa, kOne, true, 0},                                     // 12
    {D3dTopModulate, false, 0, kDc, kZero, false, 0xFFFFFFFF},              // 13
    {D3dTopModulate2x, false, 0, kDc, kSc, false, 0xFF7F7F7F},              // 14
    {D3dTopModulate, false, 1, kZero, kIsc, false, 0},                      // 15
    {D3dTopSelectArg2, false, 0, kZero, kOne, false, kNoFog},               // 16
    {0, false, 0, kOne, kZero, true, kNoFog},                               // 17
    {0, false, 0, kOne, kZero, true, kNoFog},                               // 18
    {D3dTopModulateAlphaAddColor, true, 0, kSa, kOne, true, 0},             // 19
    {0, false, 0, kOne, kSa, true, 0},                                      // 20
    {D3dTopBlendCurrentAlpha, false, 0, kSa, kIsa, true, kNoFog},           // 21
    {D3dTopBlendCurrentAlpha, true, 0, kIsa, kSa, true, kNoFog},            // 22
    {D3dTopBumpEnvMap, false, 0, kZero, kZero, false, kNoFog},              // 23
};

// Packs a record's coordinate source and its modifiers into one code. Source -3 with flag 0x1000
// and no w[6] gives 0x2028 + 0x100 + 0x200 = 0x2328; source 1 with a w[6] and flag 0x1000000 gives
// 0x10001.
uint32_t Dx9StageTexCoordCode(const GrStageRecord& r) {
    int32_t source = r.w[5];
    uint32_t flags = static_cast<uint32_t>(r.w[3]);
    uint32_t code;
    bool generated = source < 0;
    switch (source) {
        case -1: code = 0x2C; break;
        case -2: code = 0x2B; break;
        case -3: code = 0x2028; break;
        default:
            ED_ASSERT(source >= 0);
            code = static_cast<uint32_t>(source);
    }
    if (flags & 0x1000) code += 0x100;
    // The 0x200 mark is added to a generated source only when w[6] is -1; otherwise the w[6] mark
    // takes its place.
    if (r.w[6] != -1)
        code += (flags & 0x1000000) ? 0x10000 : 0x8000;
    else if (generated)
        code += 0x200;
    return code;
}

// Appends the blend operation, the pass flags, the key flags and three runs of n words, then the
// state blocks: three records make a header of 3 + 9 = 12 words. A reader needs n to find where
// the blocks start.
bool Dx9StageBuildPass(const Dx9StageEnv& env, const GrStageRecord* records, uint32_t n, uint32_t materialFlags,
                       bool firstPass, std::vector<uint32_t>* words) {
    ED_ASSERT(n >= 2);
    const GrStageRecord& blend = records[n - 1];
    if (blend.w[7] != -1 || blend.w[8] != -1) return false;
    // The unsigned cast makes a negative operation fail this test too.
    if (static_cast<uint32_t>(blend.w[1]) >= Dx9EngineOpCount) return false;
    uint32_t stages = n - 1;
    size_t start = words->size();
    // Bit 0x10 is for later passes only, and a single stage with flag 0x80000 and a w[4] takes it
    // away again below.
    uint32_t passFlags = (!firstPass && (materialFlags & 0x44000000)) ? 0x10 : 0;
    if (materialFlags & 0x1800020)
        passFlags |= 0x4;
    else if (materialFlags & 0x40)
        passFlags |= 0x8;
    uint32_t keyFlags = 0;
    for (uint32_t s = 0; s < stages; ++s) {
        const GrStageRecord& r = records[s];
        uint32_t f = static_cast<uint32_t>(r.w[3]);
        if (r.w[4] != -1 && (f & 0x80000)) passFlags &= ~0x10u;
        if (r.w[6] != -1) {
            passFlags |= 0x800;
            if (f & 0x800000) passFlags |= 0x400;
        }
        // Bits 0x30 of w[0] are the argument 1 diffuse flags that StageOps reads, for colour and
        // alpha.
        if ((f & 0x60) || (static_cast<uint32_t>(r.w[0]) & 0x30)) keyFlags = 1;
    }
    words->push_back(static_cast<uint32_t>(blend.w[1]));
    words->push_back(passFlags);
    words->push_back(keyFlags);
    // These runs cover the blend record as well, unlike the loop above, which stops at the stages.
    for (uint32_t s = 0; s < n; ++s)
        words->push_back(records[s].w[4] == -1 ? 0xFFFFFFFF : Dx9StageTexCoordCode(records[s]));
    for (uint32_t s = 0; s < n; ++s) words->push_back(static_cast<uint32_t>(records[s].w[4]));
    for (uint32_t s = 0; s < n; ++s) {
        int32_t t = records[s].w[6];
        words->push_back(t == -1 ? 0xFFFFFFFF
                                 : static_cast<uint32_t>(t) + ((records[s].w[3] & 0x800000) ? 0x100 : 0));
    }
    // With null arrays stage s uses coordinate index s and no transform flags.
    if (!Dx9StageBuildBlocks(env, records, n, materialFlags, firstPass ? 0 : 1, nullptr, nullptr, words)) {
        words->resize(start);
        return false;
    }
    return true;
}

// Appends to words without clearing it. The refusals before the first block need no undo; a stage
// that fails later has the blocks before it cut off again.
bool Dx9StageBuildBlocks(const Dx9StageEnv& env, const GrStageRecord* records, uint32_t n, uint32_t materialFlags,
                         uint32_t pass, const uint32_t* tci, const uint32_t* ttf, std::vector<uint32_t>* words) {
    ED_ASSERT(n >= 2);
    const GrStageRecord& blend = records[n - 1];
    if (static_cast<uint32_t>(blend.w[1]) >= Dx9EngineOpCount) return false;
    const uint32_t stages = n - 1;
    for (uint32_t s = 0; s < stages; ++s) {
        int32_t c = records[s].w[1], a = records[s].w[2];
        // Bump environment mapping in either half is refused when the compatibility bit 0x400 is
        // set.
        if ((c == 23 || a == 23) && (env.compat & 0x400)) return false;
    }
    const size_t start = words->size();
    bool refFlag = false;
    for (uint32_t s = 0; s < stages; ++s) {
        if (!BuildStageBlocks(env, s, records[s], tci ? tci[s] : s, ttf ? ttf[s] : 0, words)) {
            words->resize(start);
            return false;
        }
        // The last stage with an alpha operation of its own decides the alpha reference. If stage
        // 0 has flag 0x40000 and stage 1 keeps alpha, the flag stands; if stage 1 has its own
        // operation without the flag, it is cleared.
        if (records[s].w[2] != static_cast<int32_t>(Dx9EngineOpKeep))
            refFlag = (static_cast<uint32_t>(records[s].w[3]) & 0x40000) != 0;
    }
    BuildRenderBlock(env, blend, materialFlags, pass, refFlag, words);
    return true;
}
