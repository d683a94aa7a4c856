// The vs_1_1 generator's inside, shared by its two files (dx9shadergen.cpp: program
// order, lighting, coordinates, fog, literals; dx9shadergenvec.cpp: the named vectors
// made on first need). Nothing outside the generator includes this.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "graphics/d3d9/dx9constid.h"

namespace dx9gen {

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

inline Src Neg(Src s) {
    s.neg = !s.neg;
    return s;
}
// Component c of the source, replicated.
inline Src Comp(Src s, uint32_t c) {
    s.swizzle = Rep((s.swizzle >> (2 * c)) & 3);
    return s;
}
inline Src Swizzle(Src s, uint8_t pattern) {
    uint8_t out = 0;
    for (uint32_t i = 0; i < 4; ++i) out |= ((s.swizzle >> (2 * ((pattern >> (2 * i)) & 3))) & 3) << (2 * i);
    s.swizzle = out;
    return s;
}

inline uint32_t RegisterCount(uint32_t id) {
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
    bool Run();

private:
    // Token writing.
    static uint32_t RegBits(uint8_t type, uint16_t index) {
        return (uint32_t(type & 7) << 28) | (uint32_t(type & 0x18) << 8) | index;
    }
    void PutDst(const Dst& d) { t_.push_back(0x80000000u | RegBits(d.type, d.index) | (uint32_t(d.mask) << 16)); }
    void PutSrc(const Src& s);
    void Op(uint16_t op, const Dst& d, std::initializer_list<Src> srcs);
    void Dcl(uint32_t usage, uint32_t index, uint16_t reg);

    // Operands.
    static Src R(uint16_t reg) { return {kTemp, reg}; }
    static Src In(uint16_t reg) { return {kInput, reg}; }
    static Src In(uint16_t reg, uint32_t c) { return Comp(In(reg), c); }
    Src C(uint32_t id, uint32_t row = 0);
    Src Lit(float value);
    Src World(uint32_t row) { return skinned_ ? C(Dx9ConstBones, row) : C(kWorld, row); }

    uint16_t Temp();
    void Free(uint16_t r) { temps_ &= ~(1u << r); }

    void Normalise(uint16_t r);
    Src Unpack(uint16_t input);

    void Declarations();

    // Named intermediates: made on first need, held to the end.
    Src P();
    Src V();
    Src N();
    Src E();
    Src F();
    Src H();
    // The transposed 3x3 part of W applied to x, into a new temporary.
    uint16_t ObjectSpace(Src x);
    // dp3 of the frame's three axes with b into t.xyz.
    void IntoTangent(uint16_t t, Src b);
    Src EyeTangent();
    Src HalfTangent();
    Src EyeView();
    Src HalfView();
    Src LightObject();
    Src LightTangent();
    Src LightWorld();
    Src NormalTangent();
    Src NormalView();

    bool NeedsClip() const;
    void Position();
    void Colours();

    // The normal of a space, for reflections.
    Src NormalOf(uint32_t space);

    // The vector of a generated kind in a space; false (logged) for a combination without one.
    bool Generated(uint32_t kind, uint32_t space, Src* x, std::vector<uint16_t>* scratch);

    void TexCoords();
    // Two colour outputs exist; codes asking for more are dropped.
    bool ColourLeft(uint32_t m, uint32_t code);

    // View depth: V's z, or a temporary returned after use.
    Src Depth(bool* temporary);
    void Fog();

    // Literal registers after the engine constants (after the bones when they would reach them).
    void Literals();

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

}  // namespace dx9gen
