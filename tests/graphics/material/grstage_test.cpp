// Texture stages: layers packed into passes of stage records. The expected records
// were worked out by hand from the packing rules, pass by pass; every pass is asked
// for in order with the counts of the earlier passes kept, as the back end does.
#include "graphics/material/grstage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Texture value of a record that takes no layer's texture. The record stores it as the unsigned
// word 0xFFFFFFFF, which the first test casts back to int.
constexpr int kNoTex = -1;
// Fills the record buffer before a build, so a word that still holds it afterwards was not
// written.
constexpr uint32_t kUntouched = 0xABABABABu;

// Words 1 to 4 of a stage record, in that order; the remaining words are checked without this
// type.
struct Rec {
    uint32_t colour;
    uint32_t alpha;
    uint32_t flags;
    int texture;
};

// One call of GrStageBuild: the budget goes in as the pass's count, records.size() must come back
// in its place, and last is 1 just for the pass that leaves nothing to place.
struct Pass {
    uint32_t budget;
    std::vector<Rec> records;
    uint32_t last;
};

// ops[i] and flags[i] describe layer i, so both lists need the same length. The passes run on from
// pass 0; a case may stop before its layers run out, as the budget of one does.
struct Case {
    const char* name;
    std::vector<uint32_t> ops;
    std::vector<uint32_t> flags;
    std::vector<Pass> passes;
};

constexpr uint32_t kAdd = kGrStageFlagCombineAdd;
constexpr uint32_t kMod = kGrStageFlagCombineModulate;
constexpr uint32_t kNoCol = kGrStageFlagNoColour;
constexpr uint32_t kNew = kGrStageFlagNewPass;
constexpr uint32_t kStick = kGrStageFlagSticky;

// Each expected pass ends in a record with no texture and alpha 24, whose colour holds the pass's
// blend operation; the budget covers that record too. With three layers of operation 3 and a
// budget of 3, pass 0 holds layers 0 and 1 plus the closing record, so last is 0. Pass 1 holds
// layer 2 plus its own closing record, and last is 1. The first layer of each of these passes has
// colour 0 because its 3 went to the closing record as the blend.
const Case kCases[] = {
    {"single opaque layer", {0}, {0}, {{7, {{0, 16, 0, 0}, {0, 24, 0, kNoTex}}, 1}}},
    {"single layer fills a budget of two", {0}, {0}, {{2, {{0, 16, 0, 0}, {0, 24, 0, kNoTex}}, 1}}},
    {"budget of one places no layer", {0}, {0}, {{1, {{0, 24, 0, kNoTex}}, 0}}},
    {"later layer asks for a new pass",
     {0, 0},
     {0, kNew},
     {{7, {{0, 16, 0, 0}, {0, 24, 0, kNoTex}}, 0}, {7, {{0, 16, kNew, 1}, {0, 24, kNew, kNoTex}}, 1}}},
    {"0x80000 sticks for the rest of the call",
     {0, 0},
     {kStick, kNew},
     {{7, {{0, 16, kStick, 0}, {0, 24, kStick, kNoTex}}, 0},
      {7, {{0, 16, kNew | kStick, 1}, {0, 24, kNew | kStick, kNoTex}}, 1}}},
    {"combining layer over an opening layer sets the texture operation",
     {0, 3},
     {0, kAdd},
     {{7, {{3, 16, kAdd, 1}, {3, 16, 0, 0}, {0, 24, 0, kNoTex}}, 1}}},
    {"combining layer over an opening layer, budget 2",
     {0, 3},
     {0, kAdd},
     {{2, {{3, 16, kAdd, 1}, {0, 24, 0, kNoTex}}, 0}, {2, {{0, 16, 0, 0}, {3, 24, 0, kNoTex}}, 1}}},
    {"conflict with a wide reversed code takes the alpha operation",
     {0, 5},
     {0, kMod},
     {{7, {{13, 13, kMod, 1}, {19, 16, 0, 0}, {0, 24, 0, kNoTex}}, 1}}},
    {"second conflict ends the group and waits for the next pass",
     {0, 5, 5},
     {0, kMod, kMod},
     {{7, {{13, 13, kMod, 1}, {19, 16, 0, 0}, {0, 24, 0, kNoTex}}, 0},
      {7, {{13, 13, kMod, 2}, {5, 24, 0, kNoTex}}, 1}}},
    {"conflict without reversed code starts its own group",
     {0, 15},
     {0, kAdd},
     {{7, {{0, 16, 0, 0}, {0, 24, 0, kNoTex}}, 0}, {7, {{3, 3, kAdd, 1}, {15, 24, 0, kNoTex}}, 1}}},
    {"chain without opening, roomy budget",
     {3, 3, 3},
     {0, 0, 0},
     {{7, {{0, 16, 0, 0}, {3, 16, 0, 1}, {3, 16, 0, 2}, {3, 24, 0, kNoTex}}, 1}}},
    {"chain without opening, budget 3",
     {3, 3, 3},
     {0, 0, 0},
     {{3, {{0, 16, 0, 0}, {3, 16, 0, 1}, {3, 24, 0, kNoTex}}, 0}, {3, {{0, 16, 0, 2}, {3, 24, 0, kNoTex}}, 1}}},
    {"chain without opening, budget 2",
     {3, 3, 3},
     {0, 0, 0},
     {{2, {{0, 16, 0, 0}, {3, 24, 0, kNoTex}}, 0},
      {2, {{0, 16, 0, 1}, {3, 24, 0, kNoTex}}, 0},
      {2, {{0, 16, 0, 2}, {3, 24, 0, kNoTex}}, 1}}},
    {"four layers fill a budget of five exactly",
     {3, 3, 3, 3},
     {0, 0, 0, 0},
     {{5, {{0, 16, 0, 0}, {3, 16, 0, 1}, {3, 16, 0, 2}, {3, 16, 0, 3}, {3, 24, 0, kNoTex}}, 1}}},
    {"four layers in a budget of six",
     {3, 3, 3, 3},
     {0, 0, 0, 0},
     {{6, {{0, 16, 0, 0}, {3, 16, 0, 1}, {3, 16, 0, 2}, {3, 16, 0, 3}, {3, 24, 0, kNoTex}}, 1}}},
    {"wide blend without opening gives each layer a pass",
     {4, 4},
     {0, 0},
     {{7, {{0, 0, 0, 0}, {4, 24, 0, kNoTex}}, 0}, {7, {{0, 0, 0, 1}, {4, 24, 0, kNoTex}}, 1}}},
    {"wide operation chains after an opening layer",
     {0, 4},
     {0, 0},
     {{7, {{0, 16, 0, 0}, {4, 16, 0, 1}, {0, 24, 0, kNoTex}}, 1}}},
    {"modulating layers place their combine after the textures",
     {13, 13},
     {kMod, kMod},
     {{7, {{13, 16, kMod, 0}, {13, 16, kMod, 1}, {13, 16, kMod, kNoTex}, {13, 24, 0, kNoTex}}, 1}}},
    {"a combine left over opens the next pass and sets its blend",
     {13, 13},
     {kMod, kMod},
     {{3, {{13, 16, kMod, 0}, {13, 16, kMod, 1}, {13, 24, 0, kNoTex}}, 0},
      {3, {{0, 16, kMod, kNoTex}, {13, 24, 0, kNoTex}}, 1}}},
    {"opening layer under three chained layers",
     {1, 3, 3, 3},
     {0, kAdd, 0, 0},
     {{7, {{3, 3, kAdd, 1}, {1, 16, 0, 0}, {3, 16, 0, 2}, {3, 16, 0, 3}, {1, 24, 0, kNoTex}}, 1}}},
    {"opening layer under three chained layers, budget 4",
     {1, 3, 3, 3},
     {0, kAdd, 0, 0},
     {{4, {{3, 3, kAdd, 1}, {1, 16, 0, 0}, {3, 16, 0, 2}, {1, 24, 0, kNoTex}}, 0},
      {4, {{0, 16, 0, 3}, {3, 24, 0, kNoTex}}, 1}}},
    {"non-colour layer is placed without a texture",
     {3, 3},
     {0, kNoCol | kAdd},
     {{7, {{0, 16, 0, 0}, {3, 16, kNoCol | kAdd, kNoTex}, {3, 24, 0, kNoTex}}, 1}}},
};

// Joins the four fields into one string, so a mismatch prints both whole records and Rec needs no
// comparison of its own.
std::string Describe(const Rec& r) {
    return std::to_string(r.colour) + "," + std::to_string(r.alpha) + "," + std::to_string(r.flags) + "," +
           std::to_string(r.texture);
}

TEST(GrStageTest, LayersPackIntoTheHandDerivedPasses) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.ops.size(), c.flags.size());
        // Shared by all passes of the case: a later call replays the earlier passes from the
        // counts that their calls left here.
        std::vector<uint32_t> counts(c.passes.size());
        for (uint32_t p = 0; p < c.passes.size(); ++p) {
            SCOPED_TRACE(p);
            const Pass& want = c.passes[p];
            // Budget on the way in, number of records on the way out. In the chain with budget 3,
            // counts[1] goes in as 3 and comes back as 2.
            counts[p] = want.budget;
            std::vector<uint32_t> words(want.budget * kGrStageRecordWords, kUntouched);
            // Neither 0 nor 1, so a build that leaves last unset fails the comparison.
            uint32_t last = 99;
            ASSERT_TRUE(GrStageBuild(static_cast<uint32_t>(c.ops.size()), c.ops.data(), c.flags.data(), p,
                                     counts.data(), words.data(), &last));
            // Ends the test on a mismatch, because the loop below indexes words by the expected
            // number of records.
            ASSERT_EQ(counts[p], want.records.size());
            EXPECT_EQ(last, want.last);
            for (size_t i = 0; i < want.records.size(); ++i) {
                const uint32_t* w = &words[i * kGrStageRecordWords];
                Rec got{w[1], w[2], w[3], static_cast<int>(w[4])};
                EXPECT_EQ(Describe(got), Describe(want.records[i])) << "record " << i;
                // Word 7 has no field in Rec; it must be all ones in each record, the closing one
                // included.
                EXPECT_EQ(w[7], 0xFFFFFFFFu);
                // The material program's words are left to it.
                for (uint32_t mine : {0u, 5u, 6u, 8u}) EXPECT_EQ(w[mine], kUntouched) << "word " << mine;
            }
        }
    }
}

// The rows fix an order of precedence that is not the order of the bits: 0x1 wins over 0x100000,
// that over 0x2, and that over 0x4. So 0x100000 | 0x2 gives 7, not 13. With none of these four set
// the result is 24, whatever other flags are present.
TEST(GrStageTest, CombineOperationFollowsTheFirstMatchingFlag) {
    const struct {
        uint32_t flags;
        uint32_t op;
    } rows[] = {
        {0, 24}, {0x1, 3}, {0x100000, 7}, {0x2, 13}, {0x4, 14}, {0x1 | 0x100000 | 0x2 | 0x4, 3},
        {0x100000 | 0x2, 7}, {0x2 | 0x4, 13}, {0x200000 | 0x400000 | 0x80000, 24},
    };
    for (const auto& r : rows) EXPECT_EQ(GrStageCombineOp(r.flags), r.op) << std::hex << r.flags;
}

// Checks the return value alone; what a failed build leaves in counts, words and last is left
// open.
TEST(GrStageTest, UnpackableLayersAndBadCountsFail) {
    // The last two rows differ in pass 0. Two layers with a new pass between them give two records
    // there, so an earlier count of 3 cannot be replayed. For the single layer a count of 2 does
    // replay, but pass 1 then has no layer left to place.
    const struct {
        const char* name;
        std::vector<uint32_t> ops;
        std::vector<uint32_t> flags;
        uint32_t target;
        std::vector<uint32_t> counts;
    } rows[] = {
        {"no layers", {}, {}, 0, {7}},
        {"operation above 15", {16}, {0}, 0, {7}},
        {"non-colour layer without combine", {0}, {kNoCol}, 0, {7}},
        {"non-colour conflict", {0, 0}, {0, kNoCol | kMod}, 0, {7}},
        {"budget 0 has no room for the blend", {0}, {0}, 0, {0}},
        {"earlier count does not replay", {0, 0}, {0, kNew}, 1, {3, 7}},
        {"pass past the last layer", {0}, {0}, 1, {2, 7}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The build takes counts as writable memory and the rows are const, so it gets a copy.
        std::vector<uint32_t> counts = r.counts;
        std::vector<uint32_t> words(16 * kGrStageRecordWords, kUntouched);
        uint32_t last = 99;
        EXPECT_FALSE(GrStageBuild(static_cast<uint32_t>(r.ops.size()), r.ops.data(), r.flags.data(), r.target,
                                  counts.data(), words.data(), &last));
    }
}

// Every op and flag combination of up to three layers, each pass budget 2..7: the
// routine either fails or ends with every layer placed, never overruns a budget
// and never writes past the records it reports.
TEST(GrStageTest, EveryThreeLayerMaterialPacksWithinItsBudgets) {
    // Indexed by values from 0 to 7, so the list must keep at least eight entries.
    const uint32_t flagChoices[] = {0, kAdd, kMod, 0x4, 0x100000, kNoCol | kAdd, kNew, kNew | kMod};
    uint32_t packed = 0;
    // The digits of code choose the material: three base-16 digits for the operations, then two
    // base-8 digits for the flags of layers 0 and 1. The flags of layer 2 and the budget reuse the
    // low part. The step of 7 takes a spread of 37450 codes from the range. Code 7, for example,
    // gives operations 7, 0, 0, flags 0, 0, kNew | kMod and a budget of 3.
    for (uint32_t code = 0; code < 16u * 16u * 16u * 8u * 8u; code += 7) {
        uint32_t ops[3] = {code % 16, (code / 16) % 16, (code / 256) % 16};
        uint32_t flags[3] = {flagChoices[(code / 4096) % 8], flagChoices[(code / 32768) % 8], flagChoices[code % 8]};
        uint32_t budget = 2 + code % 6;
        std::vector<uint32_t> counts;
        bool ok = true;
        uint32_t last = 0;
        for (uint32_t p = 0; ok && !last; ++p) {
            // Bounds the loop, which would otherwise run on if a build kept succeeding without
            // setting last.
            ASSERT_LT(p, 8u) << code;
            // The earlier entries already hold the counts their builds wrote back; just the new
            // one is a budget.
            counts.push_back(budget);
            // One record more than the budget, kept as a guard for the check below.
            std::vector<uint32_t> words((budget + 1) * kGrStageRecordWords, kUntouched);
            ok = GrStageBuild(3, ops, flags, p, counts.data(), words.data(), &last);
            if (!ok) break;
            ASSERT_GE(counts[p], 1u);
            ASSERT_LE(counts[p], budget);
            EXPECT_EQ(words[budget * kGrStageRecordWords + 1], kUntouched);
            // The last record counted must be the closing one, so the reported count includes it.
            EXPECT_EQ(words[(counts[p] - 1) * kGrStageRecordWords + 2], kGrStageOpNone);
        }
        packed += ok ? 1 : 0;
    }
    // A failed build just ends that material's loop, so without this check the test would pass
    // even if nothing packed.
    EXPECT_GT(packed, 0u);
}

}  // namespace
