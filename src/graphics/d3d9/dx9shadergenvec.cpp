/*
 * Emits the vector code that lighting, texture coordinates and fog draw on. A member at -1 means
 * its vector is not made yet: the first request takes a temporary, writes the instructions and
 * keeps the number, and later requests return that register. World-space vectors build on one
 * another, position first, then eye and half vector, while object and tangent forms go back
 * through ObjectSpace and IntoTangent. Clip depth and the temporary made by Depth are not kept.
 */
#include "base/diag/log.h"
#include "graphics/d3d9/dx9shadergen_internal.h"

namespace dx9gen {

Src Generator::P() {
    if (p_ < 0) {
        p_ = Temp();
        Op(kM4x3, {kTemp, uint16_t(p_), XYZ}, {In(0), World(0)});
        // m4x3 leaves w unwritten, and later transforms multiply their translation by it, so it
        // must be 1.
        Op(kMov, {kTemp, uint16_t(p_), W}, {Lit(1.0f)});
    }
    return R(uint16_t(p_));
}

Src Generator::V() {
    if (v_ < 0) {
        // Bones lead to world space, so a skinned vertex goes on through kView; otherwise one
        // matrix takes the input straight to view space.
        const Src from = skinned_ ? P() : In(0);
        const Src m = skinned_ ? C(kView) : C(kWorldView);
        v_ = Temp();
        Op(kM4x3, {kTemp, uint16_t(v_), XYZ}, {from, m});
        Op(kMov, {kTemp, uint16_t(v_), W}, {Lit(1.0f)});
    }
    return R(uint16_t(v_));
}

Src Generator::N() {
    if (n_ < 0) {
        n_ = Temp();
        Op(kM3x3, {kTemp, uint16_t(n_), XYZ}, {normal_, World(0)});
        Normalise(uint16_t(n_));
    }
    return R(uint16_t(n_));
}

Src Generator::E() {
    if (e_ < 0) {
        const Src c = C(kCamera), p = P();
        e_ = Temp();
        Op(kAdd, {kTemp, uint16_t(e_), XYZ}, {c, Neg(p)});
        Normalise(uint16_t(e_));
    }
    return R(uint16_t(e_));
}

Src Generator::F() {
    if (f_ < 0) {
        const Src e = E(), n = N();
        f_ = Temp();
        Op(kDp3, {kTemp, uint16_t(f_), X}, {e, n});
    }
    return R(uint16_t(f_));
}

Src Generator::H() {
    if (h_ < 0) {
        const Src e = E();
        h_ = Temp();
        // The light direction is subtracted because it runs away from the light.
        Op(kAdd, {kTemp, uint16_t(h_), XYZ}, {e, Neg(C(kDirDir))});
        Normalise(uint16_t(h_));
    }
    return R(uint16_t(h_));
}

// Sums the matrix rows weighted by x, y and z, which applies the transpose: (0, 1, 0) returns row
// 1. This undoes a rotation but not a scale. w only gathers translation terms. The caller frees
// the register.
uint16_t Generator::ObjectSpace(Src x) {
    const uint16_t o = Temp();
    Op(kMul, {kTemp, o, ALL}, {Comp(x, 0), World(0)});
    Op(kMad, {kTemp, o, ALL}, {Comp(x, 1), World(1), R(o)});
    Op(kMad, {kTemp, o, ALL}, {Comp(x, 2), World(2), R(o)});
    return o;
}

// t is written one component at a time while b is still being read, so the two must be different
// registers.
void Generator::IntoTangent(uint16_t t, Src b) {
    Op(kDp3, {kTemp, t, X}, {tangent_, b});
    Op(kDp3, {kTemp, t, Y}, {binormal_, b});
    Op(kDp3, {kTemp, t, Z}, {normal_, b});
    Normalise(t);
}

Src Generator::EyeTangent() {
    if (eyeTangent_ < 0) {
        const uint16_t b = ObjectSpace(E());
        eyeTangent_ = Temp();
        // Negated, so this runs from the eye to the vertex, opposite to E and EyeView.
        IntoTangent(uint16_t(eyeTangent_), Neg(R(b)));
        Free(b);
    }
    return R(uint16_t(eyeTangent_));
}

Src Generator::HalfTangent() {
    if (halfTangent_ < 0) {
        const uint16_t b = ObjectSpace(H());
        halfTangent_ = Temp();
        IntoTangent(uint16_t(halfTangent_), R(b));
        Free(b);
    }
    return R(uint16_t(halfTangent_));
}

Src Generator::EyeView() {
    if (eyeView_ < 0) {
        const Src v = V();
        eyeView_ = Temp();
        const uint16_t e = uint16_t(eyeView_);
        // The eye is the origin of view space. w is scratch for 1/length: v = (0, 0, 4) gives w =
        // 0.25 and xyz = (0, 0, -1).
        Op(kDp3, {kTemp, e, W}, {v, v});
        Op(kRsq, {kTemp, e, W}, {Comp(R(e), 3)});
        Op(kMul, {kTemp, e, XYZ}, {Neg(v), Comp(R(e), 3)});
    }
    return R(uint16_t(eyeView_));
}

Src Generator::HalfView() {
    if (halfView_ < 0) {
        const Src h = H();
        halfView_ = Temp();
        for (uint32_t row = 0; row < 3; ++row)
            Op(kDp3, {kTemp, uint16_t(halfView_), uint8_t(1u << row)}, {h, C(kView, row)});
    }
    return R(uint16_t(halfView_));
}

Src Generator::LightObject() {
    if (lightObject_ < 0) {
        const uint16_t b = Temp();
        // A vs_1_1 instruction can read only one constant register, and ObjectSpace already reads
        // a matrix row, so the direction is copied first.
        Op(kMov, {kTemp, b, ALL}, {C(kDirDir)});
        lightObject_ = ObjectSpace(Neg(R(b)));
        Free(b);
    }
    return R(uint16_t(lightObject_));
}

Src Generator::LightTangent() {
    if (lightTangent_ < 0) {
        lightTangent_ = Temp();
        const uint16_t l = uint16_t(lightTangent_);
        Op(kMov, {kTemp, l, ALL}, {C(kDirDir)});
        const uint16_t b = ObjectSpace(Neg(R(l)));
        IntoTangent(l, R(b));
        Free(b);
    }
    return R(uint16_t(lightTangent_));
}

Src Generator::LightWorld() {
    if (lightWorld_ < 0) {
        lightWorld_ = Temp();
        const uint16_t l = uint16_t(lightWorld_);
        Op(kMov, {kTemp, l, ALL}, {C(kDirDir)});
        Op(kMov, {kTemp, l, ALL}, {Neg(R(l))});
    }
    return R(uint16_t(lightWorld_));
}

Src Generator::NormalTangent() {
    if (normalTangent_ < 0) {
        normalTangent_ = Temp();
        Op(kMov, {kTemp, uint16_t(normalTangent_), XY}, {Lit(0.0f)});
        Op(kMov, {kTemp, uint16_t(normalTangent_), ZW}, {Lit(1.0f)});
    }
    return R(uint16_t(normalTangent_));
}

Src Generator::NormalView() {
    if (normalView_ < 0) {
        const Src from = skinned_ ? N() : normal_;
        const Src m = skinned_ ? C(kView) : C(kWorldView);
        normalView_ = Temp();
        Op(kM3x3, {kTemp, uint16_t(normalView_), XYZ}, {from, m});
        Normalise(uint16_t(normalView_));
    }
    return R(uint16_t(normalView_));
}

Src Generator::NormalOf(uint32_t space) {
    switch (space) {
        case 1: return NormalTangent();
        case 2: return NormalView();
        case 3: return N();
        default: return normal_;
    }
}

bool Generator::Generated(uint32_t kind, uint32_t space, Src* x, std::vector<uint16_t>* scratch) {
    // Spaces from 4 up are pushed past every case, so they can't pass for space 0 of the next
    // kind. Kind 10 in space 2 gives 42, which has no case and ends at the log line.
    switch (kind * 4 + (space < 4 ? space : 0) + (space < 4 ? 0 : 1000)) {
        case 8 * 4 + 1: *x = EyeTangent(); return true;
        case 8 * 4 + 2: *x = EyeView(); return true;
        case 8 * 4 + 3: *x = E(); return true;
        case 9 * 4 + 1: *x = HalfTangent(); return true;
        case 9 * 4 + 2: *x = HalfView(); return true;
        case 9 * 4 + 3: *x = H(); return true;
        case 10 * 4 + 0: *x = LightObject(); return true;
        case 10 * 4 + 1: *x = LightTangent(); return true;
        case 10 * 4 + 3: *x = LightWorld(); return true;
        case 11 * 4 + 0: *x = normal_; return true;
        case 11 * 4 + 1: *x = NormalTangent(); return true;
        case 11 * 4 + 2: *x = NormalView(); return true;
        case 11 * 4 + 3: *x = N(); return true;
        case 12 * 4 + 0:
        case 12 * 4 + 1: *x = In(0); return true;
        case 12 * 4 + 2: *x = V(); return true;
        case 12 * 4 + 3: *x = P(); return true;
        default: break;
    }
    if (kind == 13) {
        // z / w of the clip position, made anew on each call and handed over through scratch.
        // clip_ must exist by now.
        const uint16_t t = Temp();
        scratch->push_back(t);
        Op(kRcp, {kTemp, t, Y}, {Comp(R(uint16_t(clip_)), 3)});
        Op(kMul, {kTemp, t, X}, {Comp(R(uint16_t(clip_)), 2), Comp(R(t), 1)});
        *x = R(t);
        return true;
    }
    LogPrintfA(2, "Unhandled vector / space combination %u, %u.", kind, space);
    *x = Lit(0.0f);
    return false;
}

Src Generator::Depth(bool* temporary) {
    *temporary = false;
    // Reuses what has been made so far, so the result depends on call order; a skinned shader
    // needs P before this, as kWorldView knows nothing of bones. Each path leaves the depth in z.
    if (v_ >= 0) return R(uint16_t(v_));
    const Src from = p_ >= 0 ? P() : In(0);
    const Src row = p_ >= 0 ? C(kView, 2) : C(kWorldView, 2);
    const uint16_t z = Temp();
    Op(kDp4, {kTemp, z, Z}, {from, row});
    *temporary = true;
    return R(z);
}

}  // namespace dx9gen
