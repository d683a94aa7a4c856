// Combat feedback: who sees a damage number and in which colour, impact placement,
// hit-result texts, bar-change models, the effect table's territory model, and
// pending ghosts that appear once their file is preloaded, where they were asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "agentview/avtest.h"
#include "agentview/char/avcharfeedback.h"
#include "agentview/ghost/avghost.h"
#include "base/file/fileid.h"
#include "client/download/dnapi.h"
#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"
#include "model/preload/mdlpreload.h"
#include "support/loglines.h"
#include "text/effect/consteffect.h"

namespace {

using namespace avtest;

// Tests combat feedback in two ways. The decisions about numbers, colours, texts and models are
// plain functions, compared with tables and with the effect table's own rows. Pending ghosts run
// in a fixture that installs two hooks: the preload check answers from g_charPreloaded, and the
// observer appends each result to g_charRealised. A test submits a ghost, enters the file's name
// in the set so that it counts as loaded, polls, and then compares the number still waiting with
// the results recorded.
struct CharDamageCase {
    const char* what;
    CharDamageInput in;
    bool display;
    int32_t number;
    uint32_t colour;
    bool loss, post, hidden;
};

// Builds the input from the few values the cases vary, in the order local view, focus view,
// instance flag, local attacker, allegiance, heal, fraction. The view is visible unless the last
// argument says otherwise.
CharDamageInput CharHit(bool local, bool focus, bool flag, bool attackerLocal, uint8_t allegiance, bool heal,
                        float f, bool visible = true) {
    CharDamageInput in;
    in.viewLocal = local;
    in.viewFocus = focus;
    in.instanceFlag = flag;
    in.attackerLocal = attackerLocal;
    in.allegiance = allegiance;
    in.heal = heal;
    // With 480 units the fractions become the table's numbers: -0.1 gives -48, -0.25 gives -120
    // and -0.5 gives -240.
    in.maxUnits = 480;
    in.fraction = f;
    in.visible = visible;
    return in;
}

TEST(CharDamageTest, WhoSeesTheNumberAndItsColour) {
    // A number shows for the local character, for the focus view when the instance flag is set,
    // and for a target the local player hits. With none of these it is not displayed, whatever the
    // fraction.
    const CharDamageCase cases[] = {
        {"own character hurt", CharHit(true, false, false, false, 1, false, -0.1f), true, -48, 0xFFFF8080, true, true,
         false},
        {"own character healed", CharHit(true, false, false, false, 1, true, 0.1f), true, 48, 0xFF00FFFF, false, true,
         false},
        {"enemy hit by the local player", CharHit(false, false, false, true, 3, false, -0.25f), true, -120, 0xFFFFFF00,
         false, true, false},
        {"ally hit by the local player", CharHit(false, false, false, true, 1, false, -0.25f), true, -120, 0xFFFF8080,
         true, true, false},
        {"focus view with the instance flag", CharHit(false, true, true, false, 3, false, -0.5f), true, -240,
         0xFFFF8080, true, true, false},
        {"focus view without the flag", CharHit(false, true, false, false, 3, false, -0.5f), false, 0, 0, false, false,
         false},
        {"someone else's fight", CharHit(false, false, false, false, 1, false, -0.5f), false, 0, 0, false, false,
         false},
        {"own character, invisible", CharHit(true, false, false, false, 1, false, -0.1f, false), true, -48, 0xFFFF8080,
         true, false, true},
        {"focus case, invisible", CharHit(false, true, true, false, 1, false, -0.1f, false), true, -48, 0xFFFF8080,
         true, false, false},
        {"enemy, invisible", CharHit(false, false, false, true, 3, false, -0.1f, false), true, -48, 0xFFFFFF00, false,
         false, false},
        {"rounding", CharHit(true, false, false, false, 1, false, -0.001f), true, 0, 0xFFFF8080, true, true, false},
        {"a rise that is no heal", CharHit(true, false, false, false, 1, false, 0.3f), true, 0, 0xFFFF8080, true, true,
         false},
        {"negative heal", CharHit(true, false, false, false, 1, true, -0.1f), true, -48, 0xFF00FFFF, false, true,
         false},
        {"healed in the focus case", CharHit(false, true, true, false, 1, true, -0.1f), true, -48, 0xFF00FFFF, true,
         true, false},
    };
    for (const CharDamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CharDamageOutput out = CharDamageDecide(c.in);
        EXPECT_EQ(out.display, c.display);
        // When nothing is displayed the other outputs carry no meaning here and are not compared.
        if (!c.display) continue;
        // The number is rounded and keeps its sign: -0.001 of 480 is -0.48 and becomes 0, and a
        // heal of -0.1 stays -48. A positive fraction not marked as a heal gives 0, so 0.3 does
        // not become 144.
        EXPECT_EQ(out.number, c.number);
        // The heal flag, not the sign, gives the colour 0xFF00FFFF. For damage, 0xFFFFFF00 appears
        // only when the local player hits a target of allegiance 3.
        EXPECT_EQ(out.colour, c.colour);
        // A heal on the local character reports no loss, but one in the focus case does. An enemy
        // hit by the local player reports none either.
        EXPECT_EQ(out.notifyLoss, c.loss);
        // Among displayed numbers, the post follows visibility: an invisible view posts nothing.
        EXPECT_EQ(out.post, c.post);
        // Only the local character's own invisible view sets this; the focus and enemy cases stay
        // silent.
        EXPECT_EQ(out.notifyHidden, c.hidden);
    }
}

TEST(CharFeedbackTest, ImpactPointHitResultTextsAndBarModels) {
    // The point moves from the target toward the other position by half of 20, so y goes from 200
    // to 210. The z value drops by 36, which is 0.45 of the 80.
    Vec3 p = CharImpactPoint({100, 200, -10}, 20, 80, {100, 300, -10});
    EXPECT_FLOAT_EQ(p.x, 100);
    EXPECT_FLOAT_EQ(p.y, 210);
    EXPECT_FLOAT_EQ(p.z, -10 - 36);
    p = CharImpactPoint({100, 200, 0}, 20, 80, {100, 200, 0});  // one spot: along x
    EXPECT_FLOAT_EQ(p.x, 110);
    EXPECT_FLOAT_EQ(p.y, 200);
    // Results 5 and 6 share text 480.
    const uint32_t texts[] = {471, 473, 475, 476, 478, 480, 480};
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(CharHitResultText(k), texts[k]) << k;
    // For bar 1 a rise gives 9185, a fall 9182 and no change gives no model. Bar 0 gives 9185 on a
    // fall, so the sign does not mean the same for both bars.
    EXPECT_EQ(CharBarChangeModel(1, 0.2f), 9185u);
    EXPECT_EQ(CharBarChangeModel(1, -0.2f), 9182u);
    EXPECT_EQ(CharBarChangeModel(1, 0.0f), 0u);
    EXPECT_EQ(CharBarChangeModel(0, -0.2f), 9185u);
}

TEST(CharFeedbackTest, TerritoriesFiveAndSixTakeTheAlternateModel) {
    // ConstEffectCount is one past the last effect and stands for not found.
    uint32_t withAlt = ConstEffectCount, without = ConstEffectCount;
    for (uint32_t e = 0; e < ConstEffectCount && (withAlt == ConstEffectCount || without == ConstEffectCount); ++e) {
        const EffectRow* row = ConstGetEffect(e);
        // The alternate must differ from the model, otherwise both territories would give the same
        // number and the test could not tell them apart.
        if (row->value != 0 && row->value != row->model && withAlt == ConstEffectCount) withAlt = e;
        if (row->value == 0 && without == ConstEffectCount) without = e;
    }
    ASSERT_LT(withAlt, ConstEffectCount);
    const EffectRow* alt = ConstGetEffect(withAlt);
    for (int32_t t : {0, 1, 4, 7}) EXPECT_EQ(CharEffectModelFor(withAlt, t), alt->model) << t;
    EXPECT_EQ(CharEffectModelFor(withAlt, 5), alt->value);
    EXPECT_EQ(CharEffectModelFor(withAlt, 6), alt->value);
    // An effect without an alternate is optional in the table. Where one exists, territory 5 falls
    // back to its normal model instead of taking the value 0.
    if (without < ConstEffectCount) {
        EXPECT_EQ(CharEffectModelFor(without, 5), ConstGetEffect(without)->model);
    }
}

// Names of the files a test declares loaded. It is a global because the preload check is a plain
// function pointer and can carry no state of its own.
std::set<std::u16string> g_charPreloaded;
bool CharTestPreloaded(const char16_t* file) { return g_charPreloaded.count(file) != 0; }
// Results in the order the ghosts were realised, including whether a ghost was made and where.
std::vector<CharPendingResult> g_charRealised;
void CharTestObserve(const CharPendingResult& r) { g_charRealised.push_back(r); }

class CharPendingTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        DnEnable(false);  // no file server here: every file counts as held
        // Both globals outlive a test, so they are emptied before the hooks that use them are
        // installed.
        g_charPreloaded.clear();
        g_charRealised.clear();
        AvSetPreloadCheck(&CharTestPreloaded);
        CharPendingSetObserver(&CharTestObserve);
    }
    void TearDown() override {
        // Ghosts still waiting are dropped first, so none is left to be realised in a later test.
        // The hooks go before the base class tears down.
        CharPendingDropAll();
        CharPendingSetObserver(nullptr);
        AvSetPreloadCheck(nullptr);
        AvTest::TearDown();
        DnEnable(true);
    }
    // A ghost of the file at a fixed place.
    static CharPendingGhost FixedGhost(uint32_t file) {
        CharPendingGhost g;
        g.fileId = file;
        g.placement = CharPlaceFixed;
        g.position = {1, 2, 3};
        return g;
    }
    // Returns the id for the ghost and hands back the name, because the preload check is asked by
    // name.
    static uint32_t EffectFile(std::u16string* name) {
        *name = WriteModel(ModelDesc(5, 10, {{0x58EF8DB8, 1.0f}}));
        return FileNameToId(name->c_str());
    }
};

TEST_F(CharPendingTest, AGhostWaitsForItsFileAndAppearsWhereItWasAsked) {
    std::u16string name;
    const uint32_t file = EffectFile(&name);
    ASSERT_NE(file, 0u);
    CharPendingGhost g;
    g.owner = 0;
    g.fileId = file;
    g.time = 2.0f;
    g.placement = CharPlaceFixed;
    g.position = {120, -40, -5};
    // Ghosts are counted relative to this, so others already active do not matter.
    const uint32_t before = AvGhostActiveCount();
    CharPendingSubmit(g);
    EXPECT_EQ(CharPendingCount(), 1u);
    // Polling while the file is missing from the set must neither drop the ghost nor report a
    // result.
    AvCharPollPendingGhosts();
    EXPECT_EQ(CharPendingCount(), 1u);
    EXPECT_TRUE(g_charRealised.empty());
    g_charPreloaded.insert(name);
    AvCharPollPendingGhosts();
    EXPECT_EQ(CharPendingCount(), 0u);
    ASSERT_EQ(g_charRealised.size(), 1u);
    EXPECT_TRUE(g_charRealised[0].ghost);
    EXPECT_EQ(g_charRealised[0].fileId, file);
    EXPECT_FLOAT_EQ(g_charRealised[0].position.x, 120);
    EXPECT_FLOAT_EQ(g_charRealised[0].position.y, -40);
    EXPECT_FLOAT_EQ(g_charRealised[0].position.z, -5);
    EXPECT_EQ(AvGhostActiveCount(), before + 1);
}

// The models' preload table answers by default: a file whose rebuilt stream is there
// but still without its data is entered in the table and waited for.
TEST_F(CharPendingTest, WithoutACheckOfItsOwnTheModelsPreloadTableAnswers) {
    // Takes away the check the fixture installed, so that the default answers.
    AvSetPreloadCheck(nullptr);
    const uint32_t file = mdltest::FreshId();
    const std::u16string name = FileIdName(file);
    // An empty stream makes the file present but without model data, the state in which the ghost
    // has to wait.
    mdltest::WriteStream(file, MDL_STREAM_BLOATED_MODEL, {});
    const CharPendingGhost g = FixedGhost(file);
    CharPendingSubmit(g);
    EXPECT_EQ(CharPendingCount(), 1u);
    // Submitting the ghost is what entered the file in the table; the test does not do it itself.
    EXPECT_TRUE(ModelPreloadHas(name.c_str()));
    AvCharPollPendingGhosts();
    EXPECT_EQ(CharPendingCount(), 1u);
    EXPECT_TRUE(g_charRealised.empty());
    // Writes the same stream again, now with a real model. The next poll alone notices it, with no
    // new submission.
    mdltest::WriteStream(file, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(ModelDesc(5, 10, {{0x58EF8DB8, 1.0f}})));
    AvCharPollPendingGhosts();
    EXPECT_EQ(CharPendingCount(), 0u);
    ASSERT_EQ(g_charRealised.size(), 1u);
    EXPECT_TRUE(g_charRealised[0].ghost);
    // A file the table already holds is realised at once.
    CharPendingSubmit(g);
    EXPECT_EQ(CharPendingCount(), 0u);
    EXPECT_EQ(g_charRealised.size(), 2u);
    // The fixture's own TearDown does not deal with the models' table, so it is flushed here.
    ModelPreloadFlush();
}

TEST_F(CharPendingTest, APreloadedFileIsRealisedAtOnce) {
    std::u16string name;
    const uint32_t file = EffectFile(&name);
    // Entered before the submission, so the ghost never waits and no poll is needed.
    g_charPreloaded.insert(name);
    CharPendingSubmit(FixedGhost(file));
    EXPECT_EQ(CharPendingCount(), 0u);
    EXPECT_EQ(g_charRealised.size(), 1u);
}

TEST_F(CharPendingTest, WaitingGhostsGoWithTheirOwnerOrFollowedAgent) {
    std::u16string name;
    const uint32_t file = EffectFile(&name);
    CharPendingGhost g;
    g.fileId = file;
    g.owner = 5;
    CharPendingSubmit(g);
    // The same object is submitted again with changed fields. The three ghosts are owned by 5,
    // owned by 6 while following 5, and owned by 7 while following 8.
    g.owner = 6;
    g.followed = 5;
    CharPendingSubmit(g);
    g.owner = 7;
    g.followed = 8;
    CharPendingSubmit(g);
    EXPECT_EQ(CharPendingCount(), 3u);
    // Agent 5 takes the first two along, one as owner and one as followed agent; the third has
    // nothing to do with it.
    CharPendingDropAgent(5);
    EXPECT_EQ(CharPendingCount(), 1u);
    g_charPreloaded.insert(name);
    AvCharPollPendingGhosts();
    EXPECT_EQ(g_charRealised.size(), 1u);
}

// A file that could not be had shows nothing: not the models' stand-in column, which
// would stand over the character the effect is played on.
TEST_F(CharPendingTest, AnEffectWhoseFileIsMissingShowsNothing) {
    LogLines faults(2);
    char16_t name[3];
    FileIdToName(9172, name);  // held by no archive of the run
    // The file is declared loaded although it cannot be opened, so the ghost skips waiting and
    // fails at the moment it is realised.
    g_charPreloaded.insert(name);
    CharPendingGhost g;
    g.fileId = 9172;
    g.placement = CharPlaceFixed;
    const uint32_t before = AvGhostActiveCount();
    CharPendingSubmit(g);
    // The failed ghost also leaves the queue and is not tried again, and the observer is not
    // called for it.
    EXPECT_EQ(CharPendingCount(), 0u);
    EXPECT_TRUE(g_charRealised.empty());
    EXPECT_EQ(AvGhostActiveCount(), before);
    // The models say why (once per file while its record is kept); nothing else fails.
    for (const std::string& line : faults.Take()) EXPECT_NE(line.find("could not be opened"), std::string::npos) << line;
}

}  // namespace
