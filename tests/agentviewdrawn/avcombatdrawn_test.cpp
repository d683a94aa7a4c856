// A fight as the player sees it: the loopback game role's records put a foe (an NPC of
// the box-arm model) beside the player and play its attack with the damage it deals.
// The frames are drawn on the headless GL device at a pinned 50 ms each, so the
// attack's impact falls at a known frame: the foe plays its attack state, the player's
// health and its floating number change at that frame and not when the records
// arrive, the impact sound starts there at the player, battle music follows, and the
// last frame is read back against a golden image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/api/avapi.h"
#include "agentview/api/avapichar.h"
#include "agentview/char/avchardata.h"
#include "agentview/music/avmusic.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/view/avview.h"
#include "agentviewdrawn/avdcharacter.h"
#include "base/file/fileid.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlsource.h"

namespace {

using namespace avtest;
using namespace avdchar;

constexpr float kCsFrame = 0.05f;
constexpr uint32_t kCsImpactModel = 9172;  // the plain impact's ghost

// What the views asked of the sound subsystem: 3D sounds (by name, where) and music.
struct CsHeard {
    std::u16string name;
    Vec3 at;
    uint32_t frame;
};
std::vector<CsHeard> g_csSounds;
std::vector<uint32_t> g_csMusic;  // modes set, in order
uint32_t g_csFrame = 0;

HSoundRef CsCreate(const char16_t* name, uint32_t, const float p[3], float) {
    g_csSounds.push_back({name, {p[0], p[1], p[2]}, g_csFrame});
    return reinterpret_cast<HSoundRef>(uintptr_t{g_csSounds.size()});
}
const AvSoundOps kCsSounds{&CsCreate, [](HSoundRef, uint32_t, uint32_t) {}, [](HSoundRef) {}, [](HSoundRef) {},
                           nullptr,   nullptr,
                           nullptr,   nullptr,
                           nullptr,   nullptr};
const AvMusicSoundOps kCsMusic{[](uint32_t mode, uint32_t) { g_csMusic.push_back(mode); },
                               [] { return g_csMusic.empty() ? AvMusicModeCalm : g_csMusic.back(); },
                               [](uint32_t, uint32_t) {}, [](void (*)(void*), uint32_t, void*) {}, [](uint32_t) {}};

class CombatShown : public CharacterDrawn {
protected:
    void SetUp() override {
        g_csSounds.clear();
        g_csMusic.clear();
        g_csFrame = 0;
        AvSetSoundOps(&kCsSounds);
        AvMusicSetSoundOps(&kCsMusic);
        AvMusicSetCharReader(CharMusicReader());
        CharacterDrawn::SetUp();
        // The foe's model and texture, as the local server serves them.
        char16_t texture[4] = {};
        FileIdToName(MdlBoxArmTextureFileId, texture);
        mdltest::WriteStream(MdlBoxArmFileId, 0, MdlWriteSource(MdlSampleBoxArmSource(texture)));
        mdltest::WriteStream(MdlBoxArmTextureFileId, 0, MdlSampleBoxArmTexture());
        // The struck body's impact flash: the box arm again will do.
        mdltest::WriteStream(kCsImpactModel, 0, MdlWriteSource(MdlSampleBoxArmSource(texture)));
        // Character updates reach the character views as in the game.
        views_ = GameViews();
        AvFillViewOps(&views_);
        GameSetViewOps(&views_);
    }
    void TearDown() override {
        CharacterDrawn::TearDown();
        AvSetSoundOps(nullptr);
        AvMusicSetSoundOps(nullptr);
        AvMusicSetCharReader(nullptr);
    }
    std::vector<uint32_t> Step() {
        ++g_csFrame;
        return Frame(kCsFrame);
    }
    // The player's floating numbers posted so far.
    static std::vector<Posted> Numbers(AgentId agent) {
        std::vector<Posted> out;
        for (const Posted& p : PostedList())
            if (p.code == AvNotifyNumber && !p.words.empty() && p.words[0] == agent) out.push_back(p);
        return out;
    }
    // Whether the name is one of the impact table's sounds for a struck body.
    static bool IsImpactSound(const std::u16string& name) {
        for (uint32_t bit = 0; bit < 10; ++bit) {
            char16_t n[3] = {};
            if (const uint32_t file = AvImpactLookup(3, 1u << bit)) FileIdToName(file, n);
            if (n[0] && name == n) return true;
        }
        return false;
    }
    // The level-2 lines since the last call: each must hold the needle (the count is
    // answered), any other is a failure.
    int Logged(const char* needle) {
        int n = 0;
        for (const std::string& line : failures_.Take()) {
            if (line.find(needle) != std::string::npos)
                ++n;
            else
                ADD_FAILURE() << line;
        }
        return n;
    }
    GameViewOps views_{};
};

TEST_F(CombatShown, TheFoesBlowLandsOnThePlayerAtItsImpactWithNumberSoundAndMusic) {
    GameRoleConfig role;
    role.spawnX = 0, role.spawnY = 0;
    role.instanceType = 1;  // explorable: battle music may start
    role.characterData = CharDataPack(CharFieldProfession, 1);
    role.healthUnits = 480;
    role.foeAgentId = 1100;
    role.foeModelFileId = MdlBoxArmFileId;
    role.foeOffsetX = 90, role.foeOffsetY = 70;
    Dispatch(GameRoleEntryRecords(role));
    Dispatch(GameRoleSpawnRecords(role));
    Dispatch(GameRoleFoeRecords(role));
    EXPECT_EQ(Logged("malformed text"), 1);  // the role's foe goes unnamed
    CharView* player = AvGetCharViewOf(role.agentId);
    CharView* foe = AvGetCharViewOf(role.foeAgentId);
    ASSERT_TRUE(player && foe);
    EXPECT_EQ(foe->allegiance, 3u);  // on a team of its own: an enemy
    EXPECT_EQ(AvGetCharLevel(role.foeAgentId), 20u);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_FLOAT_EQ(AvGetCharHealth(role.agentId).fraction, 1.0f);
    EXPECT_EQ(AvGetCharHealth(role.agentId).maxUnits, 480u);

    // The server attacks; no attack speed has come, so the blow takes a second and the
    // impact falls half of it after the frame that starts it.
    Dispatch(GameRoleAttackRecords(role));
    EXPECT_FLOAT_EQ(AvFindCharData(role.agentId)->health.value, 0.9f);  // the record at once
    const size_t soundsBefore = g_csSounds.size();
    uint32_t attackState = 0, impactFrame = 0;
    float shownBefore = 1.0f;
    for (uint32_t k = 1; k <= 16 && !impactFrame; ++k) {
        shownBefore = AvGetCharHealth(role.agentId).fraction;
        Step();
        if (foe->animState >= 41 && foe->animState <= 44) attackState = foe->animState;
        if (AvGetCharHealth(role.agentId).fraction < 1.0f) impactFrame = k;
    }
    EXPECT_EQ(Logged("zero attack speed"), 1);
    EXPECT_EQ(attackState, 41u);  // the plain attack after its wind-up
    // Frame 1 starts the blow; 0.5 s later is frame 11.
    EXPECT_EQ(impactFrame, 11u);
    EXPECT_FLOAT_EQ(shownBefore, 1.0f);
    EXPECT_NEAR(AvGetCharHealth(role.agentId).fraction, 0.9f, 1e-6f);

    // One number, -48 of 480 units in the player's light red, from the foe.
    const std::vector<Posted> numbers = Numbers(role.agentId);
    ASSERT_EQ(numbers.size(), 1u);
    ASSERT_EQ(numbers[0].words.size(), 11u);
    EXPECT_EQ(uint32_t(numbers[0].words[9]), uint32_t(-48));
    EXPECT_EQ(uint32_t(numbers[0].words[1]), 0xFFFF8080u);
    EXPECT_EQ(numbers[0].words[8], role.foeAgentId);

    // The impact sound starts in the impact's frame, at the player.
    uint32_t impacts = 0;
    for (size_t i = soundsBefore; i < g_csSounds.size(); ++i) {
        const CsHeard& s = g_csSounds[i];
        if (!IsImpactSound(s.name)) continue;
        ++impacts;
        EXPECT_EQ(s.frame - 4, impactFrame);
        EXPECT_NEAR(s.at.x, player->pos.x, 1.0f);
        EXPECT_NEAR(s.at.y, player->pos.y, 1.0f);
    }
    EXPECT_EQ(impacts, 1u);

    // Within the next second and a half the threat is weighed: battle music.
    std::vector<uint32_t> last;
    for (int k = 0; k < 30; ++k) last = Step();
    EXPECT_TRUE(AvIsCombat());
    ASSERT_FALSE(g_csMusic.empty());
    EXPECT_EQ(g_csMusic.back(), AvMusicModeBattle);
    ExpectGolden("combat_shown", last);
}

}  // namespace
