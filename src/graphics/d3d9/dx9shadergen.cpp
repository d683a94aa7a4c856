/*
 * Writes a vs_1_1 vertex shader as a token stream, driven by the key (lights, fog, colour flags),
 * the layout and the texture-coordinate codes. Position, colours, texture coordinates and fog are
 * emitted in that order, since texture coordinates build on the kept clip position and the number
 * of colour outputs already taken. Temporaries and constant registers are handed out on demand,
 * and the constants used are listed for the caller. Running out sets failed_ while emission goes
 * on, and Run reports it at the end. Literal values get their registers last, once the extent of
 * the other constants is known.
 */
#include "graphics/d3d9/dx9shadergen.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9shadergen_internal.h"

namespace dx9gen {

bool Generator::Run() {
    ED_ASSERT(codeCount_ <= 7);
    t_.clear();
    t_.reserve(512);
    list_.clear();
    t_.push_back(0xFFFE0101u);
    Declarations();
    // The factor is 3 registers per bone times 256. An input of 10/255 becomes 30.1, and a vs_1_1
    // move to the address register rounds down to 30, the first register of bone 10.
    if (skinned_) {
        const uint16_t s = Temp();
        Op(kMul, {kTemp, s, X}, {In(1, 2), Lit(768.0f)});
        Op(kMov, {kAddr, 0, X}, {Comp(R(s), 0)});
        Free(s);
    }
    // Unpacked once for all later steps, so these three temporaries stay taken for the rest of the
    // shader.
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

void Generator::PutSrc(const Src& s) {
    // Remembers where the token goes: a literal has no register yet, and what is written here is a
    // placeholder that Literals overwrites.
    if (s.literal >= 0) literalUses_.push_back({t_.size(), s});
    t_.push_back(0x80000000u | RegBits(s.type, s.index) | (uint32_t(s.swizzle) << 16) | (s.neg ? 1u << 24 : 0) |
                 (s.relative ? 0x2000u : 0));
}

// Shader model 1 opcodes carry no instruction length, so the bare opcode is enough.
void Generator::Op(uint16_t op, const Dst& d, std::initializer_list<Src> srcs) {
    t_.push_back(op);
    PutDst(d);
    for (const Src& s : srcs) PutSrc(s);
}

void Generator::Dcl(uint32_t usage, uint32_t index, uint16_t reg) {
    t_.push_back(kDcl);
    t_.push_back(0x80000000u | usage | (index << 16));
    PutDst({kInput, reg, ALL});
}

Src Generator::C(uint32_t id, uint32_t row) {
    if (id == Dx9ConstBones) {
        // Bones sit at a fixed base outside the running allocation and are read relative to the
        // address register, so Run must load that register first. Three registers per bone are
        // listed.
        if (constBase_[id] < 0) {
            constBase_[id] = Dx9ConstBones;
            list_.insert(list_.end(), {id, Dx9ConstBones + ((3 * bones_) << 16)});
        }
        return {kConst, static_cast<uint16_t>(Dx9ConstBones + row), kIdentity, false, true};
    }
    // The first use claims all registers of the constant, even if only one row is asked for, and
    // lists it; later uses find the same base. Constants that no step reads are therefore not
    // listed.
    if (constBase_[id] < 0) {
        const uint32_t count = RegisterCount(id);
        // The range from Dx9ConstBones up is kept clear even when no bones are used. On failure
        // register 0 is returned so that emission can go on.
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

// Literals are matched by bits, so 0.0 and -0.0 stay apart. The result holds only the literal's
// number; register and component follow in Literals.
Src Generator::Lit(float value) {
    uint32_t k = 0;
    while (k < literals_.size() && memcmp(&literals_[k], &value, 4) != 0) ++k;
    if (k == literals_.size()) literals_.push_back(value);
    Src s{kConst, 0};
    s.literal = static_cast<int32_t>(k);
    return s;
}

// Hands out the lowest free register. When all 32 are taken it returns 0, which another value may
// be using, but failed_ then keeps the result from being accepted.
uint16_t Generator::Temp() {
    for (uint16_t r = 0; r < 32; ++r)
        if (!(temps_ & (1u << r))) {
            temps_ |= 1u << r;
            return r;
        }
    failed_ = true;
    return 0;
}

// Uses w as scratch, so its old value is lost and 1/length remains there. For (3, 0, 4) w goes 25,
// then 0.2, and xyz becomes (0.6, 0, 0.8).
void Generator::Normalise(uint16_t r) {
    Op(kDp3, {kTemp, r, W}, {R(r), R(r)});
    Op(kRsq, {kTemp, r, W}, {Comp(R(r), 3)});
    Op(kMul, {kTemp, r, XYZ}, {R(r), Comp(R(r), 3)});
}

// Maps 0..1 to -1..1: 0 gives -1, 0.5 gives 0. The temporary belongs to the caller.
Src Generator::Unpack(uint16_t input) {
    const uint16_t r = Temp();
    Op(kMad, {kTemp, r, XYZ}, {In(input), Lit(2.0f), Lit(-1.0f)});
    return R(r);
}

// Input registers are fixed, whatever the layout holds, so other steps can name them directly.
// Layout bit 0x40000 is in three of the masks and declares 2, 3 and 4 together. Texture sets start
// at 7.
void Generator::Declarations() {
    Dcl(0, 0, 0);
    if (skinned_) Dcl(2, 0, 1);
    if (layout_ & 0x40010) Dcl(3, 0, 2);
    if (layout_ & 0x50000) Dcl(6, 0, 3);
    if (layout_ & 0x60000) Dcl(7, 0, 4);
    if (layout_ & 0x40) Dcl(10, 0, 5);
    for (uint32_t i = 0; i < sets_; ++i) Dcl(5, i, static_cast<uint16_t>(7 + i));
}

bool Generator::NeedsClip() const {
    for (uint32_t i = 0; i < codeCount_; ++i)
        if (codes_[i] != 0xFFFFFFFFu && (codes_[i] & 0xF) == 13) return true;
    return false;
}

void Generator::Position() {
    const Src from = skinned_ ? P() : In(0);
    const Src m = skinned_ ? C(kViewProj) : C(kWorldViewProj);
    // Output registers cannot be read back in vs_1_1, so when a code of kind 13 is present the
    // position is first made in a temporary, and clip_ keeps it for TexCoords.
    if (!NeedsClip()) return Op(kM4x4, {kRast, 0, ALL}, {from, m});
    clip_ = Temp();
    Op(kM4x4, {kTemp, uint16_t(clip_), ALL}, {from, m});
    Op(kMov, {kRast, 0, ALL}, {R(uint16_t(clip_))});
}

void Generator::Colours() {
    const uint32_t k = key_ >> 8;
    const bool d0 = k & 0x1, d1 = k & 0x2, nDotE = k & 0x4, halfLambert = k & 0x8, halve = k & 0x10;
    if (!d0 && !d1) return;
    // TexCoords starts its own colour outputs after this number. It is 2 even when only the second
    // colour is on, because that one is written to output 1.
    colourOutputs_ = d1 ? 2 : 1;
    if (nDotE) F();
    // A vertex colour replaces lighting altogether: the key's lights add nothing here.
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
    // With both colours on, a1 starts at zero and a2 at the ambient colour; with one colour, both
    // names mean the same register.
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
        // The first directional light belongs to the first colour and is left out when that is
        // off. With both colours on, the remaining lights go to the second.
        if (j == 0 && !d0) continue;
        const uint16_t a = (j >= 1 && d1) ? a2 : a1;
        const Src n = N();
        const uint16_t d = Temp();
        Op(kDp3, {kTemp, d, X}, {n, Neg(C(kDirDir + j))});
        // Half Lambert: (0.5 d + 0.5) squared turns -1, 0 and 1 into 0, 0.25 and 1.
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
        // The difference also fills w, but the dot product overwrites it at once. After the
        // reciprocal square root, w holds 1/distance.
        Op(kAdd, {kTemp, l, ALL}, {C(kPtPos + j), Neg(p)});
        Op(kDp3, {kTemp, l, W}, {R(l), R(l)});
        Op(kRsq, {kTemp, l, W}, {Comp(R(l), 3)});
        Op(kMul, {kTemp, l, XYZ}, {R(l), Comp(R(l), 3)});
        Op(kDp3, {kTemp, f, ALL}, {n, R(l)});
        if (nDotE)
            Op(kMul, {kTemp, f, ALL}, {R(f), Comp(F(), 0)});
        else
            Op(kMax, {kTemp, f, ALL}, {R(f), Lit(0.0f)});
        // Must come before the reciprocal below, which turns w from 1/distance into the distance.
        Op(kMul, {kTemp, f, ALL}, {R(f), Comp(R(l), 3)});
        Op(kRcp, {kTemp, l, W}, {Comp(R(l), 3)});
        Op(kMul, {kTemp, f, ALL}, {R(f), Comp(C(kPtPos + j), 3)});
        // Gives 1 inside the range and 0 outside. With kPtPos.w = 10 and a range of 8, a point at
        // distance 5 gets the factor 10/5 = 2, and one at distance 9 gets 0.
        Op(kSlt, {kTemp, s, X}, {Comp(R(l), 3), Comp(C(kPtDiffuse + j), 3)});
        Op(kMul, {kTemp, f, ALL}, {R(f), Comp(R(s), 0)});
        Op(kMad, {kTemp, a, ALL}, {R(f), C(kPtDiffuse + j), R(a)});
        Free(s), Free(f), Free(l);
    }
    if (!d1) {
        // Colour outputs are clamped to 0..1, so a sum of 1.6 arrives as 0.8 when halved and as 1
        // when not.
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
            // The second output would clamp a negative sum to zero, so its negative part is moved
            // to the first: a1 = 0.75 and a2 = -0.25 give 0.5. A positive a2 changes nothing.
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

void Generator::TexCoords() {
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
        // Temporaries made for this code. They can be freed only after the final write, because x
        // may refer to any of them.
        std::vector<uint16_t> scratch;
        Src x;
        uint32_t comps = 2;
        if (kind < 8) {
            // The vertex has no such texture set: zeros are written so that the outputs after it
            // keep their numbers.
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
        // Mirrors x about the normal, 2(x.n)n - x, which needs a unit normal: (0.6, 0, 0.8) about
        // (0, 0, 1) becomes (-0.6, 0, 0.8).
        if (code & 0x2000) {
            const Src normal = NormalOf(space);
            const uint16_t r = Temp();
            scratch.push_back(r);
            Op(kDp3, {kTemp, r, ALL}, {Neg(x), normal});
            Op(kAdd, {kTemp, r, ALL}, {R(r), R(r)});
            Op(kMad, {kTemp, r, XYZ}, {Neg(R(r)), normal, Neg(x)});
            x = R(r);
        }
        // Turns -1..1 positions into texture space with y flipped: (-1, 1) becomes (0, 0) and (1,
        // -1) becomes (1, 1).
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
            // Missing components are filled with 1: two coordinates become (x, y, 1, 1) and three
            // become (x, y, z, 1), so the matrix's translation takes effect.
            Op(kMov, {kTemp, q, uint8_t(three ? XYZ : XY)}, {x});
            Op(kMov, {kTemp, q, uint8_t(three ? W : ZW)}, {Lit(1.0f)});
            Op(kDp4, {kTemp, o, X}, {R(q), C(kTexTrans + i, 0)});
            Op(kDp4, {kTemp, o, Y}, {R(q), C(kTexTrans + i, 1)});
            const bool third = (three && comps == 3) || projected;
            // The third row goes to z and w alike, so a projected lookup finds its divisor in w.
            if (third) Op(kDp4, {kTemp, o, ZW}, {R(q), C(kTexTrans + i, 2)});
            comps = three && comps == 3 ? 3 : 2;
            x = R(o);
        }
        if (projected) comps = 4;
        // This path skips the end of the loop, so it has to free the temporaries itself.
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

// There are two colour outputs, 0 and 1; a code that finds both taken is logged and dropped, and
// the shader is still made.
bool Generator::ColourLeft(uint32_t m, uint32_t code) {
    if (m < 2) return true;
    LogPrintfA(2, "Dx9ShaderGenRun: no colour output left for code %u", code);
    return false;
}

void Generator::Fog() {
    const uint32_t mode = (key_ >> 6) & 3;
    ED_ASSERT(mode != 3);
    // Mode 2 is no fog: the fog output is not written.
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
        // An instruction in vs_1_1 can read only one constant register, and the next one already
        // needs kHazeHeight, so the 1.0 is passed through w.
        Op(kMov, {kTemp, h, W}, {Lit(1.0f)});
        Op(kMad, {kTemp, h, Z}, {Neg(Comp(z, 2)), Comp(C(kHazeHeight), 1), Comp(R(h), 3)});
        Op(kMin, {kTemp, h, X}, {Comp(R(h), 0), Comp(R(h), 1)});
        // The smaller of distance and height fog, but not below the limit in z: 0.9, 0.4 and 0.6
        // give 0.6.
        Op(kMax, {kRast, 1, ALL}, {Comp(R(h), 0), Comp(R(h), 2)});
        Free(h);
    }
    if (temporary) Free(z.index);
}

void Generator::Literals() {
    if (literals_.empty()) return;
    while (literals_.size() % 4) literals_.push_back(0.0f);
    const uint32_t registers = static_cast<uint32_t>(literals_.size() / 4);
    // Literals follow the last constant in use. If they would run into a bone block that is in use
    // they go behind it; without bones they may pass Dx9ConstBones.
    uint32_t first = nextConst_;
    if (constBase_[Dx9ConstBones] >= 0 && first + registers > Dx9ConstBones)
        first = Dx9ConstBones + 3 * bones_;
    if (first + registers > 512) {
        failed_ = true;
        return;
    }
    // Has to run before the definitions are inserted, since the stored positions are indexes into
    // the stream as it is now. Literal 5 lands in register first + 1, component y.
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
    // Definitions go right after the version token, ahead of the declarations and of any
    // instruction that reads them.
    t_.insert(t_.begin() + 1, defs.begin(), defs.end());
}

}  // namespace dx9gen

// Run clears its token and constant lists before it starts, so a caller can pass the same vectors
// again for a simpler key after a failure.
bool Dx9ShaderGenRun(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants, uint32_t key,
                     uint32_t layoutCode, uint32_t codeCount, const uint32_t* codes, uint32_t boneCount) {
    return dx9gen::Generator(tokens, constants, key, layoutCode, codeCount, codes, boneCount).Run();
}
