// Models: creation defaults, refused transforms, matrix arrays, part constants,
// clones, geometry changes that keep slot transforms, picking and the fatal closes.
#include "graphics/model/grmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "graphics/geom/grgeoset.h"
#include "graphics/light/grlight.h"
#include "graphics/light/grlight_internal.h"
#include "graphics/model/fakematerial.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/model/testgeometry.h"
#include "graphics/support/handlekeeper.h"
#include "graphics/support/stacktest.h"
#include "graphics/xform/grtrans.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// Rays start with their depth set to this, so a hit at any finite distance is nearer. The matrix
// tests also use it as an entry that makes a row's length infinite.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A triangle facing a ray along +z at depth z, positions only.
HGrGeoset Triangle(float z) {
    Vec3 v[3] = {{-1, -1, z}, {0, 1, z}, {1, -1, z}};
    uint16_t idx[3] = {0, 1, 2};
    return GrGeosetCreate(3, 0x1, v, 3, idx, 0);
}

// Parts with blend indices: part k holds one triangle at depth 1; slots per part.

class GrModelTest : public GrStackTest {
protected:
    // The count of bad transform reports outlives a single model, and reporting stops after eight.
    // Without this reset a test that expects log lines could find the allowance already used up by
    // an earlier one.
    void SetUp() override {
        GrStackTest::SetUp();
        GrModelResetBadTransformReports();
    }
    // Kept handles are closed first, while whatever the base fixture set up is still in place. A
    // model still queued or cached at this point would fail its closing check, so tests must undo
    // both before they end.
    void TearDown() override {
        kept.CloseAll();
        GrStackTest::TearDown();
    }
    Handle Keep(Handle h) {
        return kept.Keep(h);
    }
    // Takes over the geoset handles: each is closed once the model exists, and the model keeps the
    // geometry alive by itself. Every part gets the same material, and the two null arrays ask for
    // the default enables and colours. The result is closed in TearDown, so tests must not close
    // it with HandleClose; kept.Close is the way to drop it early.
    HGrModel Model(std::vector<HGrGeoset> geometry, HGrMaterial material) {
        std::vector<HGrMaterial> mats(geometry.size(), material);
        HGrModel m = GrModelCreate(static_cast<uint32_t>(geometry.size()), geometry.data(), mats.data(), nullptr,
                                   nullptr);
        for (HGrGeoset g : geometry) HandleClose(g);
        return Keep(m);
    }
    // Replaces the top of the world stack and leaves its depth alone. No model changes until
    // GrModelSetTransform copies that top into a slot, so the two calls go in pairs.
    void LoadTranslation(float x, float y, float z) {
        GrTransLoadIdentity(GrTransWorld);
        const Vec3 t{x, y, z};
        GrTransTranslate(GrTransWorld, &t);
    }
    FakeMaterials materials;
    HandleKeeper kept;
};

TEST_F(GrModelTest, CreationDefaultsAndPartState) {
    // The 5 comes back as the sort order of each part, and the 2 as the length of both matrix
    // arrays below.
    HGrMaterial mat = materials.Make(5, 2, 0x4000);
    HGrModel h = Model({Triangle(1), Triangle(2)}, mat);
    GrModel* m = GrModelFromHandle(h);
    ASSERT_EQ(m->parts.Count(), 2u);
    for (const GrModelPart& p : m->parts) {
        EXPECT_EQ(p.enabled, 1u);
        EXPECT_EQ(p.color, 0xFFFFFFFFu);
        EXPECT_EQ(p.viewId, GrIdNone);
        EXPECT_EQ(p.sortOrder, 5u);
        EXPECT_EQ(p.modelId, m->Id());
        EXPECT_EQ(p.dynasetId, GrIdNone);
    }
    EXPECT_EQ(m->texTransforms.Count(), 2u);
    EXPECT_EQ(m->bumpMatrices.Count(), 2u);
    // Geometry without blend indices needs a single slot, which both parts share.
    EXPECT_EQ(m->slotMap.Count(), 1u);

    const uint32_t red = 0x11FF0000;
    // A part's colour is replaced whole, while the alpha call changes only the top byte of each
    // part. Part 1 goes from 0x11FF0000 to 0x80FF0000, and part 0 from the default 0xFFFFFFFF to
    // 0x80FFFFFF.
    GrModelSetColor(h, 1, &red);
    GrModelSetAlphaAll(h, 0x80);
    EXPECT_EQ(m->parts[0].color, 0x80FFFFFFu);
    EXPECT_EQ(m->parts[1].color, 0x80FF0000u);
    GrModelSetEnabledAll(h, 0);
    GrModelSetPartEnabled(h, 1, 1);
    // All parts were switched off and one switched back on, so the sum is 1 only if the first call
    // reached both parts and the second just one.
    EXPECT_EQ(m->parts[0].enabled + m->parts[1].enabled, 1u);
    // Part indices run from 0 to 1 here, so 2 is the first one out of range. A model without parts
    // is refused in the same fatal way.
    EXPECT_FATAL(GrModelSetColor(h, 2, &red), nullptr);
    EXPECT_FATAL(GrModelCreate(0, nullptr, nullptr, nullptr, nullptr), nullptr);

    // Colours and enables given at creation.
    HGrGeoset g = Triangle(1);
    // Both values differ from the defaults of 1 and 0xFFFFFFFF, so the checks below can tell that
    // the arrays were read.
    const uint32_t colour = 0x12345678, off = 0;
    HGrModel given = Keep(GrModelCreate(1, &g, &mat, &off, &colour));
    HandleClose(g);
    EXPECT_EQ(GrModelFromHandle(given)->parts[0].color, colour);
    EXPECT_EQ(GrModelFromHandle(given)->parts[0].enabled, 0u);
}

TEST_F(GrModelTest, FarTransformsAreReplacedAndReportedEightTimes) {
    HGrModel h = Model({Triangle(1)}, materials.Make());
    GrModelSetDebugId(h, 0xAB);
    GrModel* m = GrModelFromHandle(h);
    LogLines log(2);
    // One million is the smallest whole translation refused; 999999 is accepted further down.
    LoadTranslation(1000000, 0, 0);
    GrModelSetTransform(h, 0);
    const std::vector<std::string> lines = log.Take();
    // One refusal writes four lines: a heading with the index, the debug id and the three row
    // lengths, then the matrix rows. The lengths are all 1 because the translation column does not
    // count towards them.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("Bad transform (index 0) set on model 0xab. (1.000000, 1.000000, 1.000000)", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("(1.000000, 0.000000, 0.000000, 1000000.000000)", 0), 0u) << lines[1];
    // The slot receives the identity in place of the refused matrix, so neither the bad value nor
    // the slot's former content stays.
    EXPECT_EQ(m->matrices[0].m[0][3], 0);
    EXPECT_EQ(m->matrices[0].m[0][0], 1);

    const float nan = std::nanf("");
    // Eight more refusals follow the one above, nine in all. The first seven of them use up the
    // allowance of eight, which gives 7 * 4 = 28 lines.
    for (float bad : {-2000000.0f, nan, 1e7f, 3e6f, 1e6f, 1e6f, 1e6f, 1e6f}) {
        LoadTranslation(0, bad, 0);
        GrModelSetTransform(h, 0);
    }
    EXPECT_EQ(log.Take().size(), 7u * 4);  // the ninth refusal is silent
    EXPECT_EQ(m->matrices[0].m[1][3], 0);
    // An exhausted report allowance affects logging only: good transforms are still stored, and
    // the slot index is still checked.
    LoadTranslation(999999, 0, 0);
    GrModelSetTransform(h, 0);
    EXPECT_EQ(m->matrices[0].m[0][3], 999999);
    EXPECT_FATAL(GrModelSetTransform(h, 1), nullptr);
}

// Which rows refuse a transform: an infinite row length anywhere, a NaN one past the
// first row (a NaN length of the first row is let through).
TEST_F(GrModelTest, RowLengthsRefuseTransformsByRow) {
    HGrModel h = Model({Triangle(1)}, materials.Make());
    GrModel* m = GrModelFromHandle(h);
    const float nan = std::nanf("");
    // A row's length is infinite once its squares pass the largest float, about 3.4e38. So 2e19 is
    // refused (its square is 4e38) and 1.5e19 is accepted (2.25e38). Column 3 is judged apart from
    // the length, against the limit of one million. A row of length zero, as the -0.0 case makes,
    // is accepted.
    struct Case {
        int row, column;
        float value;
        bool refused;
    } cases[] = {
        {0, 0, kInf, true},  {0, 2, -kInf, true}, {0, 1, 2e19f, true}, {0, 0, nan, false},
        {1, 1, kInf, true},  {1, 0, nan, true},   {1, 2, 3e19f, true},  {2, 2, nan, true},
        {2, 0, -kInf, true}, {2, 1, 1e18f, false}, {1, 1, -0.0f, false},
        // Around the quick bounds that spare most rows the full test.
        {0, 1, 1.5e19f, false}, {1, 2, -9e17f, false}, {1, 3, -999999.0f, false}, {2, 3, 1e6f, true},
        {2, 3, nan, true},      {1, 3, -kInf, true},
    };
    LogLines log(2);
    for (const Case& c : cases) {
        GrMatrix t;
        GrMatrixIdentity(&t);
        // The marker that tells the outcomes apart: 5 survives if the matrix is stored and becomes
        // 0 if the identity replaces it. No case writes to this entry, so the marker cannot be
        // overwritten.
        t.m[0][3] = 5;
        t.m[c.row][c.column] = c.value;
        GrTransLoad(GrTransWorld, &t);
        GrModelSetTransform(h, 0);
        const GrMatrix& stored = m->matrices[0];
        EXPECT_EQ(stored.m[0][3], c.refused ? 0.0f : 5.0f) << c.row << " " << c.column << " " << c.value;
        if (!c.refused) {
            // The bytes are compared because a stored NaN never equals itself, and because -0.0
            // would pass as equal to 0.0.
            EXPECT_EQ(std::memcmp(stored.m, t.m, sizeof t.m), 0) << c.row << " " << c.column;
        }
    }
}

// A bone's step and store in one call must leave the world stack, the slot, the
// model's dirty mark and the reports as the step followed by the store does, refused
// products (reported, identity in the slot) included, and refuse the same misuse.
TEST_F(GrModelTest, BoneStepAndStoreInOneCallMatchTheStepThenTheStore) {
    HGrModel h = Model({Triangle(1)}, materials.Make());
    GrModelSetDebugId(h, 0x5C);
    GrModel* m = GrModelFromHandle(h);
    const float nan = std::nanf("");
    // Worked limits: 999999 in the parent plus 1 from the step gives 1000000, which is refused,
    // while -999998 and -1 give -999999, which is stored. Two outcomes are needed because a fault
    // that lies in the parent disappears when the step goes back to the identity, while a NaN in
    // the step's own rows is refused at every level.
    struct Case {
        const char* name;
        GrMatrix parent;
        float rows[3][4];
        bool refused;       // under the parent (levels 0 and 1)
        bool rowsRefused;   // under the stack's identity bottom (levels 2)
    } cases[] = {
        {"a turn under a scaled parent, signed zeros",
         {{{0, -2, 0, -0.0f}, {1, 0, 0, -0.0f}, {0, 0, 3, 1}}, GrMatrixScaled | GrMatrixNonUniform},
         {{0.6f, -0.8f, 0, -0.0f}, {0.8f, 0.6f, 0, -0.0f}, {0, 0, 1, -0.0f}},
         false, false},
        {"a translation at the limit",
         {{{1, 0, 0, 999999}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0},
         {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}},
         true, false},
        {"a translation just under the limit",
         {{{1, 0, 0, 0}, {0, 1, 0, -999998}, {0, 0, 1, 0}}, 0},
         {{1, 0, 0, 0}, {0, 1, 0, -1}, {0, 0, 1, 0}},
         false, false},
        {"a NaN in the second row",
         {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0},
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, nan, 1, 0}},
         true, true},
        {"a row length past the largest float",
         {{{1, 0, 0, 0}, {0, 2e19f, 0, 0}, {0, 0, 1, 0}}, GrMatrixScaled},
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
         true, false},
        {"a large finite row",
         {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1e18f, 0}}, GrMatrixScaled},
         {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
         false, false},
    };
    // Holds copies, not references, because the second run overwrites the same stack and slot
    // before the two are compared.
    struct Outcome {
        GrTransStackRec stack;
        GrMatrix slot;
        uint32_t dirty;
        std::vector<std::string> lines;
    };
    for (const Case& c : cases) {
        for (uint32_t levels = 0; levels <= 2; ++levels) {
            SCOPED_TRACE(std::string(c.name) + ", levels " + std::to_string(levels));
            // Builds the same start for both forms: a fresh stack, a full report allowance and two
            // marks. Level 0 then steps from the translated top, level 1 from the parent below it
            // and level 2 from the identity at the bottom.
            auto run = [&](bool fused) {
                GrTransRestart();
                GrModelResetBadTransformReports();
                GrTransPush(GrTransWorld);
                GrTransLoad(GrTransWorld, &c.parent);
                GrTransPush(GrTransWorld);
                const Vec3 up = {0, 0.5f, -0.0f};
                GrTransTranslate(GrTransWorld, &up);
                // A recognisable fill, so that a slot the call failed to write cannot pass for the
                // identity or for the product.
                std::memset(&m->matrices[0], 0x77, sizeof m->matrices[0]);
                // Cleared so that the 1 expected afterwards can only come from the call under
                // test.
                m->dirty = 0;
                LogLines log(2);
                if (fused) {
                    GrModelStoreBoneStep(m, 0, levels, c.rows);
                } else {
                    // The reference behaviour: the step pushes the product on the stack, then the
                    // store checks it and copies it into the slot.
                    GrModelStoreMatrix(m, 0, GrTransPushParentMultiply(GrTransWorld, levels, c.rows));
                }
                return Outcome{GrTransStackState(GrTransWorld), m->matrices[0], m->dirty, log.Take()};
            };
            const Outcome apart = run(false), fused = run(true);
            // A byte comparison also catches a changed sign of zero or a different NaN, which
            // comparing floats would miss or misjudge.
            EXPECT_EQ(std::memcmp(&fused.stack, &apart.stack, sizeof apart.stack), 0);
            EXPECT_EQ(std::memcmp(&fused.slot, &apart.slot, sizeof apart.slot), 0);
            EXPECT_EQ(fused.dirty, 1u);
            EXPECT_EQ(fused.lines, apart.lines);
            // At level 2 the parent is the identity, so only the step's own rows can cause a
            // refusal.
            const bool refused = levels < 2 ? c.refused : c.rowsRefused;
            EXPECT_EQ(fused.lines.size(), refused ? 4u : 0u);
            GrMatrix identity;
            GrMatrixIdentity(&identity);
            // The product stays on top of the stack even when the store refuses it; only the slot
            // falls back to the identity.
            const GrMatrix& top = apart.stack.entries[apart.stack.depth];
            EXPECT_EQ(std::memcmp(&fused.slot, refused ? &identity : &top, sizeof top), 0);
        }
    }
    // The same misuse is fatal: a slot past the model's, a parent the store may not
    // take (one whose inverse needs the general rule), more levels than marks.
    const float turn[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    // Each misuse starts from a restarted stack, so that nothing left by the runs above or by the
    // previous fatal call decides the outcome. With no marks pushed, going back two levels has
    // nowhere to go.
    GrTransRestart();
    EXPECT_FATAL(GrModelStoreBoneStep(m, 1, 0, turn), nullptr);
    GrTransRestart();
    GrMatrix general;
    GrMatrixIdentity(&general);
    general.flags = GrMatrixNoTranspose;
    GrTransLoad(GrTransWorld, &general);
    EXPECT_FATAL(GrModelStoreBoneStep(m, 0, 0, turn), nullptr);
    GrTransRestart();
    EXPECT_FATAL(GrModelStoreBoneStep(m, 0, 2, turn), nullptr);
}

// A run of bone steps and stores in one call must leave everything as the bones one
// call at a time do: chains, siblings going back one or more marks, a refused product
// in the middle (reported, identity in its slot, its product still the next bones' parent).
TEST_F(GrModelTest, RunOfBoneStepsMatchesOneBoneAtATime) {
    // Five groups use one bone each, 0 to 4, which gives the model the five slots that the longest
    // runs fill.
    HGrModel h = Model({TestSkinned(5, {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4}, 1)}, materials.Make());
    GrModelSetDebugId(h, 0x5D);
    GrModel* m = GrModelFromHandle(h);
    ASSERT_EQ(m->slotMap.Count(), 5u);
    const float c = 0.6f, s = 0.8f;
    // The rows of a run are read out of an array of these, with sizeof(Bone) as the distance from
    // one bone's rows to the next. The levels are passed as a separate packed array.
    struct Bone {
        uint8_t levels;
        float rows[3][4];
    };
    const Bone turn{0, {{c, -s, 0, 1}, {s, c, 0, -0.0f}, {0, 0, 1, 2}}};
    // Its translation of 2000000 is past the limit, so its product is refused wherever it is used
    // here.
    const Bone far{1, {{1, 0, 0, 2e6f}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    Bone sibling = turn, twoBack = turn, chained = far;
    sibling.levels = 1, twoBack.levels = 2, chained.levels = 0;
    sibling.rows[1][3] = 3;
    twoBack.rows[0][0] = -0.0f;
    // In the refused case, far goes back to the starting matrix and lands at x = 2000001. The
    // chained bone builds on it, the sibling returns to it and the last turn follows the sibling,
    // so four of the five products are past the limit. This works only if the raw product, not the
    // identity put in the slot, stays the parent.
    struct Case {
        const char* name;
        std::vector<Bone> bones;
        bool refused;
    } cases[] = {
        {"a chain", {turn, turn, turn, turn, turn}, false},
        {"siblings under one parent", {turn, sibling, sibling, sibling, twoBack}, false},
        {"a refused product inside the run", {turn, far, chained, sibling, turn}, true},
        {"one bone", {sibling}, false},
    };
    struct Outcome {
        GrTransStackRec stack;
        std::vector<GrMatrix> slots;
        std::vector<std::string> lines;
    };
    // Both forms of the run, where the processor has the wide one.
    for (const bool wide : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (wide ? ", wide form" : ", baseline form"));
            // The switch holds until the next call, so it is set for each case and left on the
            // wide form at the end of the test.
            GrModelUseWideBoneSteps(wide);
            auto run = [&](bool together) {
                GrTransRestart();
                GrModelResetBadTransformReports();
                // Three marks leave room for bones that go back at once. The one-bone case goes
                // back one level from the start, and twoBack ends up below the matrix loaded next.
                for (int i = 0; i < 3; ++i) GrTransPush(GrTransWorld);
                LoadTranslation(1, 2, 3);
                // All five slots are filled, even for shorter runs, so the comparison also shows a
                // run that writes past its last bone.
                for (uint32_t i = 0; i < 5; ++i) std::memset(&m->matrices[i], 0x77, sizeof m->matrices[i]);
                LogLines log(2);
                if (together) {
                    std::vector<uint8_t> levels;
                    for (const Bone& b : k.bones) levels.push_back(b.levels);
                    // The first bone's rows and the stride describe the whole run, which fills
                    // consecutive slots from 0.
                    GrModelStoreBoneSteps(m, 0, uint32_t(k.bones.size()), levels.data(), k.bones[0].rows, sizeof(Bone));
                } else {
                    for (uint32_t i = 0; i < k.bones.size(); ++i)
                        GrModelStoreBoneStep(m, i, k.bones[i].levels, k.bones[i].rows);
                }
                return Outcome{GrTransStackState(GrTransWorld), {&m->matrices[0], &m->matrices[0] + 5}, log.Take()};
            };
            const Outcome apart = run(false), together = run(true);
            EXPECT_EQ(std::memcmp(&together.stack, &apart.stack, sizeof apart.stack), 0);
            EXPECT_EQ(std::memcmp(together.slots.data(), apart.slots.data(), 5 * sizeof(GrMatrix)), 0);
            EXPECT_EQ(together.lines, apart.lines);
            // Only a refusal writes to the log, so any line in the other cases means a good
            // product was turned down.
            EXPECT_EQ(together.lines.empty(), !k.refused);
        }
    }
    GrModelUseWideBoneSteps(true);
}

TEST_F(GrModelTest, MatrixArraysGrowWithZeroEntries) {
    HGrModel h = Model({Triangle(1)}, materials.Make(0, 2));
    GrModel* m = GrModelFromHandle(h);
    GrTransLoadIdentity(GrTransTexture);
    // The array starts with the material's two entries. Setting index 5 grows it to six, and the
    // gap at 2 to 4 is filled with zeros, not with identities.
    GrModelSetTexTransform(h, 5);
    ASSERT_EQ(m->texTransforms.Count(), 6u);
    for (uint32_t i = 2; i < 5; ++i) {
        const GrMatrix& z = m->texTransforms[i];
        EXPECT_EQ(z.flags, 0u);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(z.m[r][c], 0);
    }
    EXPECT_EQ(m->texTransforms[5].m[0][0], 1);
    // The count of 1 shows that the bump array was still empty: this material asks for two
    // transforms, yet the array grows only as far as the index set.
    GrModelSetBumpMatrix(h, 0);
    EXPECT_EQ(m->bumpMatrices.Count(), 1u);
    // A material with more transforms grows both arrays.
    GrModelSetMaterial(h, 0, materials.Make(3, 8));
    EXPECT_EQ(m->texTransforms.Count(), 8u);
    EXPECT_EQ(m->bumpMatrices.Count(), 8u);
    // The part copies the sort order from its material, so a change of material must refresh it.
    EXPECT_EQ(m->parts[0].sortOrder, 3u);
}

TEST_F(GrModelTest, PartConstantsStaySortedByKey) {
    HGrModel h = Model({Triangle(1)}, materials.Make());
    const float a[4] = {1, 1, 1, 1}, b[4] = {2, 2, 2, 2}, c[4] = {3, 3, 3, 3}, d[4] = {4, 4, 4, 4};
    // Setting key 7 a second time replaces its value in place and adds no entry, hence two
    // constants, with 3 before 7 although 7 came first.
    GrModelSetPartConstant(h, 0, 7, a);
    GrModelSetPartConstant(h, 0, 3, b);
    GrModelSetPartConstant(h, 0, 7, c);
    // Refers to the array itself, so it stays valid when the later inserts make the array grow; a
    // reference to one of its elements might not.
    const TArray<GrModelConstant>& k = GrModelFromHandle(h)->parts[0].constants;
    ASSERT_EQ(k.Count(), 2u);
    EXPECT_EQ(k[0].key, 3u);
    EXPECT_EQ(k[1].key, 7u);
    EXPECT_EQ(k[1].value[0], 3);
    // Key 5 goes between the two existing keys and 9 goes to the end, which leaves 3, 5, 7, 9.
    GrModelSetPartConstant(h, 0, 5, d);
    GrModelSetPartConstant(h, 0, 9, d);
    EXPECT_EQ(k[1].key, 5u);
    EXPECT_EQ(k[3].key, 9u);
}

// A clone copies each of its source's parts, one or several, into parts of its own
// and outlives its source.
TEST_F(GrModelTest, ClonesShareViewAndGeometryButNotIdentity) {
    Device();
    for (uint32_t parts : {1u, 3u}) {
        SCOPED_TRACE(parts);
        std::vector<HGrGeoset> geometry;
        for (uint32_t k = 0; k < parts; ++k) geometry.push_back(Triangle(1.0f + float(k)));
        HGrModel h = Model(geometry, materials.Make());
        LoadTranslation(0, 0, 0);
        GrModelSetTransform(h, 0);
        // Layer and debug id get values other than zero, so the zeros expected in the clone prove
        // that they are not copied.
        GrModelSetLayer(h, 4);
        GrModelSetDebugId(h, 77);
        GrModelCaptureView(h);
        for (uint32_t k = 0; k < parts; ++k) {
            // The last value differs from part to part (4, 5, 6), so a clone that copied one
            // part's constants into all of them would be caught.
            const float value[4] = {1, 2, 3, 4.0f + float(k)};
            GrModelSetPartConstant(h, k, 1, value);
        }
        HGrModel c = Keep(GrModelClone(h));
        GrModel* src = GrModelFromHandle(h);
        GrModel* copy = GrModelFromHandle(c);
        EXPECT_EQ(copy->layer, 0u);
        EXPECT_EQ(copy->debugId, 0u);
        // The captured view is shared: both models point to the same object.
        EXPECT_EQ(copy->view, src->view);
        EXPECT_NE(copy->Id(), src->Id());
        ASSERT_EQ(copy->parts.Count(), parts);
        for (uint32_t k = 0; k < parts; ++k) {
            EXPECT_NE(&copy->parts[k], &src->parts[k]);
            EXPECT_EQ(copy->parts[k].modelId, copy->Id());
            EXPECT_EQ(copy->parts[k].index, k);
            EXPECT_EQ(copy->parts[k].geosetId, src->parts[k].geosetId);
            EXPECT_EQ(copy->parts[k].constants[0].value[3], 4.0f + float(k));
        }
        // The source goes first; the clone keeps the geometry alive and still picks.
        kept.Close(h);
        const Vec3 origin{0, 0, 0}, dir{0, 0, 1};
        float d = kInf;
        EXPECT_TRUE(GrModelIntersectRay(c, &origin, &dir, 0, &d, 0));
        // The nearest part lies at depth 1, whatever the number of parts.
        EXPECT_FLOAT_EQ(d, 1);
    }
}

TEST_F(GrModelTest, NewGeometryKeepsTheSlotsThatSurvive) {
    HGrMaterial mat = materials.Make();
    HGrModel h = Model({TestSkinned(3, {1, 1, 1}, {0, 1, 2}, 1)}, mat);
    // The slots get x translations of 1, 2 and 3, so each matrix can be recognised after the
    // geometry changes.
    for (uint32_t s = 0; s < 3; ++s) {
        LoadTranslation(float(s + 1), 0, 0);
        GrModelSetTransform(h, s);
    }
    // Uses bones 1 and 0, in that order. Slot 2 is no longer needed and goes, while slots 0 and 1
    // keep their matrices by slot number, not by the order in which the new groups name them.
    HGrGeoset two = TestSkinned(2, {1, 1}, {1, 0}, 1);
    GrModelSetGeoset(h, 0, two);
    HandleClose(two);
    GrModel* m = GrModelFromHandle(h);
    EXPECT_EQ(m->slotMap.Count(), 2u);
    EXPECT_EQ(GrModelGetSlotMatrix(m, 0)->m[0][3], 1);
    EXPECT_EQ(GrModelGetSlotMatrix(m, 1)->m[0][3], 2);
    uint32_t count;
    // Part matrices come in the order of the part's groups, so they read 2, 1 where the slots read
    // 1, 2.
    const GrMatrix* parts = GrModelGetPartMatrices(m, 0, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(parts[0].m[0][3], 2);  // group 0 uses slot 1
    EXPECT_EQ(parts[1].m[0][3], 1);
}

TEST_F(GrModelTest, RayDirectionMustBeAUnitVector) {
    HGrModel h = Model({Triangle(3)}, materials.Make());
    LoadTranslation(0, 0, 0);
    GrModelSetTransform(h, 0);
    const Vec3 origin{0, 0, 0};
    // The two lengths sit on either side of the tolerance: 1.009 still counts as a unit vector,
    // 1.011 does not.
    const Vec3 ok{0, 0, 1.009f}, bad{0, 0, 1.011f};
    float d = kInf;
    EXPECT_TRUE(GrModelIntersectRay(h, &origin, &ok, 0, &d, 0));
    LogLines log(2);
    d = kInf;
    EXPECT_FATAL(GrModelIntersectRay(h, &origin, &bad, 0, &d, 0), "Invalid unit vector");
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("(0, 0, 1.011) magnitude 1.011", 0), 0u) << lines[0];
}

TEST_F(GrModelTest, PickingSkipsDisabledAndExcludedParts) {
    HGrMaterial plain = materials.Make(), excluded = materials.Make(0, 0, 0x4000000);
    HGrModel h = Model({Triangle(2), Triangle(5)}, plain);
    // Model() gives one material to all parts, so the nearer part gets its own afterwards.
    GrModelSetMaterial(h, 0, excluded);
    LoadTranslation(0, 0, 0);
    GrModelSetTransform(h, 0);
    const Vec3 origin{0, 0, 0}, dir{0, 0, 1};
    struct Case {
        uint32_t flags, enabled0;
        // With no flag and both parts enabled the nearer triangle at 2 wins. Flag 1 passes over
        // the part with the excluded material, and disabling that part has the same effect, so the
        // ray goes on to 5.
        float want;
    } cases[] = {{0, 1, 2}, {1, 1, 5}, {0, 0, 5}};
    for (const Case& c : cases) {
        GrModelSetPartEnabled(h, 0, c.enabled0);
        float d = kInf;
        EXPECT_TRUE(GrModelIntersectRay(h, &origin, &dir, 0, &d, c.flags));
        EXPECT_FLOAT_EQ(d, c.want);
    }
    // Moved away by its slot, the model is missed.
    LoadTranslation(10, 0, 0);
    // The triangles now span x from 9 to 11, out of reach of a ray along the z axis.
    GrModelSetTransform(h, 0);
    float d = kInf;
    EXPECT_FALSE(GrModelIntersectRay(h, &origin, &dir, 0, &d, 0));
}

TEST_F(GrModelTest, CylinderExtentCoversPartBounds) {
    HGrModel a = Model({Triangle(1)}, materials.Make());
    HGrModel b = Model({Triangle(4)}, materials.Make());
    LoadTranslation(3, 0, 0);
    // Only b is moved; a stays at the origin, which its creation gave it.
    GrModelSetTransform(b, 0);
    const HGrModel both[2] = {a, b};
    const float centre[2] = {0, 0};
    float radius, z[2];
    GrModelsCylinderExtent(2, both, centre, &radius, z);
    // Each triangle is bounded by a sphere of radius sqrt(2), about 1.414. Model b stands 3 away
    // from the axis, so the radius is about 4.414; z runs from 1 - 1.414 = -0.414 to 4 + 1.414 =
    // 5.414.
    EXPECT_NEAR(radius, 3 + std::sqrt(2.0f), 0.05f);
    EXPECT_NEAR(z[0], 1 - std::sqrt(2.0f), 0.05f);
    EXPECT_NEAR(z[1], 4 + std::sqrt(2.0f), 0.05f);
    // Without models the radius is 0 and the lower z is plus infinity, so callers must expect an
    // empty range and not a finite one.
    GrModelsCylinderExtent(0, both, centre, &radius, z);
    EXPECT_EQ(radius, 0);
    EXPECT_TRUE(std::isinf(z[0]) && z[0] > 0);
}

TEST_F(GrModelTest, ClosingChecksNameTheModel) {
    HGrModel h = Model({Triangle(1)}, materials.Make());
    GrModel* m = GrModelFromHandle(h);
    GrModelSetDebugId(h, 0x2A);
    LogLines log(2);
    GrModelQueue(0, m, 0, 0, nullptr);  // outside the layer mask: queued, nothing drawn
    EXPECT_FATAL(GrModelCheckClose(m), "Model closed while in render queue");
    // The queue has to let go first, or the next check would stop at the queued message again and
    // never reach the cached one.
    GrModelUnqueueAll(0);
    m->cacheCount = 1;
    EXPECT_FATAL(GrModelCheckClose(m), "Model closed while cached");
    // Put back by hand because TearDown closes the model for real and would fail on a count that
    // is still set.
    m->cacheCount = 0;
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Model 0x2a closed while queued for render.\n");
    EXPECT_EQ(lines[1], "Model 0x2a closed while cached.\n");
}

// Each device's queue holds its own count on the model: the model stays queued until
// every device that took it has emptied its queue, whichever empties first.
TEST_F(GrModelTest, TwoDevicesQueueingOneModelBothHoldIt) {
    HGrModel h = Model({Triangle(1)}, materials.Make());
    GrModel* m = GrModelFromHandle(h);
    for (const uint32_t first : {0u, 1u}) {
        SCOPED_TRACE(first);
        GrModelQueue(0, m, 0, 0, nullptr);  // outside the layer mask: queued, nothing drawn
        GrModelQueue(1, m, 0, 0, nullptr);
        GrModelQueue(1, m, 0, 0, nullptr);  // twice in one scene: both count
        // One from device 0 and two from device 1. Emptying a queue gives back all that this
        // device took, so 2 remain if device 0 goes first and 1 if device 1 does.
        EXPECT_EQ(m->queuedCount, 3u);
        GrModelUnqueueAll(first);
        EXPECT_TRUE(GrModelIsQueued(m));
        EXPECT_FATAL(GrModelCheckClose(m), "Model closed while in render queue");
        GrModelUnqueueAll(1 - first);
        EXPECT_FALSE(GrModelIsQueued(m));
        GrModelUnqueueAll(first);  // an empty queue takes nothing back
        // The count is unsigned, so taking back once too often would wrap to a huge number and the
        // model would look queued for good.
        EXPECT_EQ(m->queuedCount, 0u);
    }
}

TEST_F(GrModelTest, CachedModelsCountPins) {
    HGrModel h = Model({Triangle(1)}, materials.Make());
    GrModelCacheAcquire(1, &h);
    EXPECT_EQ(GrModelFromHandle(h)->cacheCount, 1u);
    GrModelCacheRelease(1, &h);
    // The single pin is already gone, so a release without a matching acquire is fatal.
    EXPECT_FATAL(GrModelCacheRelease(1, &h), nullptr);
}

// Here the real close triggers the check that ClosingChecksNameTheModel calls directly.
// EXPECT_DEATH runs the block in a child process, so everything is created inside it and nothing
// is left for this process to close.
TEST(GrModelDeathTest, ClosingWhileQueuedEndsTheProcess) {
    EXPECT_DEATH(
        {
            FakeMaterials materials;
            HGrMaterial mat = materials.Make();
            HGrGeoset g = Triangle(1);
            HGrModel h = GrModelCreate(1, &g, &mat, nullptr, nullptr);
            GrModelSetDebugId(h, 0x2A);
            GrModelQueue(0, GrModelFromHandle(h), 0, 0, nullptr);  // outside the mask: queued only
            HandleClose(h);
        },
        "Model closed while in render queue");
}

// The same path with a cache pin in place of the queue: the pin does not keep the model alive past
// its handle, it makes the close fatal.
TEST(GrModelDeathTest, ClosingWhileCachedEndsTheProcess) {
    EXPECT_DEATH(
        {
            FakeMaterials materials;
            HGrMaterial mat = materials.Make();
            HGrGeoset g = Triangle(1);
            HGrModel h = GrModelCreate(1, &g, &mat, nullptr, nullptr);
            GrModelCacheAcquire(1, &h);
            HandleClose(h);
        },
        "Model closed while cached");
}

}  // namespace

namespace {

TEST_F(GrModelTest, MergedModelsBakeTransformsAndTextureSets) {
    HGrGeoset parts[2] = {Triangle(1), Triangle(2)};
    // The three arrays hold one row each of every input's transform: input 0 moves by 10 in x,
    // input 1 by 20 in x and 5 in y.
    const float row0[2][4] = {{1, 0, 0, 10}, {1, 0, 0, 20}};
    const float row1[2][4] = {{0, 1, 0, 0}, {0, 1, 0, 5}};
    const float row2[2][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    const Vec3 texU[2] = {{1, 0, 0}, {1, 0, 0}}, texV[2] = {{0, 1, 0}, {0, 1, 0}};
    // Set 0 takes each input's world x and y; set 1 is cleared.
    HGrModel h = Keep(GrModelCreateMerged(2, parts, materials.Make(), row0, row1, row2, texU, texV, 0x21));
    for (HGrGeoset g : parts) HandleClose(g);
    const GrModel* m = GrModelFromHandle(h);
    // The two inputs share one material and become one part of 3 + 3 vertices, with their
    // transforms already applied to the positions.
    ASSERT_EQ(m->parts.Count(), 1u);
    const GrGeoset* g = m->parts[0].geoset;
    EXPECT_EQ(GrGeosetFormat(g), 0x305u);
    EXPECT_EQ(GrGeosetVertexCount(g), 6u);
    uint32_t count, format;
    const uint8_t* bytes;
    GrGeosetDdiGetVertices(GrGeosetGetVerticesId(g), &count, &bytes, &format);
    struct V {
        Vec3 p, n;
        float uv[2][2];
    };
    // The vertex bytes are read through this struct, so it must match the stride of the format
    // checked above: 12 bytes of position, 12 of normal and two sets of 8.
    static_assert(sizeof(V) == 40);
    const V* v = reinterpret_cast<const V*>(bytes);
    EXPECT_EQ(v[0].p.x, 9);  // -1 + 10
    EXPECT_EQ(v[4].p.y, 6);  // 1 + 5
    EXPECT_EQ(v[4].p.z, 2);
    EXPECT_EQ(v[1].uv[0][0], 10);
    EXPECT_EQ(v[5].uv[0][1], 5);
    EXPECT_EQ(v[5].uv[1][0], 0);
    uint32_t indexCount, used, geosetId, verticesId;
    const uint16_t* idx;
    GrGeosetGetIds(g, &geosetId, &verticesId);
    GrGeosetDdiGetIndices(geosetId, &indexCount, &idx, &used);
    // The second input's indices 0, 1, 2 are shifted by the three vertices before it and become 3,
    // 4, 5.
    EXPECT_EQ(std::vector<uint16_t>(idx, idx + indexCount), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
}

// Merged indices are 16-bit: 65536 vertices merge, more give no model and a log line.
TEST_F(GrModelTest, MergedModelsStopAtWhatSixteenBitIndicesReach) {
    // Two copies give 65536 vertices, whose last index, 65535, still fits in 16 bits; a third copy
    // makes 98304. One geoset may be named several times among the inputs.
    std::vector<Vec3> v(32768, Vec3{0, 0, 1});
    uint16_t idx[3] = {0, 1, 2};
    HGrGeoset half = GrGeosetCreate(32768, 0x1, v.data(), 3, idx, 0);
    const HGrGeoset parts[3] = {half, half, half};
    const float row0[3][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    const float row1[3][4] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    const float row2[3][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    const Vec3 tex[3] = {};
    const struct {
        uint32_t count;
        bool made;
    } cases[] = {{2, true}, {3, false}};
    for (const auto& c : cases) {
        LogLines log(2);
        // Not passed to Keep, because the call may return null; a model that was made is closed
        // inside the loop.
        HGrModel h = GrModelCreateMerged(c.count, parts, materials.Make(), row0, row1, row2, tex, tex, 0);
        EXPECT_EQ(h != nullptr, c.made) << c.count;
        if (h) {
            EXPECT_EQ(GrGeosetVertexCount(GrModelFromHandle(h)->parts[0].geoset), 65536u);
            HandleClose(h);
        }
        const std::vector<std::string> lines = log.Take();
        // Too many vertices is an ordinary failure, not a fatal one: the caller gets null and a
        // single line that names the function.
        EXPECT_EQ(lines.size(), c.made ? 0u : 1u) << c.count;
        if (!c.made && !lines.empty()) {
            EXPECT_NE(lines[0].find("GrModelCreateMerged"), std::string::npos);
        }
    }
    HandleClose(half);
}

TEST_F(GrModelTest, LightZonesAndViewsAreHeldAndLockedWhileQueued) {
    Device();
    HGrLightZone zone = GrLightZoneCreate(0);
    HGrModel h = Model({Triangle(1)}, materials.Make());
    GrModelSetLightZone(1, &h, zone);
    GrLightZone* z = GrLightZoneFromHandle(zone);
    // One reference belongs to the handle and one to the model; the clone adds a third.
    EXPECT_EQ(z->RefCount(), 2);
    HGrModel c = Keep(GrModelClone(h));
    EXPECT_EQ(z->RefCount(), 3);
    GrModelCaptureViewMany(1, &c);
    GrModel* m = GrModelFromHandle(c);
    GrModelQueue(0, m, 0, 0, nullptr);
    // While the model is queued its zone, view and geometry may not change, and each attempt is
    // fatal.
    EXPECT_FATAL(GrModelSetLightZone(1, &c, nullptr), nullptr);
    EXPECT_FATAL(GrModelCaptureView(c), nullptr);
    EXPECT_FATAL(GrModelSetGeoset(c, 0, nullptr), nullptr);
    GrModelUnqueueAll(0);
    HandleClose(zone);
    GrModelSetCurrentLightZone(1, &h);  // no current zone: the model drops its own
    EXPECT_EQ(GrModelFromHandle(h)->lightZone, nullptr);
    // The handle is closed and h has dropped its hold, so the clone has the last reference. That
    // one also keeps the raw pointer z valid for this check.
    EXPECT_EQ(z->RefCount(), 1);
}

TEST_F(GrModelTest, HitTestsSurviveMutatedGeometry) {
    // Seeded mutations of positions and indices as model files may carry them: the
    // tests never end the process and report only finite, non-negative depths.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        return seed >> 8;
    };
    const float specials[] = {0.0f, -0.0f, 1e30f, -1e30f, std::nanf(""), kInf, 1e-30f};
    HGrMaterial mat = materials.Make();
    LogLines quiet(2);
    for (int round = 0; round < 200; ++round) {
        const uint32_t n = 3 + next() % 12;
        std::vector<Vec3> v(n);
        for (Vec3& p : v) {
            float* c = &p.x;
            // About one coordinate in nine is a special value; the others lie between -10 and
            // 9.99.
            for (int k = 0; k < 3; ++k)
                c[k] = next() % 9 == 0 ? specials[next() % 7] : (float(next() % 2000) / 100.0f - 10.0f);
        }
        // From 0 to 19 indices, so the list may be empty or end in the middle of a triangle.
        std::vector<uint16_t> idx(next() % 20);
        // With n vertices the values reach n + 2, so some indices point past the last vertex.
        for (uint16_t& i : idx) i = static_cast<uint16_t>(next() % (n + 3));
        HGrGeoset g = GrGeosetCreate(n, 0x1, v.data(), static_cast<uint32_t>(idx.size()), idx.data(), 0);
        // Starts at z = -20, in front of all ordinary vertices, with x from -2 to 2.
        const Vec3 origin{float(next() % 5) - 2.0f, 0, -20}, dir{0, 0, 1};
        // Size 0 is included as the limit where the cone and the cylinder shrink to a plain ray.
        for (float size : {0.0f, 0.5f, 3.0f}) {
            float d = kInf;
            if (GrGeosetHitTestCone(g, &origin, &dir, size, &d)) {
                EXPECT_TRUE(d >= 0 && d < kInf) << round << " cone " << size << " " << d;
            }
            d = kInf;
            if (GrGeosetHitTestCylinder(g, &origin, &dir, size, &d)) {
                EXPECT_TRUE(d >= 0 && d < kInf) << round << " cylinder " << size << " " << d;
            }
        }
        TArray<Vec3> hits;
        GrGeosetCollectHits(g, &origin, &dir, 1.0f, &hits);
        // Hits are collected as whole triangles, three points each.
        EXPECT_EQ(hits.Count() % 3, 0u);
        // A model over it builds its bounds without ending the process, and picks.
        HGrModel model = GrModelCreate(1, &g, &mat, nullptr, nullptr);
        GrTransLoadIdentity(GrTransWorld);
        GrModelSetTransform(model, 0);
        float d = kInf;
        GrModelIntersectRay(model, &origin, &dir, 0, &d, 0);
        // A miss is allowed and leaves the depth at infinity, so only a negative result counts as
        // wrong.
        EXPECT_FALSE(d < 0);
        HandleClose(model);
        HandleClose(g);
    }
}

}  // namespace
