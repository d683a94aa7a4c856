#include "graphics/d3d9/dx9shadergen.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9constid.h"

namespace {

enum : uint8_t { kTemp = 0, kInput = 1, kConst = 2, kAddr = 3, kRast = 4, kAttr = 5, kTexOut = 6 };
enum : uint16_t {
    kMov = 1, kAdd = 2, kMad = 4, kMul = 5, kRcp = 6, kRsq = 7, kDp3 = 8, kDp4 = 9, kMin = 10, kMax = 11,
    kSlt = 12, kM4x4 = 20, kM4x3 = 21, kM3x3 = 23, kDcl = 31, kDef = 81
};
enum : uint8_t { X = 1, Y = 2, Z = 4, W = 8, XY = 3, XYZ = 7, ZW = 12, ALL = 15 };
constexpr uint8_t kIdentity = 0xE4;
constexpr uint8_t Rep(uint32_t c) { return static_cast<uint8_t>(c * 0x55); }

// Engine constant ids the generator reads.
enum : uint32_t {
    kView = 1, kViewProj = 2, kWorld = 3, kWorldView = 4, kWorldViewProj = 5, kAmbient = 6, kDirDiffuse = 7,
    kDirDir = 15, kPtDiffuse = 23, kPtPos = 31, kTexTrans = 39, kCamera = 47, kHazeHeight = 51, kHazeParams = 52
};

struct Src {
    uint8_t type = kTemp;
    uint16_t index = 0;
    uint8_t swizzle = kIdentity;
    bool neg = false;
    bool relative = false;
    int32_t literal = -1;
};
struct Dst {
    uint8_t type;
    uint16_t index;
    uint8_t mask;
};

Src Neg(Src s) {
    s.neg = !s.neg;
    return s;
}
// Component c of the source, replicated.
Src Comp(Src s, uint32_t c) {
    s.swizzle = Rep((s.swizzle >> (2 * c)) & 3);
    return s;
}
Src Swizzle(Src s, uint8_t pattern) {
    uint8_t out = 0;
    for (uint32_t i = 0; i < 4; ++i) out |= ((s.swizzle >> (2 * ((pattern >> (2 * i)) & 3))) & 3) << (2 * i);
    s.swizzle = out;
    return s;
}

uint32_t RegisterCount(uint32_t id) {
    if (id == kView || id == kWorld || id == kWorldView || (id >= kTexTrans && id < kTexTrans + 8)) return 3;
    if (id == kViewProj || id == kWorldViewProj) return 4;
    return 1;
}

class Generator {
public:
    Generator(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants, uint32_t key, uint32_t layout,
              uint32_t codeCount, const uint32_t* codes, uint32_t bones)
        : t_(*tokens), list_(*constants), key_(key), layout_(layout), codeCount_(codeCount), codes_(codes),
          bones_(bones) {
        for (int32_t& b : constBase_) b = -1;
        skinned_ = (layout & 0x400E) == 6;
        packed_ = (layout & 0x40000) != 0;
        hasNormal_ = (layout & 0x40010) != 0;
        sets_ = (layout >> 8) & 0xF;
    }

    // False when the shader passes a register limit (the caller lowers the key).
    bool Run() {
        ED_ASSERT(codeCount_ <= 7);
        t_.clear();
        t_.reserve(512);
        list_.clear();
        t_.push_back(0xFFFE0101u);
        Declarations();
        if (skinned_) {
            const uint16_t s = Temp();
            Op(kMul, {kTemp, s, X}, {In(1, 2), Lit(768.0f)});
            Op(kMov, {kAddr, 0, X}, {Comp(R(s), 0)});
            Free(s);
        }
        if (packed_) {
            tangent_ = Unpack(3);
            binormal_ = Unpack(4);
            normal_ = Unpack(2);
        } else {
            tangent_ = In(3), binormal_ = In(4), normal_ = In(2);
        }
        Position();
        Colours();
        TexCoords();
        Fog();
        t_.push_back(0x0000FFFFu);
        Literals();
        return !failed_;
    }

private:
    // Token writing.
    static uint32_t RegBits(uint8_t type, uint16_t index) {
        return (uint32_t(type & 7) << 28) | (uint32_t(type & 0x18) << 8) | index;
    }
    void PutDst(const Dst& d) { t_.push_back(0x80000000u | RegBits(d.type, d.index) | (uint32_t(d.mask) << 16)); }
    void PutSrc(const Src& s) {
        if (s.literal >= 0) literalUses_.push_back({t_.size(), s});
        t_.push_back(0x80000000u | RegBits(s.type, s.index) | (uint32_t(s.swizzle) << 16) | (s.neg ? 1u << 24 : 0) |
                     (s.relative ? 0x2000u : 0));
    }
    void Op(uint16_t op, const Dst& d, std::initializer_list<Src> srcs) {
        t_.push_back(op);
        PutDst(d);
        for (const Src& s : srcs) PutSrc(s);
    }
    void Dcl(uint32_t usage, uint32_t index, uint16_t reg) {
        t_.push_back(kDcl);
        t_.push_back(0x80000000u | usage | (index << 16));
        PutDst({kInput, reg, ALL});
    }

    // Operands.
    static Src R(uint16_t reg) { return {kTemp, reg}; }
    static Src In(uint16_t reg) { return {kInput, reg}; }
    static Src In(uint16_t reg, uint32_t c) { return Comp(In(reg), c); }
    Src C(uint32_t id, uint32_t row = 0) {
        if (id == Dx9ConstBones) {
            if (constBase_[id] < 0) {
                constBase_[id] = Dx9ConstBones;
                list_.insert(list_.end(), {id, Dx9ConstBones + ((3 * bones_) << 16)});
            }
            return {kConst, static_cast<uint16_t>(Dx9ConstBones + row), kIdentity, false, true};
        }
        if (constBase_[id] < 0) {
            const uint32_t count = RegisterCount(id);
            if (nextConst_ + count > Dx9ConstBones) {
                failed_ = true;
                return {kConst, 0};
            }
            constBase_[id] = static_cast<int32_t>(nextConst_);
            list_.insert(list_.end(), {id, nextConst_ + (count << 16)});
            nextConst_ += count;
        }
        return {kConst, static_cast<uint16_t>(constBase_[id] + row)};
    }
    Src Lit(float value) {
        uint32_t k = 0;
        while (k < literals_.size() && memcmp(&literals_[k], &value, 4) != 0) ++k;
        if (k == literals_.size()) literals_.push_back(value);
        Src s{kConst, 0};
        s.literal = static_cast<int32_t>(k);
        return s;
    }
    Src World(uint32_t row) { return skinned_ ? C(Dx9ConstBones, row) : C(kWorld, row); }

    uint16_t Temp() {
        for (uint16_t r = 0; r < 32; ++r)
            if (!(temps_ & (1u << r))) {
                temps_ |= 1u << r;
                return r;
            }
        failed_ = true;
        return 0;
    }
    void Free(uint16_t r) { temps_ &= ~(1u << r); }

    void Normalise(uint16_t r) {
        Op(kDp3, {kTemp, r, W}, {R(r), R(r)});
        Op(kRsq, {kTemp, r, W}, {Comp(R(r), 3)});
        Op(kMul, {kTemp, r, XYZ}, {R(r), Comp(R(r), 3)});
    }
    Src Unpack(uint16_t input) {
        const uint16_t r = Temp();
        Op(kMad, {kTemp, r, XYZ}, {In(input), Lit(2.0f), Lit(-1.0f)});
        return R(r);
    }

    void Declarations() {
        Dcl(0, 0, 0);
        if (skinned_) Dcl(2, 0, 1);
        if (layout_ & 0x40010) Dcl(3, 0, 2);
        if (layout_ & 0x50000) Dcl(6, 0, 3);
        if (layout_ & 0x60000) Dcl(7, 0, 4);
        if (layout_ & 0x40) Dcl(10, 0, 5);
        for (uint32_t i = 0; i < sets_; ++i) Dcl(5, i, static_cast<uint16_t>(7 + i));
    }

    // Named intermediates: made on first need, held to the end.
    Src P() {
        if (p_ < 0) {
            p_ = Temp();
            Op(kM4x3, {kTemp, uint16_t(p_), XYZ}, {In(0), World(0)});
            Op(kMov, {kTemp, uint16_t(p_), W}, {Lit(1.0f)});
        }
        return R(uint16_t(p_));
    }
    Src V() {
        if (v_ < 0) {
            const Src from = skinned_ ? P() : In(0);
            const Src m = skinned_ ? C(kView) : C(kWorldView);
            v_ = Temp();
            Op(kM4x3, {kTemp, uint16_t(v_), XYZ}, {from, m});
            Op(kMov, {kTemp, uint16_t(v_), W}, {Lit(1.0f)});
        }
        return R(uint16_t(v_));
    }
    Src N() {
        if (n_ < 0) {
            n_ = Temp();
            Op(kM3x3, {kTemp, uint16_t(n_), XYZ}, {normal_, World(0)});
            Normalise(uint16_t(n_));
        }
        return R(uint16_t(n_));
    }
    Src E() {
        if (e_ < 0) {
            const Src c = C(kCamera), p = P();
            e_ = Temp();
            Op(kAdd, {kTemp, uint16_t(e_), XYZ}, {c, Neg(p)});
            Normalise(uint16_t(e_));
        }
        return R(uint16_t(e_));
    }
    Src F() {
        if (f_ < 0) {
            const Src e = E(), n = N();
            f_ = Temp();
            Op(kDp3, {kTemp, uint16_t(f_), X}, {e, n});
        }
        return R(uint16_t(f_));
    }
    Src H() {
        if (h_ < 0) {
            const Src e = E();
            h_ = Temp();
            Op(kAdd, {kTemp, uint16_t(h_), XYZ}, {e, Neg(C(kDirDir))});
            Normalise(uint16_t(h_));
        }
        return R(uint16_t(h_));
    }
    // The transposed 3x3 part of W applied to x, into a new temporary.
    uint16_t ObjectSpace(Src x) {
        const uint16_t o = Temp();
        Op(kMul, {kTemp, o, ALL}, {Comp(x, 0), World(0)});
        Op(kMad, {kTemp, o, ALL}, {Comp(x, 1), World(1), R(o)});
        Op(kMad, {kTemp, o, ALL}, {Comp(x, 2), World(2), R(o)});
        return o;
    }
    // dp3 of the frame's three axes with b into t.xyz.
    void IntoTangent(uint16_t t, Src b) {
        Op(kDp3, {kTemp, t, X}, {tangent_, b});
        Op(kDp3, {kTemp, t, Y}, {binormal_, b});
        Op(kDp3, {kTemp, t, Z}, {normal_, b});
        Normalise(t);
    }
    Src EyeTangent() {
        if (eyeTangent_ < 0) {
            const uint16_t b = ObjectSpace(E());
            eyeTangent_ = Temp();
            IntoTangent(uint16_t(eyeTangent_), Neg(R(b)));
            Free(b);
        }
        return R(uint16_t(eyeTangent_));
    }
    Src HalfTangent() {
        if (halfTangent_ < 0) {
            const uint16_t b = ObjectSpace(H());
            halfTangent_ = Temp();
            IntoTangent(uint16_t(halfTangent_), R(b));
            Free(b);
        }
        return R(uint16_t(halfTangent_));
    }
    Src EyeView() {
        if (eyeView_ < 0) {
            const Src v = V();
            eyeView_ = Temp();
            const uint16_t e = uint16_t(eyeView_);
            Op(kDp3, {kTemp, e, W}, {v, v});
            Op(kRsq, {kTemp, e, W}, {Comp(R(e), 3)});
            Op(kMul, {kTemp, e, XYZ}, {Neg(v), Comp(R(e), 3)});
        }
        return R(uint16_t(eyeView_));
    }
    Src HalfView() {
        if (halfView_ < 0) {
            const Src h = H();
            halfView_ = Temp();
            for (uint32_t row = 0; row < 3; ++row)
                Op(kDp3, {kTemp, uint16_t(halfView_), uint8_t(1u << row)}, {h, C(kView, row)});
        }
        return R(uint16_t(halfView_));
    }
    Src LightObject() {
        if (lightObject_ < 0) {
            const uint16_t b = Temp();
            Op(kMov, {kTemp, b, ALL}, {C(kDirDir)});
            lightObject_ = ObjectSpace(Neg(R(b)));
            Free(b);
        }
        return R(uint16_t(lightObject_));
    }
    Src LightTangent() {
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
    Src LightWorld() {
        if (lightWorld_ < 0) {
            lightWorld_ = Temp();
            const uint16_t l = uint16_t(lightWorld_);
            Op(kMov, {kTemp, l, ALL}, {C(kDirDir)});
            Op(kMov, {kTemp, l, ALL}, {Neg(R(l))});
        }
        return R(uint16_t(lightWorld_));
    }
    Src NormalTangent() {
        if (normalTangent_ < 0) {
            normalTangent_ = Temp();
            Op(kMov, {kTemp, uint16_t(normalTangent_), XY}, {Lit(0.0f)});
            Op(kMov, {kTemp, uint16_t(normalTangent_), ZW}, {Lit(1.0f)});
        }
        return R(uint16_t(normalTangent_));
    }
    Src NormalView() {
        if (normalView_ < 0) {
            const Src from = skinned_ ? N() : normal_;
            const Src m = skinned_ ? C(kView) : C(kWorldView);
            normalView_ = Temp();
            Op(kM3x3, {kTemp, uint16_t(normalView_), XYZ}, {from, m});
            Normalise(uint16_t(normalView_));
        }
        return R(uint16_t(normalView_));
    }

    bool NeedsClip() const {
        for (uint32_t i = 0; i < codeCount_; ++i)
            if (codes_[i] != 0xFFFFFFFFu && (codes_[i] & 0xF) == 13) return true;
        return false;
    }

    void Position() {
        const Src from = skinned_ ? P() : In(0);
        const Src m = skinned_ ? C(kViewProj) : C(kWorldViewProj);
        if (!NeedsClip()) return Op(kM4x4, {kRast, 0, ALL}, {from, m});
        clip_ = Temp();
        Op(kM4x4, {kTemp, uint16_t(clip_), ALL}, {from, m});
        Op(kMov, {kRast, 0, ALL}, {R(uint16_t(clip_))});
    }

    void Colours() {
        const uint32_t k = key_ >> 8;
        const bool d0 = k & 0x1, d1 = k & 0x2, nDotE = k & 0x4, halfLambert = k & 0x8, halve = k & 0x10;
        if (!d0 && !d1) return;
        colourOutputs_ = d1 ? 2 : 1;
        if (nDotE) F();
        if (layout_ & 0x40) {
            if (d0) Op(kMov, {kAttr, 0, ALL}, {In(5)});
            if (d1) Op(kMov, {kAttr, 1, ALL}, {In(5)});
            return;
        }
        if (!hasNormal_) {
            if (d0) Op(kMov, {kAttr, 0, ALL}, {Lit(1.0f)});
            if (d1) Op(kMov, {kAttr, 1, ALL}, {Lit(1.0f)});
            return;
        }
        uint16_t a1 = 0, a2 = 0;
        if (d0 && d1) {
            a1 = Temp();
            Op(kMov, {kTemp, a1, ALL}, {Lit(0.0f)});
            a2 = Temp();
            Op(kMov, {kTemp, a2, ALL}, {C(kAmbient)});
        } else {
            a1 = a2 = Temp();
            Op(kMov, {kTemp, a1, ALL}, {C(kAmbient)});
        }
        const uint32_t dirs = key_ & 7, points = (key_ >> 3) & 7;
        for (uint32_t j = 0; j < dirs; ++j) {
            if (j == 0 && !d0) continue;
            const uint16_t a = (j >= 1 && d1) ? a2 : a1;
            const Src n = N();
            const uint16_t d = Temp();
            Op(kDp3, {kTemp, d, X}, {n, Neg(C(kDirDir + j))});
            if (halfLambert) {
                Op(kMad, {kTemp, d, X}, {Comp(R(d), 0), Lit(0.5f), Lit(0.5f)});
                Op(kMul, {kTemp, d, X}, {Comp(R(d), 0), Comp(R(d), 0)});
            }
            if (nDotE)
                Op(kMul, {kTemp, d, X}, {Comp(R(d), 0), Comp(F(), 0)});
            else
                Op(kMax, {kTemp, d, X}, {Comp(R(d), 0), Lit(0.0f)});
            Op(kMad, {kTemp, a, ALL}, {Comp(R(d), 0), C(kDirDiffuse + j), R(a)});
            Free(d);
        }
        for (uint32_t j = 0; j < points; ++j) {
            const uint16_t a = d1 ? a2 : a1;
            const Src p = P(), n = N();
            const uint16_t l = Temp(), f = Temp(), s = Temp();
            Op(kAdd, {kTemp, l, ALL}, {C(kPtPos + j), Neg(p)});
            Op(kDp3, {kTemp, l, W}, {R(l), R(l)});
            Op(kRsq, {kTemp, l, W}, {Comp(R(l), 3)});
            Op(kMul, {kTemp, l, XYZ}, {R(l), Comp(R(l), 3)});
            Op(kDp3, {kTemp, f, ALL}, {n, R(l)});
            if (nDotE)
                Op(kMul, {kTemp, f, ALL}, {R(f), Comp(F(), 0)});
            else
                Op(kMax, {kTemp, f, ALL}, {R(f), Lit(0.0f)});
            Op(kMul, {kTemp, f, ALL}, {R(f), Comp(R(l), 3)});
            Op(kRcp, {kTemp, l, W}, {Comp(R(l), 3)});
            Op(kMul, {kTemp, f, ALL}, {R(f), Comp(C(kPtPos + j), 3)});
            Op(kSlt, {kTemp, s, X}, {Comp(R(l), 3), Comp(C(kPtDiffuse + j), 3)});
            Op(kMul, {kTemp, f, ALL}, {R(f), Comp(R(s), 0)});
            Op(kMad, {kTemp, a, ALL}, {R(f), C(kPtDiffuse + j), R(a)});
            Free(s), Free(f), Free(l);
        }
        if (!d1) {
            if (halve)
                Op(kMul, {kAttr, 0, XYZ}, {R(a1), Lit(0.5f)});
            else
                Op(kMov, {kAttr, 0, XYZ}, {R(a1)});
            Op(kMov, {kAttr, 0, W}, {Lit(1.0f)});
            return;
        }
        if (d0) {
            if (dirs + points == 1) {
                if (halve)
                    Op(kMul, {kAttr, 0, ALL}, {R(a1), Lit(0.5f)});
                else
                    Op(kMov, {kAttr, 0, ALL}, {R(a1)});
            } else {
                const uint16_t m = Temp();
                Op(kMin, {kTemp, m, ALL}, {R(a2), Lit(0.0f)});
                if (halve) {
                    Op(kAdd, {kTemp, m, ALL}, {R(a1), R(m)});
                    Op(kMul, {kAttr, 0, ALL}, {R(m), Lit(0.5f)});
                } else {
                    Op(kAdd, {kAttr, 0, ALL}, {R(a1), R(m)});
                }
                Free(m);
            }
        }
        if (halve)
            Op(kMul, {kAttr, 1, XYZ}, {R(a2), Lit(0.5f)});
        else
            Op(kMov, {kAttr, 1, XYZ}, {R(a2)});
        Op(kMov, {kAttr, 1, W}, {Lit(1.0f)});
    }

    // The normal of a space, for reflections.
    Src NormalOf(uint32_t space) {
        switch (space) {
            case 1: return NormalTangent();
            case 2: return NormalView();
            case 3: return N();
            default: return normal_;
        }
    }

    // The vector of a generated kind in a space; false (logged) for a combination without one.
    bool Generated(uint32_t kind, uint32_t space, Src* x, std::vector<uint16_t>* scratch) {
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

    void TexCoords() {
        uint32_t n = 0, m = colourOutputs_;
        for (uint32_t i = 0; i < codeCount_; ++i) {
            const uint32_t code = codes_[i];
            if (code == 0xFFFFFFFFu) {
                Op(kMov, {kTexOut, uint16_t(i), XY}, {Lit(0.0f)});
                ++n;
                continue;
            }
            const uint32_t kind = code & 0xF, space = (code >> 4) & 0xF;
            ED_ASSERT(kind <= 13);
            const bool projected = code & 0x100, toColour = code & 0x20000;
            std::vector<uint16_t> scratch;
            Src x;
            uint32_t comps = 2;
            if (kind < 8) {
                if (kind >= sets_) {
                    if (toColour) {
                        if (ColourLeft(m, i)) Op(kMov, {kAttr, uint16_t(m++), ALL}, {Lit(0.0f)});
                    } else {
                        Op(kMov, {kTexOut, uint16_t(n++), XY}, {Lit(0.0f)});
                    }
                    continue;
                }
                x = In(uint16_t(7 + kind));
            } else {
                Generated(kind, space, &x, &scratch);
                if ((kind == 8 && space == 1) || kind == 9 || kind == 10) comps = 3;
            }
            if (code & 0x200) comps = 3;
            if (code & 0x2000) {
                const Src normal = NormalOf(space);
                const uint16_t r = Temp();
                scratch.push_back(r);
                Op(kDp3, {kTemp, r, ALL}, {Neg(x), normal});
                Op(kAdd, {kTemp, r, ALL}, {R(r), R(r)});
                Op(kMad, {kTemp, r, XYZ}, {Neg(R(r)), normal, Neg(x)});
                x = R(r);
            }
            if (code & 0x400) {
                const uint16_t s = Temp();
                scratch.push_back(s);
                Op(kMad, {kTemp, s, X}, {Comp(x, 0), Lit(0.5f), Lit(0.5f)});
                Op(kMad, {kTemp, s, Y}, {Neg(Comp(x, 1)), Lit(0.5f), Lit(0.5f)});
                x = R(s);
                comps = 2;
            }
            if (code & 0x18000) {
                const bool three = code & 0x10000;
                const uint16_t q = Temp(), o = Temp();
                scratch.push_back(q), scratch.push_back(o);
                Op(kMov, {kTemp, q, uint8_t(three ? XYZ : XY)}, {x});
                Op(kMov, {kTemp, q, uint8_t(three ? W : ZW)}, {Lit(1.0f)});
                Op(kDp4, {kTemp, o, X}, {R(q), C(kTexTrans + i, 0)});
                Op(kDp4, {kTemp, o, Y}, {R(q), C(kTexTrans + i, 1)});
                const bool third = (three && comps == 3) || projected;
                if (third) Op(kDp4, {kTemp, o, ZW}, {R(q), C(kTexTrans + i, 2)});
                comps = three && comps == 3 ? 3 : 2;
                x = R(o);
            }
            if (projected) comps = 4;
            if (toColour && !ColourLeft(m, i)) {
                for (uint16_t r : scratch) Free(r);
                continue;
            }
            if (toColour) {
                const Src c = (code & 0x40000) ? Swizzle(x, 0x27) : x;  // w, y, z, x
                Op(kMad, {kAttr, uint16_t(m++), ALL}, {c, Lit(0.5f), Lit(0.5f)});
            } else {
                ED_ASSERT(n < 8);
                Op(kMov, {kTexOut, uint16_t(n++), uint8_t(comps == 4 ? ALL : comps == 3 ? XYZ : XY)}, {x});
            }
            for (uint16_t r : scratch) Free(r);
        }
    }

    // Two colour outputs exist; codes asking for more are dropped.
    bool ColourLeft(uint32_t m, uint32_t code) {
        if (m < 2) return true;
        LogPrintfA(2, "Dx9ShaderGenRun: no colour output left for code %u", code);
        return false;
    }

    // View depth: V's z, or a temporary returned after use.
    Src Depth(bool* temporary) {
        *temporary = false;
        if (v_ >= 0) return R(uint16_t(v_));
        const Src from = p_ >= 0 ? P() : In(0);
        const Src row = p_ >= 0 ? C(kView, 2) : C(kWorldView, 2);
        const uint16_t z = Temp();
        Op(kDp4, {kTemp, z, Z}, {from, row});
        *temporary = true;
        return R(z);
    }

    void Fog() {
        const uint32_t mode = (key_ >> 6) & 3;
        ED_ASSERT(mode != 3);
        if (mode == 2) return;
        const Src haze = C(kHazeParams);
        if (mode == 1) P();
        bool temporary = false;
        const Src z = Depth(&temporary);
        if (mode == 0) {
            Op(kMad, {kRast, 1, ALL}, {Neg(Comp(z, 2)), Comp(haze, 2), Comp(haze, 3)});
        } else {
            const uint16_t h = Temp();
            Op(kMad, {kTemp, h, X}, {Neg(Comp(z, 2)), Comp(haze, 2), Comp(haze, 3)});
            Op(kMad, {kTemp, h, Y}, {Neg(Comp(P(), 2)), Comp(C(kHazeHeight), 2), Comp(C(kHazeHeight), 3)});
            Op(kMov, {kTemp, h, W}, {Lit(1.0f)});
            Op(kMad, {kTemp, h, Z}, {Neg(Comp(z, 2)), Comp(C(kHazeHeight), 1), Comp(R(h), 3)});
            Op(kMin, {kTemp, h, X}, {Comp(R(h), 0), Comp(R(h), 1)});
            Op(kMax, {kRast, 1, ALL}, {Comp(R(h), 0), Comp(R(h), 2)});
            Free(h);
        }
        if (temporary) Free(z.index);
    }

    // Literal registers after the engine constants (after the bones when they would reach them).
    void Literals() {
        if (literals_.empty()) return;
        while (literals_.size() % 4) literals_.push_back(0.0f);
        const uint32_t registers = static_cast<uint32_t>(literals_.size() / 4);
        uint32_t first = nextConst_;
        if (constBase_[Dx9ConstBones] >= 0 && first + registers > Dx9ConstBones)
            first = Dx9ConstBones + 3 * bones_;
        if (first + registers > 512) {
            failed_ = true;
            return;
        }
        for (const auto& use : literalUses_) {
            const uint32_t k = static_cast<uint32_t>(use.second.literal);
            Src s = use.second;
            s.index = static_cast<uint16_t>(first + k / 4);
            s.swizzle = Rep(k % 4);
            // A literal's swizzle is always a replicate: the use's own component pick is irrelevant.
            t_[use.first] = 0x80000000u | RegBits(kConst, s.index) | (uint32_t(s.swizzle) << 16) |
                            (s.neg ? 1u << 24 : 0);
        }
        std::vector<uint32_t> defs;
        for (uint32_t r = 0; r < registers; ++r) {
            defs.push_back(kDef);
            defs.push_back(0x80000000u | RegBits(kConst, uint16_t(first + r)) | 0xF0000u);
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t bits;
                memcpy(&bits, &literals_[4 * r + c], 4);
                defs.push_back(bits);
            }
        }
        t_.insert(t_.begin() + 1, defs.begin(), defs.end());
    }

    std::vector<uint32_t>& t_;
    std::vector<uint32_t>& list_;
    uint32_t key_, layout_, codeCount_;
    const uint32_t* codes_;
    uint32_t bones_;
    bool skinned_, packed_, hasNormal_;
    uint32_t sets_;
    Src tangent_, binormal_, normal_;
    int32_t constBase_[Dx9EngineConstCount];
    uint32_t nextConst_ = 0;
    std::vector<float> literals_;
    std::vector<std::pair<size_t, Src>> literalUses_;
    uint32_t temps_ = 0;
    uint32_t colourOutputs_ = 0;
    bool failed_ = false;
    int32_t p_ = -1, v_ = -1, n_ = -1, e_ = -1, f_ = -1, h_ = -1, clip_ = -1;
    int32_t eyeTangent_ = -1, halfTangent_ = -1, eyeView_ = -1, halfView_ = -1;
    int32_t lightObject_ = -1, lightTangent_ = -1, lightWorld_ = -1, normalTangent_ = -1, normalView_ = -1;
};

}  // namespace

bool Dx9ShaderGenRun(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants, uint32_t key,
                     uint32_t layoutCode, uint32_t codeCount, const uint32_t* codes, uint32_t boneCount) {
    return Generator(tokens, constants, key, layoutCode, codeCount, codes, boneCount).Run();
}
