/*
 * Generates a vs.1.1 vertex program from a shader key by running fragments in order on one
 * Builder, each appending instructions. World and view-space positions and normals are computed
 * when first asked for and kept in temporaries, so later fragments reuse what earlier ones made.
 * Asking for a constant binds a register, records the pair for the upload and collects the flag of
 * the matrix it belongs to. Skinning has to come first, because the skinned world rows are read
 * through the address register it loads.
 */
#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d8/dxshadasm_internal.h"

namespace dxasm {

namespace {

constexpr uint32_t kMaxLights = 8, kStages = 7, kTransformStages = 4;
constexpr uint32_t kGenNormal = 0x10000, kGenPosition = 0x20000, kGenReflection = 0x30000;

D3dShaderDst Dst(uint8_t type, uint16_t index, uint8_t mask) { return {type, index, mask}; }
D3dShaderDst T(uint16_t r, uint8_t mask = ALL) { return {D3dRegTemp, r, mask}; }

// The ids are matrix rows: four for the two matrices that include the projection, three for the
// others. Id 8, for instance, is the second view row and asks for the view matrix.
uint32_t MatrixFlag(uint32_t id) {
    if (id <= 3) return DxMatWorldViewProj;
    if (id <= 6) return DxMatWorld;
    if (id <= 9) return DxMatView;
    if (id <= 12) return DxMatWorldView;
    if (id <= 16) return DxMatViewProj;
    return id == DxConstCamera ? DxMatCamera : 0u;
}

}  // namespace

// Keeps references to the key and the list, so both must outlive the builder. The list is emptied
// here and filled as constants are bound.
Builder::Builder(uint32_t caps, const DxShadKey& key, uint32_t registers, std::vector<DxShadConst>* list)
    : caps_(caps), key_(key), registers_(registers), list_(*list) {
    list_.clear();
    prog_.major = 1;
    prog_.minor = 1;
    skinned_ = (key.layout & 0xE) == 6;
    sets_ = (key.layout >> 8) & 0xF;
}

uint32_t Builder::Reg(uint32_t id) {
    uint32_t reg = 0;
    ED_ASSERT_MSG(TryReg(id, &reg), "no free constant register");
    return reg;
}

// An id prefers register id modulo the register count and otherwise takes the lowest free one.
// With 75 registers id 80 wants register 5. The result therefore depends on the order of binding,
// and the recorded pairs are the only reliable source for a register. A failure changes nothing.
bool Builder::TryReg(uint32_t id, uint32_t* out) {
    for (const DxShadConst& c : bound_)
        if (c.id == id) {
            *out = c.reg;
            return true;
        }
    auto taken = [&](uint32_t r) { return (taken_[r / 32] >> (r % 32)) & 1; };
    uint32_t reg = id % registers_;
    if (taken(reg)) {
        reg = 0;
        while (reg < registers_ && taken(reg)) ++reg;
        if (reg == registers_) return false;
    }
    taken_[reg / 32] |= 1u << (reg % 32);
    bound_.push_back({id, reg});
    list_.push_back({id, reg});
    if (id < DxConstIds) flags |= MatrixFlag(id);
    *out = reg;
    return true;
}

void Builder::Op(uint16_t op, const D3dShaderDst& d, std::initializer_list<D3dShaderSrc> srcs) {
    D3dShaderInstr in;
    in.opcode = op;
    in.hasDst = true;
    in.dst = d;
    for (const D3dShaderSrc& s : srcs) in.src[in.srcCount++] = s;
    prog_.code.push_back(in);
}

// Hands out the lowest free register. The caller must Free it, except for the cached
// intermediates, which stay taken.
uint16_t Builder::Temp() {
    for (uint16_t r = 0; r < 32; ++r)
        if (!(temps_ & (1u << r))) {
            temps_ |= 1u << r;
            return r;
        }
    ED_ASSERT_MSG(false, "no free temporary register");
    return 0;
}

void Builder::Restart(uint32_t programTemps) {
    temps_ = programTemps;
    // The program's own code may have overwritten these registers, so the intermediates have to be
    // computed afresh.
    p_ = n_ = v_ = vn_ = e_ = -1;
}

std::vector<uint32_t> Builder::Take() {
    // The copy keeps the version, as the encoder needs a whole program; its first and last tokens
    // are cut off again below. prog_ keeps its code, so Finish still returns everything.
    D3dShaderProgram part = prog_;
    part.code.assign(prog_.code.begin() + static_cast<std::ptrdiff_t>(taken_from_), prog_.code.end());
    taken_from_ = prog_.code.size();
    std::vector<uint32_t> t = D3dShaderEncode(part);
    return {t.begin() + 1, t.end() - 1};
}

std::vector<uint32_t> Builder::Finish() {
    // Sorted by register so that neighbours can be uploaded together in one run.
    std::sort(list_.begin(), list_.end(), [](const DxShadConst& a, const DxShadConst& b) { return a.reg < b.reg; });
    return D3dShaderEncode(prog_);
}

// For a skinned vertex the row is read relative to the address register, in the bone area that
// starts after the fixed registers. Bone 2 puts 6 in the address register, so its row 1 is base +
// 7.
D3dShaderSrc Builder::WorldRow(uint32_t row) {
    if (!skinned_) return C(4 + row);
    D3dShaderSrc s{D3dRegConst, uint16_t(DxConstFixedRegisters + row)};
    s.relative = true;
    return s;
}

// Uses w as scratch and leaves 1/length there. For (3, 0, 4) w goes from 25 to 0.2, and xyz
// becomes (0.6, 0, 0.8).
void Builder::Normalise(uint16_t r) {
    Op(D3dOpDp3, T(r, W), {R(r), R(r)});
    Op(D3dOpRsq, T(r, W), {R(r, kSw)});
    Op(D3dOpMul, T(r, XYZ), {R(r), R(r, kSw)});
}

void Builder::Skinning() {
    if (!skinned_) return;
    const uint16_t t = Temp();
    // A D3DCOLOR arrives with its first byte in z, as the bytes are stored blue first; as four
    // plain bytes the first is in x.
    Op(D3dOpMul, T(t, X), {In(2, (caps_ & DxCapUByte4) ? kSx : kSz), C(DxConstBoneScale, kSx)});
    Op(D3dOpMov, Dst(D3dRegAddrOrTexture, 0, X), {R(t, kSx)});
    Free(t);
}

D3dShaderSrc Builder::WorldPosition() {
    if (p_ < 0) {
        p_ = Temp();
        const uint16_t p = uint16_t(p_);
        for (uint8_t i = 0; i < 3; ++i) Op(D3dOpDp4, T(p, uint8_t(1 << i)), {In(0), WorldRow(i)});
        // w becomes 1, so that the result can go through another dp4 with its translation intact.
        Op(D3dOpMov, T(p, W), {C(DxConstZhot, kSz)});
    }
    return R(uint16_t(p_));
}

D3dShaderSrc Builder::WorldNormal() {
    if (n_ < 0) {
        n_ = Temp();
        const uint16_t n = uint16_t(n_);
        // dp3 leaves the translation out, which a direction must not pick up. The matrix may
        // scale, hence the normalising after it.
        for (uint8_t i = 0; i < 3; ++i) Op(D3dOpDp3, T(n, uint8_t(1 << i)), {In(3), WorldRow(i)});
        Normalise(n);
    }
    return R(uint16_t(n_));
}

void Builder::IntoView(uint16_t op, uint16_t r, const D3dShaderSrc& from, uint32_t row) {
    Op(op, T(r, X), {from, C(row)});
    Op(op, T(r, Y), {from, C(row + 1)});
    Op(op, T(r, ZW), {from, C(row + 2)});
}

// Starts from the world position if there is one, otherwise from the input with the combined
// world-view rows. In a skinned layout the world position must already exist, as Position sees to,
// because the combined rows know nothing of the bones.
D3dShaderSrc Builder::ViewPosition() {
    if (v_ < 0) {
        const bool world = p_ >= 0;
        const D3dShaderSrc from = world ? R(uint16_t(p_)) : In(0);
        const uint32_t row = world ? 7 : 10;
        v_ = Temp();
        IntoView(D3dOpDp4, uint16_t(v_), from, row);
    }
    return R(uint16_t(v_));
}

D3dShaderSrc Builder::ViewNormal() {
    if (vn_ < 0) {
        const D3dShaderSrc from = skinned_ ? WorldNormal() : In(3);
        const uint32_t row = skinned_ ? 7 : 10;
        vn_ = Temp();
        IntoView(D3dOpDp3, uint16_t(vn_), from, row);
        Normalise(uint16_t(vn_));
    }
    return R(uint16_t(vn_));
}

// The unit vector from the vertex towards the viewer, who sits at the origin of view space: a view
// position of (0, 0, 5) gives (0, 0, -1).
D3dShaderSrc Builder::Eye() {
    if (e_ < 0) {
        const D3dShaderSrc v = ViewPosition();
        e_ = Temp();
        const uint16_t e = uint16_t(e_);
        Op(D3dOpDp3, T(e, W), {v, v});
        Op(D3dOpRsq, T(e, W), {R(e, kSw)});
        Op(D3dOpMul, T(e, XYZ), {Neg(v), R(e, kSw)});
    }
    return R(uint16_t(e_));
}

D3dShaderSrc Builder::Depth(int32_t* temp) {
    *temp = -1;
    // A view position made earlier already holds the depth; otherwise one dp4 is cheaper than all
    // three rows.
    if (v_ >= 0) return R(uint16_t(v_));
    const uint16_t z = Temp();
    *temp = z;
    if (p_ >= 0)
        Op(D3dOpDp4, T(z, Z), {R(uint16_t(p_)), C(9)});
    else
        Op(D3dOpDp4, T(z, Z), {In(0), C(12)});
    return R(z);
}

// A skinned vertex goes through world space and the view-projection rows, others straight through
// the combined matrix. The world position made here is then reused by lights, fog and texture
// coordinates.
void Builder::Position() {
    const bool world = skinned_;
    const D3dShaderSrc from = world ? WorldPosition() : In(0);
    const uint32_t row = world ? 13 : 0;
    const D3dShaderDst pos = Dst(D3dRegRastOut, 0, X);
    Op(D3dOpDp4, pos, {from, C(row)});
    Op(D3dOpDp4, Dst(D3dRegRastOut, 0, Y), {from, C(row + 1)});
    if (key_.farPlane) {
        // w equals z: the vertex lands on the far plane.
        Op(D3dOpDp4, Dst(D3dRegRastOut, 0, ZW), {from, C(row + 2)});
    } else {
        Op(D3dOpDp4, Dst(D3dRegRastOut, 0, Z), {from, C(row + 2)});
        Op(D3dOpDp4, Dst(D3dRegRastOut, 0, W), {from, C(row + 3)});
    }
}

void Builder::Lights() {
    ED_ASSERT(key_.dirLights <= kMaxLights && key_.pointLights <= kMaxLights);
    // Running sums: a1 for directional lights, a2 for point lights, -1 while there are none. The
    // first light writes its sum with mul, later ones add with mad, so no clearing is needed.
    int32_t a1 = -1, a2 = -1;
    for (uint32_t i = 0; i < key_.dirLights; ++i) {
        const D3dShaderSrc n = WorldNormal();
        const uint16_t d = Temp();
        // The constant points away from the light, hence the negation. The scalar lands in all
        // four components and can scale a whole colour; the max below cuts off faces turned away.
        Op(D3dOpDp3, T(d), {n, Neg(C(DxConstLightDir + i))});
        Op(D3dOpMax, T(d), {R(d), C(DxConstZhot, kSx)});
        if (a1 < 0) {
            a1 = Temp();
            Op(D3dOpMul, T(uint16_t(a1)), {R(d), C(DxConstLightDirColour + i)});
        } else {
            Op(D3dOpMad, T(uint16_t(a1)), {R(d), C(DxConstLightDirColour + i), R(uint16_t(a1))});
        }
        Free(d);
    }
    for (uint32_t i = 0; i < key_.pointLights; ++i) {
        const D3dShaderSrc p = WorldPosition(), n = WorldNormal();
        const uint16_t l = Temp(), f = Temp(), s = Temp();
        Op(D3dOpAdd, T(l), {C(DxConstPointPos + i), Neg(p)});
        Op(D3dOpDp3, T(l, W), {R(l), R(l)});
        // From here l.w is 1/distance. It serves to normalise l and to weaken the light, before
        // the rcp turns it into the distance.
        Op(D3dOpRsq, T(l, W), {R(l, kSw)});
        Op(D3dOpMul, T(l, XYZ), {R(l), R(l, kSw)});
        Op(D3dOpDp3, T(f), {n, R(l)});
        Op(D3dOpMax, T(f), {R(f), C(DxConstZhot, kSx)});
        Op(D3dOpMul, T(f), {R(f), R(l, kSw)});
        Op(D3dOpRcp, T(l, W), {R(l, kSw)});
        Op(D3dOpMul, T(f), {R(f), C(DxConstPointPos + i, kSw)});
        // slt gives 1 within the range in the colour's w and 0 beyond it. At distance 4 with a
        // position w of 2, a light faced squarely scales by 0.5, and by 0 if its range is 3.
        Op(D3dOpSlt, T(s, X), {R(l, kSw), C(DxConstPointColour + i, kSw)});
        Op(D3dOpMul, T(f), {R(f), R(s, kSx)});
        if (a2 < 0) {
            a2 = Temp();
            Op(D3dOpMul, T(uint16_t(a2)), {R(f), C(DxConstPointColour + i)});
        } else {
            Op(D3dOpMad, T(uint16_t(a2)), {R(f), C(DxConstPointColour + i), R(uint16_t(a2))});
        }
        Free(l), Free(f), Free(s);
    }
    if (a1 >= 0 || a2 >= 0) {
        // The total goes into a1, which leaves a2 as the point lights alone for the second colour
        // output.
        if (a1 >= 0 && a2 >= 0) Op(D3dOpAdd, T(uint16_t(a1)), {R(uint16_t(a1)), R(uint16_t(a2))});
        Op(D3dOpAdd, Dst(D3dRegAttrOut, 0, ALL), {R(uint16_t(a1 >= 0 ? a1 : a2)), C(DxConstAmbient)});
        if (key_.dualLight) {
            if (a2 >= 0)
                Op(D3dOpAdd, Dst(D3dRegAttrOut, 1, ALL), {R(uint16_t(a2)), C(DxConstAmbient)});
            else
                Op(D3dOpMov, Dst(D3dRegAttrOut, 1, ALL), {C(DxConstAmbient)});
        }
    } else if (key_.layout & 0x40) {
        Op(D3dOpMov, Dst(D3dRegAttrOut, 0, ALL), {In(5)});
    }
    if (a1 >= 0) Free(uint16_t(a1));
    if (a2 >= 0) Free(uint16_t(a2));
}

void Builder::Fog(const D3dShaderDst& d, bool quietNone) {
    const D3dShaderDst dx = Dst(d.type, d.index, X);
    // Binding happens before the mode is looked at, so the fog constant takes a register even when
    // no fog is written.
    const D3dShaderSrc params = C(DxConstFogParams);
    int32_t zt = -1;
    switch (key_.fogMode) {
        case 0: {
            const D3dShaderSrc z = Depth(&zt);
            // Computes w - depth * z of the parameters: with z 0.01 and w 1.5, a depth of 100
            // gives 0.5.
            Op(D3dOpMad, dx, {Neg(Swz(z, kSz)), Swz(params, kSz), Swz(params, kSw)});
            break;
        }
        case 1: {
            const uint16_t h = Temp();
            const D3dShaderSrc z = Depth(&zt);
            Op(D3dOpMad, T(h, X), {Neg(Swz(z, kSz)), Swz(params, kSz), Swz(params, kSw)});
            const D3dShaderSrc p = WorldPosition();
            const D3dShaderSrc haze = C(DxConstHaze);
            Op(D3dOpMad, T(h, Y), {Neg(Swz(p, kSz)), Swz(haze, kSz), Swz(haze, kSw)});
            // The 1 is copied to a temporary first because a vs.1.1 instruction can read only one
            // constant register, and the next one needs the haze constant.
            Op(D3dOpMov, T(h, W), {C(DxConstZhot, kSz)});
            Op(D3dOpMad, T(h, Z), {Neg(Swz(z, kSz)), Swz(haze, kSy), R(h, kSw)});
            Op(D3dOpMin, T(h, X), {R(h, kSx), R(h, kSy)});
            // The lower of the depth and height terms counts, but not below 1 - depth * haze.y,
            // which keeps near vertices clear. At depth 10 with haze.y 0.05 the result is at least
            // 0.5.
            Op(D3dOpMax, dx, {R(h, kSx), R(h, kSz)});
            Free(h);
            break;
        }
        case 3: {
            const D3dShaderSrc v = ViewPosition();
            const uint16_t r = uint16_t(v_);
            // Fog by distance instead of depth: (3, 0, 4) counts as 5, not 4. This overwrites w of
            // the cached view position, so later fragments may rely on its xyz only.
            Op(D3dOpDp3, T(r, W), {v, v});
            Op(D3dOpRsq, T(r, W), {R(r, kSw)});
            Op(D3dOpRcp, T(r, W), {R(r, kSw)});
            Op(D3dOpMad, dx, {Neg(R(r, kSw)), Swz(params, kSz), Swz(params, kSw)});
            break;
        }
        default:
            if (!quietNone) Op(D3dOpMov, dx, {C(DxConstZhot, kSz)});
            break;
    }
    if (zt >= 0) Free(uint16_t(zt));
}

// True means a generated coordinate with three components. *scratch is set only for the
// reflection, which the caller must free; the other generated sources are cached and have to
// survive.
bool Builder::TexSource(uint32_t k, uint32_t code, D3dShaderSrc* src, int32_t* scratch) {
    *scratch = -1;
    switch (code) {
        case kGenNormal: *src = ViewNormal(); return true;
        case kGenPosition: *src = ViewPosition(); return true;
        case kGenReflection: {
            const D3dShaderSrc e = Eye(), n = ViewNormal();
            const uint16_t t = Temp(), r = Temp();
            // Reflects the incoming direction i = -e as i - 2(i.n)n. With e and n both (0, 0, -1),
            // i.n is -1 and the result is (0, 0, -1), straight back.
            Op(D3dOpDp3, T(t), {Neg(e), n});
            Op(D3dOpAdd, T(t), {R(t), R(t)});
            Op(D3dOpMad, T(r), {n, Neg(R(t)), Neg(e)});
            Free(t);
            *scratch = r;
            *src = R(r);
            return true;
        }
        default: break;
    }
    const uint32_t set = code & 0xFFFF;
    if (set >= 8) {
        // The words come from material data: a set the vertex cannot have reads zeros.
        LogPrintfA(2, "DxShadAsmGenerate: stage %u reads texture set %u", k, set);
        *src = C(DxConstZhot, kSx);
        return false;
    }
    *src = In(uint16_t(7 + set));
    return false;
}

void Builder::TexCoords() {
    ED_ASSERT_MSG(sets_ < 8, "a layout with 8 or more texture sets");
    int32_t last = -1;
    for (uint32_t k = 0; k < kStages; ++k) {
        const uint32_t code = key_.codes[k];
        uint32_t transform = key_.transforms[k];
        // A stage beyond the layout's sets that still has its default code is left out. With one
        // set, stage 1 with code 1 is skipped but with code 0 it is written.
        if (k >= sets_ && code == k) continue;
        D3dShaderSrc src;
        int32_t scratch = -1;
        const bool generated = TexSource(k, code, &src, &scratch);
        if (transform && k >= kTransformStages) {
            // Stages 4 and up would read the fog and camera constants as their matrix.
            LogPrintfA(2, "DxShadAsmGenerate: texture transform on stage %u ignored", k);
            transform = 0;
        }
        D3dShaderSrc result = src;
        bool full = false;
        int32_t g = -1, h = -1;
        if (transform) {
            // Generated coordinates take the three-row path whatever count the transform asks for.
            const bool three = (transform & 0xF) == 3 || generated;
            g = Temp(), h = Temp();
            const uint16_t gr = uint16_t(g), hr = uint16_t(h);
            const uint32_t row = DxConstTexTrans + 4 * k;
            if (three) {
                Op(D3dOpMov, T(gr, XYZ), {src});
                Op(D3dOpMov, T(gr, W), {C(DxConstZhot, kSz)});
                Op(D3dOpDp4, T(hr, X), {R(gr), C(row)});
                Op(D3dOpDp4, T(hr, Y), {R(gr), C(row + 1)});
                Op(D3dOpDp4, T(hr, ZW), {R(gr), C(row + 2)});
                full = (transform & 0x100) != 0;
            } else {
                Op(D3dOpMov, T(gr, XY), {src});
                // z and w are both 1, so the third and fourth entries of a row are both added as
                // an offset.
                Op(D3dOpMov, T(gr, ZW), {C(DxConstZhot, kSz)});
                Op(D3dOpDp4, T(hr, X), {R(gr), C(row)});
                Op(D3dOpDp4, T(hr, Y), {R(gr), C(row + 1)});
            }
            result = R(hr);
        }
        // Fills the skipped stages so that the outputs have no gap: after stage 0, a write to
        // stage 3 first writes 1 to stages 1 and 2. Stages after the last written one stay
        // unwritten.
        for (int32_t j = last + 1; j < int32_t(k); ++j)
            Op(D3dOpMov, Dst(D3dRegTexCrdOut, uint16_t(j), XY), {C(DxConstZhot, kSz)});
        Op(D3dOpMov, Dst(D3dRegTexCrdOut, uint16_t(k), full ? ALL : XY), {result});
        last = int32_t(k);
        // Freed only now, since the mov above still reads them.
        for (int32_t r : {scratch, g, h})
            if (r >= 0) Free(uint16_t(r));
    }
}

}  // namespace dxasm

uint32_t DxShadAsmGenerate(uint32_t caps, const DxShadKey& key, bool texCoords, std::vector<uint32_t>* tokens,
                           std::vector<DxShadConst>* constants) {
    // Limiting the builder to the fixed registers keeps its constants out of the bone rows, which
    // begin right after them.
    dxasm::Builder b(caps, key, DxConstFixedRegisters, constants);
    b.Skinning();
    b.Position();
    b.Lights();
    b.Fog({D3dRegRastOut, 1, dxasm::X}, true);
    if (texCoords) b.TexCoords();
    *tokens = b.Finish();
    return b.flags;
}
