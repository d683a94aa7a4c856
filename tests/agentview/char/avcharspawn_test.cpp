// Spawn ghosts: made once per character of the professions that rise with one, kept
// while the character plays its named spawn state, and gone when it leaves that state
// or its view goes.
#include <gtest/gtest.h>

#include "agentview/char/avchartest.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharequip.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharspawn.h"
#include "agentview/char/avcharview.h"
#include "agentview/ghost/avghost.h"
#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"
#include "model/write/mdlwrite.h"
#include "platform/file/file.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

constexpr uint32_t kSpwIdle = 0x33E46F23;

class CharSpawnTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        // The ghost models of both professions, both sexes.
        for (const uint32_t file : {193187u, 193192u, 193193u, 193194u})
            mdltest::WriteStream(file, MDL_STREAM_BLOATED_MODEL,
                                 MdlWriteModel(ModelDesc(20, 20, {{CharSpawnGhostSequence, 1.0f}})));
    }
    // A character of the profession whose model rises in a few seconds.
    static CharView* MakeRiser(AgentId id, uint8_t profession) {
        AvCharRecordSetProfessions(id, profession, 0);
        return MakeCharacter(id, 3, 0, {{AvSeqDerivedId(kSpwIdle, 'u'), 2.0f}, {CharSpawnGhostSequence, 3.0f}});
    }
};

TEST_F(CharSpawnTest, OnlyRisingProfessionsMakeOneGhostEach) {
    struct Case {
        uint8_t profession;
        bool made;
    };
    const Case cases[] = {{7, true}, {8, true}, {9, false}, {1, false}};
    AgentId id = 70;
    uint32_t expected = 0;
    const uint32_t before = AvGhostActiveCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profession);
        CharView* v = MakeRiser(++id, c.profession);
        ASSERT_TRUE(v);
        EXPECT_EQ(CharViewSpawnGhost(v), c.made);
        EXPECT_EQ(CharViewSpawnGhost(v), c.made);  // an existing ghost answers yes again
        expected += c.made;
        EXPECT_EQ(CharSpawnGhostCount(), expected);
        EXPECT_EQ(AvGhostActiveCount(), before + expected);
        EXPECT_EQ((v->stateFlags & CharViewSpawnGhostMade) != 0, c.made);
    }
    // A view going takes its ghost with it.
    CharViewDestroyAgent(71);
    EXPECT_EQ(CharSpawnGhostCount(), expected - 1);
    EXPECT_EQ(AvGhostActiveCount(), before + expected - 1);
}

TEST_F(CharSpawnTest, TheGhostLastsWhileTheSpawnStatePlays) {
    CharView* v = MakeRiser(80, 7);
    ASSERT_TRUE(v);
    const uint32_t before = AvGhostActiveCount();
    CharViewQueueAction(v, CharActEmote, CharSpawnGhostSequence, 0x2);
    Frame(0.05f);
    EXPECT_EQ(v->animState, 12u);
    EXPECT_EQ(v->sequenceId, CharSpawnGhostSequence);
    EXPECT_EQ(CharSpawnGhostCount(), 1u);
    EXPECT_EQ(AvGhostActiveCount(), before + 1);
    for (int i = 0; i < 5; ++i) Frame(0.2f);  // a second in: still rising
    EXPECT_EQ(CharSpawnGhostCount(), 1u);
    for (int i = 0; i < 20; ++i) Frame(0.2f);  // risen
    EXPECT_NE(v->animState, 12u);
    EXPECT_EQ(CharSpawnGhostCount(), 0u);
    EXPECT_EQ(AvGhostActiveCount(), before);
    EXPECT_FALSE(v->stateFlags & CharViewSpawnGhostMade);
}

TEST_F(CharSpawnTest, AGhostWhoseFileIsMissingIsNotMade) {
    ASSERT_TRUE(FileArchiveDeleteId(mdltest::Archive(), 193193));
    CharView* v = MakeRiser(85, 8);
    ASSERT_TRUE(v);
    const uint32_t before = AvGhostActiveCount();
    LogLines lines(2);
    EXPECT_FALSE(CharViewSpawnGhost(v));
    EXPECT_EQ(lines.Count("not in the archive"), 1);
    EXPECT_EQ(AvGhostActiveCount(), before);
    EXPECT_EQ(CharSpawnGhostCount(), 0u);
    EXPECT_FALSE(v->stateFlags & CharViewSpawnGhostMade);
}

TEST_F(CharSpawnTest, AGhostLeftAtShutdownIsDroppedOnce) {
    CharView* v = MakeRiser(90, 8);
    ASSERT_TRUE(v);
    ASSERT_TRUE(CharViewSpawnGhost(v));
    // The views stop with the ghost still standing: the fixture's shutdown must not
    // touch it twice (the ghost module frees its records first).
}

}  // namespace
