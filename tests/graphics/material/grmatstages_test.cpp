// Stage descriptions: derived description flags per kind, interning, and the pass
// records handed to the back end (including the default pass when one cannot be built).
#include "graphics/material/grmatstages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/device/grdevcallbacks.h"
#include "graphics/material/grmatprog.h"

namespace {

constexpr int32_t U = GrStageWordUnused;
// Limits the comparison to the flags these tests derive from ops, blends and stages, so a row can
// demand an exact match while other bits in the description stay out of it.
constexpr uint32_t kShape = GrStagesTranslucent | GrStagesMultiPassTranslucent | GrStagesNotOpaqueFirst |
                            GrStagesGenerated | GrStagesInputsA | GrStagesInputsB | GrStagesSelectorless |
                            GrStagesNewPass | GrStagesOp23;

// Writes the words in decimal with a space after each, the last included, which is why the
// expected strings end in a space.
std::string Words(const GrStageRecord& r) {
    std::string s;
    for (int32_t w : r.w) s += std::to_string(w) + " ";
    return s;
}

// Holds a reference for the test's length, as a material would.
struct Held {
    // Build a Held from the builder's pointer, one for each reference: the constructor adds the
    // reference that the destructor gives back, while a copied Held would release without adding.
    GrMaterialStages* d;
    explicit Held(GrMaterialStages* stages) : d(stages) { d->AddRef(); }
    ~Held() { d->Release(); }
};

TEST(GrMaterialStagesTest, OpDescriptionFlagsFollowTheOpsAndStageFlags) {
    const struct {
        const char* name;
        std::vector<uint32_t> ops;
        std::vector<uint32_t> stageFlags;
        std::vector<int32_t> texArrays;
        // Compared after masking with kShape. In these rows GrStagesNotOpaqueFirst follows a
        // non-zero first op and is independent of translucency: {4, 4} with 0x40000 on both stages
        // loses GrStagesTranslucent but keeps it. {3, 3, 3} is translucent without the multi-pass
        // flag, while {3, 13} gets both.
        uint32_t want;
        // In these rows this is the highest array index plus one, not the number of layers: {0, 0,
        // 1} gives 2 and {0, 0, 0} gives 1. The negative index -2 adds nothing, so that row
        // expects 0.
        uint32_t texArrayCount;
    } rows[] = {
        {"all opaque ops", {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0, 2},
        {"same add ops", {3, 3, 3}, {0, 0, 0}, {0, 1, 2}, GrStagesTranslucent | GrStagesNotOpaqueFirst, 3},
        {"0x40000 is dropped on add ops", {3, 3, 3}, {0x40000, 0x40000, 0x40000}, {0, 0, 0},
         GrStagesTranslucent | GrStagesNotOpaqueFirst, 1},
        {"0x40000 kept on every op keeps it opaque", {4, 4}, {0x40000, 0x40000}, {0, 0}, GrStagesNotOpaqueFirst, 1},
        {"first op not add or modulate", {5, 3}, {0, 0}, {0, 0},
         GrStagesTranslucent | GrStagesMultiPassTranslucent | GrStagesNotOpaqueFirst, 1},
        {"later op differs", {3, 13}, {0, 0}, {0, 0},
         GrStagesTranslucent | GrStagesMultiPassTranslucent | GrStagesNotOpaqueFirst, 1},
        {"last op opening", {13, 1}, {0, 0}, {0, 0}, GrStagesNotOpaqueFirst, 1},
        {"first op opening", {1, 3}, {0, 0}, {0, 0}, GrStagesNotOpaqueFirst, 1},
        {"generated coordinates", {0}, {0}, {-2}, GrStagesGenerated, 0},
        {"input classes", {0, 0}, {0x8, 0x20}, {0, 0}, GrStagesInputsA | GrStagesInputsB, 1},
        {"0x100000 instead of class A", {0}, {0x100000 | 0x8}, {0}, GrStagesSelectorless, 1},
        {"stage asks for a new pass", {0, 0}, {0, 0x400000}, {0, 0}, GrStagesNewPass, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The transforms may be null here because no row sets 0x800, the stage flag that makes a
        // transform index count.
        Held h(GrMaterialStagesFromOps(static_cast<uint32_t>(r.ops.size()), r.ops.data(), r.stageFlags.data(),
                                       r.texArrays.data(), nullptr, 0));
        EXPECT_EQ(h.d->flags & kShape, r.want) << std::hex << h.d->flags;
        EXPECT_EQ(h.d->texArrayCount, r.texArrayCount);
        EXPECT_EQ(h.d->Type(), GrIdTypeStages);
    }
}

TEST(GrMaterialStagesTest, EqualArgumentsShareOneDescription) {
    const uint32_t ops[] = {0, 3};
    // Only the first stage has 0x800, so its transform index is part of the identity and the
    // second one is ignored. That makes {2, 5} and {2, 7} equal, and {3, 5} different.
    const uint32_t flags[] = {0x800, 0};
    const int32_t sets[] = {0, 1};
    const int32_t transformsA[] = {2, 5};
    const int32_t transformsB[] = {2, 7};  // differs only where 0x800 is absent
    const int32_t transformsC[] = {3, 5};
    // All six are held at once, so an equal pointer or id means real sharing and not a value
    // reused after a release.
    Held a(GrMaterialStagesFromOps(2, ops, flags, sets, transformsA, 0x2));
    Held b(GrMaterialStagesFromOps(2, ops, flags, sets, transformsA, 0x2));
    Held c(GrMaterialStagesFromOps(2, ops, flags, sets, transformsB, 0x2));
    Held d(GrMaterialStagesFromOps(2, ops, flags, sets, transformsC, 0x2));
    Held e(GrMaterialStagesFromOps(2, ops, flags, sets, transformsA, 0x4));
    Held f(GrMaterialStagesFromOps(2, ops, flags, sets, transformsA, 0x2 | 0x1));  // bit outside the mask
    EXPECT_EQ(a.d, b.d);
    EXPECT_EQ(a.d->Id(), b.d->Id());
    EXPECT_EQ(a.d, c.d);
    EXPECT_EQ(a.d, f.d);
    EXPECT_NE(a.d, d.d);
    EXPECT_NE(a.d, e.d);
    EXPECT_NE(a.d->Id(), d.d->Id());
    // The highest transform index in use is 2, which gives 3. Counting the ignored 5 would have
    // given 6.
    EXPECT_EQ(a.d->texTransformCount, 3u);
}

TEST(GrMaterialStagesTest, OpPassRecordsAreCompletedForTheBackEnd) {
    const struct {
        const char* name;
        std::vector<uint32_t> ops;
        std::vector<uint32_t> stageFlags;
        std::vector<int32_t> texArrays;
        std::vector<int32_t> texTransforms;
        // One record per layer, last layer first, then a closing record with 24 as its third word.
        // In the add row, layer 1 leads with op 0, layer 0 follows with op 3 taken from layer 1,
        // and the closing record carries the op of layer 0. The fourth word holds the stage flags:
        // 16779296 is 0x20 | 0x800 with 0x1000000 added, and the seventh word is then transform 4.
        std::vector<std::string> want;
    } rows[] = {
        {"single opaque layer", {0}, {0}, {0}, {0}, {"1 0 16 0 0 0 -1 -1 -1 ", "0 0 24 0 -1 2147483647 -1 -1 -1 "}},
        {"add over an opening layer",
         {0, 3},
         {0, 0x1},
         {0, 1},
         {0, 0},
         {"1 0 16 1 1 1 -1 -1 -1 ", "1 3 16 0 0 0 -1 -1 -1 ", "0 0 24 0 -1 2147483647 -1 -1 -1 "}},
        {"class bits on the first stage with a transform",
         {0},
         {0x20 | 0x800},
         {-2},
         {4},
         {"1025 0 16 16779296 0 -2 4 -1 -1 ", "0 0 24 0 -1 2147483647 -1 -1 -1 "}},
        {"wide blend keeps the alpha selection",
         {4},
         {0x40},
         {0},
         {0},
         {"2051 0 0 64 0 0 -1 -1 -1 ", "0 4 24 0 -1 2147483647 -1 -1 -1 "}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Held h(GrMaterialStagesFromOps(static_cast<uint32_t>(r.ops.size()), r.ops.data(), r.stageFlags.data(),
                                       r.texArrays.data(), r.texTransforms.data(), 0));
        // Goes in as the room in out and comes back as the number of records written. Eight is
        // more than the longest row, which needs three.
        uint32_t counts[1] = {8};
        GrStageRecord out[8];
        uint32_t flags = 0;
        bool last = false;
        ASSERT_TRUE(GrMaterialDdiGetPass(h.d->Id(), 0, counts, out, &flags, &last));
        EXPECT_EQ(flags, h.d->flags);
        EXPECT_TRUE(last);
        // Stops the test on a wrong count, so the loop below does not read records that were never
        // filled.
        ASSERT_EQ(counts[0], r.want.size());
        for (size_t i = 0; i < r.want.size(); ++i) EXPECT_EQ(Words(out[i]), r.want[i]) << i;
    }
}

TEST(GrMaterialStagesTest, StagedPassesAreStoredAndCopiedWhenTheyFit) {
    // Two passes: stages {tex 0, tex 1} under blend 0, then {tex 2} under blend 20.
    const uint32_t blends[] = {0, 20};
    // The stage arrays are flat and shared out by these counts: entries 0 and 1 belong to the
    // first pass and entry 2 to the second, so the counts add up to the 3 stages passed in.
    const uint32_t counts[] = {2, 1};
    const int32_t textures[] = {0, 1, 2};
    const uint32_t args[] = {1, 0x4, 1};
    const uint32_t colour[] = {0, 3, 23};
    const uint32_t alpha[] = {16, 16, 16};
    // 0x80000 on the first stage carries on through its pass: the second record has 0x80000 |
    // 0x800, which is 526336, and the closing one 524288. The next pass starts without it.
    const uint32_t stageFlags[] = {0x80000, 0x800, 0};
    const int32_t sets[] = {0, 1, 0};
    // The 9s sit on stages without 0x800, so they are ignored. The one index in use is 1, which
    // gives a texTransformCount of 2 and -1 in the records of the other stages.
    const int32_t transforms[] = {9, 1, 9};
    Held h(GrMaterialStagesFromRecords(2, blends, counts, 3, textures, args, colour, alpha, stageFlags, sets,
                                       transforms, 0));
    EXPECT_EQ(h.d->flags & kShape, GrStagesInputsA | GrStagesOp23);
    EXPECT_EQ(h.d->texArrayCount, 2u);
    EXPECT_EQ(h.d->texTransformCount, 2u);
    const struct {
        uint32_t pass;
        // A pass needs one record per stage plus the closing one, so 3 for the first and 2 for the
        // second. The last row offers the first pass only 2, which forces the default pass.
        uint32_t room;
        bool built;
        bool last;
        // The second pass closes with 5 where blend 20 was given, and its stage with colour 23
        // gains 8388608, which is 0x800000, in the flags word.
        std::vector<std::string> want;
    } rows[] = {
        {0, 3, true, false,
         {"1 0 16 524288 0 0 -1 -1 -1 ", "4 3 16 526336 1 1 1 -1 -1 ", "2147483647 0 24 524288 -1 2147483647 2147483647 -1 -1 "}},
        {1, 2, true, true, {"1 23 16 8388608 2 0 -1 -1 -1 ", "2147483647 5 24 0 -1 2147483647 2147483647 -1 -1 "}},
        {0, 2, false, false, {"16 0 16 0 -1 -1 -1 -1 -1 ", "0 0 24 0 -1 -1 -1 -1 -1 "}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pass * 10 + r.room);
        // The array is indexed by pass. It starts with room that fits both, and the row then
        // replaces the entry of the pass it asks for.
        uint32_t recordCounts[2] = {3, 2};
        recordCounts[r.pass] = r.room;
        GrStageRecord out[4];
        uint32_t flags = 0;
        bool last = false;
        // A false return still fills out and the count with the two-record default pass, so the
        // size and words are checked either way. The last-pass result is compared just for a pass
        // that was built.
        EXPECT_EQ(GrMaterialDdiGetPass(h.d->Id(), r.pass, recordCounts, out, &flags, &last), r.built);
        ASSERT_EQ(recordCounts[r.pass], r.want.size());
        if (r.built) {
            EXPECT_EQ(last, r.last);
        }
        for (size_t i = 0; i < r.want.size(); ++i) EXPECT_EQ(Words(out[i]), r.want[i]) << i;
    }
}

TEST(GrMaterialStagesTest, StagedTranslucencyScansPassEnds) {
    const struct {
        const char* name;
        std::vector<uint32_t> blends;
        // With a single stage in each pass, that stage is also the pass end whose flags and alpha
        // the scan looks at.
        uint32_t lastStageFlags;  // on each pass's single stage
        // Decides whether the stage flag matters: with alpha 0, 0x40000 removes
        // GrStagesTranslucent, and with alpha 16 the flag has no effect.
        uint32_t alpha;
        // A first blend of 0 gives no flags even when the second is 5. Blends 1 and 18 are not
        // translucent, yet they set GrStagesNotOpaqueFirst because the first is not 0.
        uint32_t want;
    } rows[] = {
        {"opaque first pass", {0, 5}, 0, 0, 0},
        {"add passes", {3, 3}, 0, 0, GrStagesTranslucent | GrStagesNotOpaqueFirst},
        {"mixed blends", {3, 13}, 0, 0, GrStagesTranslucent | GrStagesMultiPassTranslucent | GrStagesNotOpaqueFirst},
        {"stage keeps it opaque", {3, 3}, 0x40000, 0, GrStagesNotOpaqueFirst},
        {"alpha 16 does not read the stage", {3}, 0x40000, 16, GrStagesTranslucent | GrStagesNotOpaqueFirst},
        {"replacing blends", {1, 18}, 0, 0, GrStagesNotOpaqueFirst},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t n = static_cast<uint32_t>(r.blends.size());
        std::vector<uint32_t> counts(n, 1), args(n, 1), colour(n, 0), alpha(n, r.alpha), flags(n, r.lastStageFlags);
        // Every stage uses texture 0. The sets and transforms are passed as null below, which this
        // builder accepts.
        std::vector<int32_t> textures(n, 0);
        Held h(GrMaterialStagesFromRecords(n, r.blends.data(), counts.data(), n, textures.data(), args.data(),
                                           colour.data(), alpha.data(), flags.data(), nullptr, nullptr, 0));
        EXPECT_EQ(h.d->flags & kShape, r.want) << std::hex << h.d->flags;
    }
}

TEST(GrMaterialStagesTest, ProgrammedPassEndsNameTheirPrograms) {
    const uint8_t ps[] = {1, 1, 0xFF, 0xFF};
    const uint8_t vs[] = {1, 1, 0xFE, 0xFF};
    HGrMaterialProgram hp = GrMaterialProgramCreate(0, sizeof ps, ps, 0, nullptr);
    HGrMaterialProgram hv = GrMaterialProgramCreate(1, sizeof vs, vs, 0, nullptr);
    // Both passes use the same pixel program, but the second has no vertex program, which shows up
    // as -1 in the last word of its closing record.
    GrMaterialProgram* pixel[] = {GrMaterialProgramFromHandle(hp), GrMaterialProgramFromHandle(hp)};
    GrMaterialProgram* vertex[] = {GrMaterialProgramFromHandle(hv), nullptr};
    // These are texture counts per pass: the first pass gets one texture record before its closing
    // record, and the second gets the closing record alone.
    const uint32_t textures[] = {1, 0};
    const uint32_t blends[] = {3, 5};
    Held h(GrMaterialStagesProgrammed(2, pixel, vertex, textures, nullptr, nullptr, nullptr, blends, 0));
    HandleClose(hp);
    HandleClose(hv);  // the description keeps both alive
    // The exact match also shows that GrStagesNotOpaqueFirst is absent, although a first blend of
    // 3 sets it for staged descriptions.
    EXPECT_EQ(h.d->flags & (kShape | GrStagesProgrammed | GrStagesVertexPrograms),
              GrStagesProgrammed | GrStagesVertexPrograms | GrStagesTranslucent | GrStagesMultiPassTranslucent);
    // Reading the ids through these raw pointers is valid after the handles are closed because h
    // still holds the programs.
    const std::string ids[] = {std::to_string(pixel[0]->Id()), std::to_string(vertex[0]->Id())};
    const std::vector<std::string> want[] = {
        {"3 0 16 0 0 0 -1 -1 -1 ", "2147483647 3 24 0 -1 2147483647 2147483647 " + ids[0] + " " + ids[1] + " "},
        {"2147483647 5 24 0 -1 2147483647 2147483647 " + ids[0] + " -1 "},
    };
    for (uint32_t p = 0; p < 2; ++p) {
        // Four is more room than either pass needs. The counts must come back as 2 for the first
        // pass and 1 for the second.
        uint32_t counts[2] = {4, 4};
        GrStageRecord out[4];
        uint32_t flags = 0;
        bool last = false;
        ASSERT_TRUE(GrMaterialDdiGetPass(h.d->Id(), p, counts, out, &flags, &last));
        EXPECT_EQ(last, p == 1);
        ASSERT_EQ(counts[p], want[p].size());
        for (size_t i = 0; i < want[p].size(); ++i) EXPECT_EQ(Words(out[i]), want[p][i]) << p << " " << i;
    }
    EXPECT_FALSE(GrMaterialDdiIsFileBased(h.d->Id()));
    // The back ends reach the same entries through their table.
    const DdiCallbacks* table = GrDevCallbacks();
    // The table's field names do not say which getter belongs where, so these checks pin the
    // pairing: part A is the pixel getter and part B the vertex one. Swapping them would send ids
    // to the wrong getter.
    EXPECT_EQ(table->DdiGetMaterialPass, &GrMaterialDdiGetPass);
    EXPECT_EQ(table->DdiGetMaterialPartA, &GrMaterialProgramDdiGetPixel);
    EXPECT_EQ(table->DdiGetMaterialPartB, &GrMaterialProgramDdiGetVertex);
    EXPECT_EQ(table->DdiGetMaterialWord, &GrMaterialDdiIsFileBased);
}

}  // namespace
