/*
 * Checks how stage records become the word stream of a fixed-function pass. A pass is a list of
 * stage records closed by one blend record, and Dx9StageBuildPass turns it into three header
 * words, a row each of coordinate codes, textures and transforms, a state block and a sampler
 * block per stage, and a render-state block. State blocks are a bit mask followed by one value per
 * set bit in ascending order. Defaults are left out, so several tests check for the absence of a
 * value.
 */
#include "graphics/d3d9/dx9stage.h"

#include <gtest/gtest.h>

#include "graphics/material/grmatstages.h"
#include "support/fatal.h"

namespace {

using Words = std::vector<uint32_t>;
// Fills unused slots in the word rows, and is also RenderValue's answer for a state that is not in
// the block.
constexpr uint32_t kNo = 0xFFFFFFFF;

// args, colour op, alpha op, stage flags, texture, coordinate source, transform.
GrStageRecord Stage(int32_t args, int32_t colour, int32_t alpha, int32_t flags, int32_t texture, int32_t source,
                    int32_t transform) {
    // The last word is the pass's program when set on the closing record; -1 there means none.
    return {{args, colour, alpha, flags, texture, source, transform, -1, -1}};
}
// The closing record of a pass carries the blend op in the colour op's place. It takes a slot in
// each row too, which is the trailing kNo in the golden words.
GrStageRecord Blend(int32_t op, int32_t flags = 0) { return {{0, op, 16, flags, -1, 0, -1, -1, -1}}; }

Words Build(const std::vector<GrStageRecord>& records, uint32_t materialFlags, bool first = true,
            Dx9StageEnv env = {}) {
    Words words;
    // A refused pass yields a single marker word, so a comparison with expected words fails
    // instead of reading an empty result.
    if (!Dx9StageBuildPass(env, records.data(), static_cast<uint32_t>(records.size()), materialFlags, first, &words))
        return {0xDEAD};
    return words;
}

// The render-state block of a pass of n records: after the header and the stage blocks.
Words RenderBlock(const Words& w, uint32_t n = 2) {
    // Skips the header and three rows of n words, then two blocks for each of the n - 1 stages,
    // each block being its mask plus one word per set bit. For two records it starts at 9; with
    // masks 0x2 and 0xE0 it moves on by 2 and 4, and the render block begins at 15.
    size_t at = 3 + 3 * n;
    for (uint32_t s = 0; s + 1 < n; ++s) {
        at += 1 + static_cast<size_t>(__builtin_popcount(w[at]));
        at += 1 + static_cast<size_t>(__builtin_popcount(w[at]));
    }
    return Words(w.begin() + static_cast<ptrdiff_t>(at), w.end());
}
// One render state's value in a render-state block, or its absence (kNo).
uint32_t RenderValue(const Words& block, uint32_t state) {
    uint64_t mask = block[0] | (uint64_t{block[1]} << 32);
    if (!(mask >> state & 1)) return kNo;
    // The value's place is the number of set bits below the state. In mask 0xB588000, bits 15, 19,
    // 20 and 22 lie below state 24, so its value is the fifth one, 192 in the golden words.
    return block[2 + static_cast<size_t>(__builtin_popcountll(mask & ((uint64_t{1} << state) - 1)))];
}

TEST(Dx9Stage, TwoStageTwoPassMaterialGoldenWords) {
    const uint32_t flags = 0x4000020;  // later passes blend over earlier ones; pass flag 0x4; no culling
    Dx9StageEnv env;
    env.caps = 0x2 | 0x4;  // anisotropy up to 8
    Words pass0 = Build({Stage(0x3, 0, 0, 0, 5, 0, -1), Stage(0x3, 13, 16, 0x80, 6, -1, -1), Blend(0)}, flags,
                        true, env);
    EXPECT_EQ(pass0, (Words{0, 0x4, 0,                // blend op, pass flags, key flags
                            0, 0x22C, kNo,            // coordinate codes
                            5, 6, kNo,                // textures
                            kNo, kNo, kNo,            // transforms
                            0x2, 2,                   // stage 0: COLOROP SELECTARG1
                            0xE0, 2, 2, 1,            // sampler 0: linear, point mips
                            0x12, 4, 3,               // stage 1: MODULATE, ALPHAOP SELECTARG2
                            0xE2, 3, 2, 2, 1,         // sampler 1: clamp U
                            0x400000, 0, 1}));        // CULLMODE NONE
    // As a later pass this one gets the blending states. Stage flag 0x2000 asks for anisotropic
    // filtering, which the capabilities grant at 8, and source 1 with a transform gives code
    // 0x8001.
    Words pass1 = Build({Stage(0x3, 3, 0, 0x40000 | 0x2000 | 0x800000, 7, 1, 2), Blend(7)}, flags, false, env);
    EXPECT_EQ(pass1, (Words{7, 0x10 | 0x4 | 0x800 | 0x400, 0, 0x8001, kNo, 7, kNo, 0x102, kNo,
                            0x2, 7,                   // ADD
                            0x4E0, 2, 3, 1, 8,        // anisotropic 8
                            0xB588000, 0, 1, 5, 6, 1, 192, 7, 1}));
}

TEST(Dx9Stage, PlainPassHasOnlyTheStageOpAndCulling) {
    const std::vector<GrStageRecord> pass = {Stage(0x3, 0, 0, 0, 0, 0, -1), Blend(0)};
    Words ccw = Build(pass, 0x4);
    // Texture arguments are stage 0's defaults: only COLOROP SELECTARG1 is kept.
    EXPECT_EQ(Words(ccw.begin() + 9, ccw.begin() + 11), (Words{0x2, 2}));
    // Counter-clockwise culling is the Direct3D default, so the block is just its two empty mask
    // words; the other two settings need a value.
    EXPECT_EQ(RenderBlock(ccw), (Words{0, 0}));
    EXPECT_EQ(RenderBlock(Build(pass, 0x8)), (Words{0x400000, 0, 2}));
    EXPECT_EQ(RenderBlock(Build(pass, 0)), (Words{0x400000, 0, 1}));
}

TEST(Dx9Stage, AlphaReference) {
    struct Case {
        int32_t op;
        bool refFlag;
        uint32_t func, ref;
    };
    // Function 7 is greater-or-equal and 4 is less-or-equal. The paired references mirror each
    // other around 255: 128 with 127, 192 with 63, and 1 with 254.
    const Case cases[] = {{1, false, 7, 128}, {1, true, 7, 192}, {2, false, 4, 127}, {2, true, 4, 63},
                          {8, false, 4, 254}, {5, true, 7, 0},   {7, true, 7, 192},  {4, false, 7, 1}};
    for (const Case& c : cases) {
        Words r = RenderBlock(Build({Stage(0x3, 0, 0, c.refFlag ? 0x40000 : 0, 0, 0, -1), Blend(c.op)}, 0x4));
        EXPECT_EQ(RenderValue(r, 15), 1u) << c.op;
        EXPECT_EQ(RenderValue(r, 25), c.func) << c.op << " " << c.refFlag;
        // A reference of 0 is the default and must be missing from the block. Absence is mapped to
        // 0 to match the table, and a value written anyway becomes 99 and fails.
        EXPECT_EQ(c.ref ? RenderValue(r, 24) : (RenderValue(r, 24) == kNo ? 0 : 99), c.ref) << c.op << " " << c.refFlag;
    }
    // An alpha op of 16 sets no alpha operation: its stage flag is not the reference's.
    Words keep = Build({Stage(0x3, 0, 0, 0x40000, 0, 0, -1), Stage(0x1, 3, 16, 0, 1, 0, -1), Blend(1)}, 0x4);
    // The flag stands on stage 0 only. Reading it from stage 1, whose alpha op is 16, would give
    // 128 instead of 192.
    EXPECT_EQ(RenderValue(RenderBlock(keep, 3), 24), 192u);
}

TEST(Dx9Stage, TexCoordCodes) {
    struct Case {
        int32_t source, flags, transform;
        uint32_t code;
    };
    // A source of 0 or more is the code's set number, and -1 to -3 stand for fixed codes. A
    // transform adds 0x8000, so source 2 becomes 0x8002. In the last case flag 0x1000 also turns
    // the 0x200 of 0x22B into 0x100, giving 0x812B.
    const Case cases[] = {{0, 0, -1, 0},          {3, 0, -1, 3},          {-1, 0, -1, 0x22C},
                          {-2, 0, -1, 0x22B},     {-3, 0, -1, 0x2228},    {-1, 0x1001000, 0, 0x1012C},
                          {2, 0, 1, 0x8002},      {-2, 0x1000, 0, 0x812B}};
    for (const Case& c : cases)
        EXPECT_EQ(Dx9StageTexCoordCode(Stage(0x1, 0, 0, c.flags, 0, c.source, c.transform)), c.code) << c.source;
    // -4 lies just past the last special source and ends in a fatal error rather than a code.
    EXPECT_FATAL(Dx9StageTexCoordCode(Stage(0x1, 0, 0, 0, 0, -4, -1)), "");
}

TEST(Dx9Stage, PassesWithoutAFixedFunctionForm) {
    struct Case {
        const char* what;
        std::vector<GrStageRecord> records;
        uint32_t compat;
        bool builds;
    };
    GrStageRecord programmed = Blend(0);
    // A program in the closing record's last word makes the builder refuse the pass.
    programmed.w[8] = 3;
    const Case cases[] = {
        {"unsupported colour op", {Stage(0x1, 1, 0, 0, 0, 0, -1), Blend(0)}, 0, false},
        {"unsupported alpha op", {Stage(0x3, 0, 2, 0, 0, 0, -1), Blend(0)}, 0, false},
        {"alpha op 16 is fine", {Stage(0x1, 0, 16, 0, 0, 0, -1), Blend(0)}, 0, true},
        {"bump mapping", {Stage(0x1, 0, 0, 0, 0, 0, -1), Stage(0x1, 23, 16, 0, 1, 0, -1), Blend(0)}, 0, true},
        {"bump mapping refused", {Stage(0x1, 0, 0, 0, 0, 0, -1), Stage(0x1, 23, 16, 0, 1, 0, -1), Blend(0)},
         0x400, false},
        {"programmed pass", {Stage(0x1, 0, 0, 0, 0, 0, -1), programmed}, 0, false},
        {"current on the first stage is the layer's diffuse", {Stage(0, 0, 16, 0, 0, 0, -1), Blend(0)}, 0, true},
        {"blend op past the table", {Stage(0x1, 0, 0, 0, 0, 0, -1), Blend(24)}, 0, false},
    };
    for (const Case& c : cases) {
        Dx9StageEnv env;
        env.compat = c.compat;
        // The marker shows that a refused pass leaves the caller's words untouched.
        Words words = {42};
        EXPECT_EQ(Dx9StageBuildPass(env, c.records.data(), static_cast<uint32_t>(c.records.size()), 0x4, true, &words),
                  c.builds)
            << c.what;
        if (!c.builds) {
            EXPECT_EQ(words, Words{42}) << c.what;
        }
    }
    // A blend record without a stage is a fatal error, not an ordinary refusal that returns false.
    GrStageRecord one = Blend(0);
    Words words;
    EXPECT_FATAL(Dx9StageBuildPass({}, &one, 1, 0, true, &words), "");
}

TEST(Dx9Stage, SamplerFiltering) {
    struct Case {
        uint32_t caps, aniso, trilinear;
        int32_t flags;
        Words block;
    };
    // Mask 0xE0 holds the mag, min and mip filters; bit 8 adds the mip bias as the bits of a float
    // and bit 10 the maximum anisotropy. In {0x4E0, 2, 3, 1, 4} the values are linear,
    // anisotropic, point mips and a limit of 4.
    const Case cases[] = {
        {0, 0, 0, 0, {0xE0, 2, 2, 1}},
        {0x10, 0, 1, 0, {0xE0, 2, 2, 2}},                        // trilinear: linear mips
        {0x2 | 0x8, 1, 0, 0, {0x4E0, 2, 3, 2, 16}},              // anisotropy setting: 16, linear mips
        {0x2, 0, 0, 0x2000, {0x4E0, 2, 3, 1, 4}},
        {0x0, 0, 0, 0x2000 | 0x20000, {0xE0, 2, 2, 2}},          // no anisotropy capability
        {0x10, 0, 1, 0x10000, {0xE0, 2, 2, 1}},                  // point mips forced
        {0, 0, 0, 0x8000, {0x1E0, 2, 2, 1, 0xBF000000}},         // bias -0.5
        {0, 0, 0, 0x4000 | 0x100, {0x1E4, 3, 2, 2, 1, 0x3F000000}},
    };
    for (const Case& c : cases) {
        Dx9StageEnv env{0, c.caps, c.aniso, c.trilinear};
        Words w = Build({Stage(0x3, 0, 0, c.flags, 0, 0, -1), Blend(0)}, 0x4, true, env);
        // A refused build returns one word, and slicing it from 11 would run outside the vector.
        ASSERT_GT(w.size(), 11u);
        // The sampler block starts after the nine leading words and stage 0's two state words.
        // Culling flag 0x4 leaves an empty two-word render block, so dropping the last two words
        // isolates it.
        size_t at = 11;
        EXPECT_EQ(Words(w.begin() + static_cast<ptrdiff_t>(at), w.end() - 2), c.block) << std::hex << c.flags;
    }
}

}  // namespace
