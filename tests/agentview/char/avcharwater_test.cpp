// A character in water: the in-water and below-the-line bits follow its feet against
// the map's water level; the focus character entering splashes and gets its ripple,
// the water ghost that follows it, plays the moving or standing ripple and ends when
// the character leaves the water or dies. The map is a double of the views' map table.
#include <gtest/gtest.h>

#include <set>

#include "agentview/char/avchardeath.h"
#include "agentview/char/avcharfeedback.h"
#include "agentview/char/avchartest.h"
#include "agentview/char/avcharwater.h"
#include "base/file/fileid.h"
#include "client/download/dnapi.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"

namespace {

using namespace avtest;

// The double's water: a level (z grows downward) and a kind.
float g_cwtLevel = 100.0f;
uint32_t g_cwtKind = 0;
std::set<std::u16string> g_cwtPreloaded;
std::vector<CharPendingResult> g_cwtRealised;

class CharWaterTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        DnEnable(false);  // no file server here: every file counts as held
        g_cwtLevel = 100.0f;  // the flat ground (the feet at -1) stays dry
        g_cwtKind = 0;
        g_cwtPreloaded.clear();
        g_cwtRealised.clear();
        static AvMapOps ops{};
        ops.waterLevel = [] { return g_cwtLevel; };
        ops.waterKind = [] { return g_cwtKind; };
        AvSetMapOps(&ops);
        AvSetPreloadCheck([](const char16_t* file) { return g_cwtPreloaded.count(file) != 0; });
        CharPendingSetObserver([](const CharPendingResult& r) { g_cwtRealised.push_back(r); });
        // Every splash and ripple of the water kinds, the ripple with both its sequences.
        for (uint32_t kind = 1; kind < 4; ++kind)
            for (uint32_t file : {CharWaterSplashModel(kind), CharWaterRippleModel(kind)})
                if (file) {
                    mdltest::WriteStream(file, MDL_STREAM_BLOATED_MODEL,
                                         MdlWriteModel(ModelDesc(5, 2, {{CharWaterMoving, 1.0f}, {CharWaterStanding, 1.0f}})));
                    Preload(file);
                }
    }
    void TearDown() override {
        CharPendingDropAll();
        CharPendingSetObserver(nullptr);
        AvSetPreloadCheck(nullptr);
        AvSetMapOps(nullptr);
        CharTest::TearDown();
        DnEnable(true);
    }
    static void Preload(uint32_t file) { g_cwtPreloaded.insert(FileIdName(file)); }
    static CharView* Character(AgentId id, bool focus) {
        CharView* v = MakeCharacter(id, 1, 0, {{AvSeqDerivedId(0x33E46F23, 'u'), 2.0f}});
        if (v && focus) AvSetFocusAgent(id);
        return v;
    }
    // A character that has just stepped into water of the kind (the surface above its feet).
    static CharView* IntoWater(AgentId id, uint32_t kind, bool focus) {
        g_cwtKind = kind;
        CharView* v = Character(id, focus);
        if (!v) return nullptr;
        g_cwtLevel = -10.0f;
        Frame(0.02f);
        return v;
    }
    static std::vector<uint32_t> RealisedFiles() {
        std::vector<uint32_t> files;
        for (const CharPendingResult& r : g_cwtRealised) files.push_back(r.fileId);
        return files;
    }
    // The index of the sequence the ghost's model plays: 0 moving, 1 standing.
    static uint32_t Playing(const AvGhost* ghost) { return ModelFromHandle(ghost->model)->current.index; }
};

TEST_F(CharWaterTest, EachWaterKindHasItsSplashAndRipple) {
    struct Case {
        uint32_t kind, splash, ripple;
    };
    const Case cases[] = {{0, 0, 0}, {1, 43043, 42631}, {2, 74047, 74046}, {3, 0, 143790}, {4, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CharWaterSplashModel(c.kind), c.splash) << c.kind;
        EXPECT_EQ(CharWaterRippleModel(c.kind), c.ripple) << c.kind;
    }
}

TEST_F(CharWaterTest, TheFocusCharacterSplashesInAndItsRippleFollowsUntilItLeaves) {
    struct Case {
        uint32_t kind;
        std::vector<uint32_t> files;
    };
    const Case cases[] = {{1, {43043, 42631}}, {2, {74047, 74046}}, {3, {143790}}, {0, {}}};
    AgentId id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_cwtKind = c.kind;
        g_cwtLevel = 100.0f;
        g_cwtRealised.clear();
        CharView* v = Character(++id, true);
        ASSERT_TRUE(v);
        Frame(0.02f);
        EXPECT_FALSE(v->stateFlags & (CharViewInWater | CharViewUnderWater));
        EXPECT_TRUE(g_cwtRealised.empty());
        // The surface rises above the feet (at -1), not yet 24 units above them.
        g_cwtLevel = -10.0f;
        Frame(0.02f);
        EXPECT_TRUE(v->stateFlags & CharViewInWater);
        EXPECT_FALSE(v->stateFlags & CharViewUnderWater);
        EXPECT_EQ(RealisedFiles(), c.files);
        AvGhost* ripple = AvGhostFind(id);
        EXPECT_EQ(ripple != nullptr, c.kind != 0);
        if (ripple) {
            EXPECT_EQ(Playing(ripple), 1u) << "standing";
            EXPECT_EQ(ripple->agent, id);
            // Riding the surface, not the feet.
            Frame(0.02f);
            EXPECT_FLOAT_EQ(ripple->position.z, g_cwtLevel - 0.5f);
            CharViewWaterMotion(v, true);
            EXPECT_EQ(Playing(ripple), 0u) << "moving";
            CharViewWaterMotion(v, false);
            EXPECT_EQ(Playing(ripple), 1u) << "standing again";
        }
        // Staying in the water splashes no more.
        g_cwtLevel = -30.0f;
        Frame(0.02f);
        EXPECT_TRUE(v->stateFlags & CharViewUnderWater);
        EXPECT_EQ(g_cwtRealised.size(), c.files.size());
        // Out of the water the ripple ends.
        g_cwtLevel = 100.0f;
        Frame(0.02f);
        EXPECT_FALSE(v->stateFlags & (CharViewInWater | CharViewUnderWater));
        EXPECT_EQ(AvGhostFind(id), nullptr);
        AvManagerRemoveView(v);
    }
}

TEST_F(CharWaterTest, OnlyTheFocusCharacterSplashes) {
    CharView* v = IntoWater(20, 1, false);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->stateFlags & CharViewInWater);
    EXPECT_TRUE(g_cwtRealised.empty());
    EXPECT_EQ(CharPendingCount(), 0u);
    EXPECT_EQ(AvGhostFind(20), nullptr);
}

// A view takes its height from the ground once it has found it; before that its
// placeholder height must not count as under the surface.
TEST_F(CharWaterTest, AViewThatHasNotFoundItsGroundIsNotInWater) {
    static AvMapOps groundless{};
    groundless.waterLevel = [] { return g_cwtLevel; };
    groundless.waterKind = [] { return g_cwtKind; };
    groundless.altitude = [](const PathPosition&, float, float*, Vec3*) { return false; };
    AvSetMapOps(&groundless);
    g_cwtKind = 1;
    g_cwtLevel = -10.0f;
    CharView* v = Character(22, true);
    ASSERT_TRUE(v);
    Frame(0.02f);
    EXPECT_FALSE(v->stateFlags & CharViewInWater);
    EXPECT_TRUE(g_cwtRealised.empty());
    EXPECT_EQ(CharPendingCount(), 0u);
    EXPECT_EQ(AvGhostFind(22), nullptr);
}

TEST_F(CharWaterTest, DyingInWaterEndsTheRipple) {
    CharView* v = IntoWater(21, 2, true);
    ASSERT_TRUE(v);
    ASSERT_NE(AvGhostFind(21), nullptr);
    CharViewOnDeath(v);
    EXPECT_EQ(AvGhostFind(21), nullptr);
}

// A ripple still waiting for its file when the character leaves the water never shows.
TEST_F(CharWaterTest, ARippleStillWaitingForItsFileIsDroppedOnLeaving) {
    g_cwtPreloaded.clear();
    ASSERT_TRUE(IntoWater(22, 3, true));
    EXPECT_EQ(CharPendingCount(), 1u);
    g_cwtLevel = 100.0f;
    Frame(0.02f);
    EXPECT_EQ(CharPendingCount(), 0u);
    Preload(143790);
    Frame(0.02f);
    EXPECT_TRUE(g_cwtRealised.empty());
    EXPECT_EQ(AvGhostFind(22), nullptr);
}

}  // namespace
