// A fight as the player sees it: the loopback game role's records put a foe (an NPC of
// the box-arm model) beside the player and play its attack with the damage it deals.
// The frames are drawn on the headless GL device at a pinned 50 ms each, so the
// attack's impact falls at a known frame: the foe plays its attack state, the player's
// health and its floating number change at that frame and not when the records
// arrive, the impact sound starts there at the player and plays on the sound device
// (the silent one, on the frames' clock), battle music follows through the sound
// system's music mode, and the last frame is read back against a golden image.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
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
#include "peer/soundcontent.h"
#include "platform/file/file.h"
#include "sound/core/sndcore.h"
#include "sound/device/sndmute.h"
#include "sound/music/sndmusic.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"
#include "sound/recorddevice.h"

namespace {

using namespace avtest;
using namespace avdchar;

constexpr float kCsFrame = 0.05f;
constexpr uint32_t kCsImpactModel = 9172;  // the plain impact's ghost

// What the views asked of the sound subsystem (3D sounds by name, where, in which
// frame), passed on to the sound system as the client's host does.
struct CsHeard {
    std::u16string name;
    Vec3 at;
    uint32_t frame;
};
std::vector<CsHeard> g_csSounds;
uint32_t g_csFrame = 0;
uint32_t g_csNow = 1000;  // the sound clock, a frame's 50 ms a step

HSoundRef CsCreate(const char16_t* name, uint32_t flags, const float p[3], float distance) {
    g_csSounds.push_back({name, {p[0], p[1], p[2]}, g_csFrame});
    return SndCreate3D(name, flags, p, distance);
}
const AvSoundOps kCsSounds{&CsCreate,      &SndSetScriptVar, &SndDetach,       [](HSoundRef s) { HandleCloseSafe(s); },
                           &SndGetQuality, &SndIsPlaying,    &SndSetPosition, &SndGetAmplitude,
                           &SndStop,       nullptr};
const AvMusicSoundOps kCsMusic{&SndSetMusic, &SndGetMusicMode, &SndSetOption, &SndRegisterTrigger,
                               &SndUnregisterTrigger};

// The silent device on the frames' clock, every call to it written down.
std::unique_ptr<CSndDevice> g_csMute;
std::unique_ptr<RecordDevice> g_csDevice;
CSndDevice* CsDevice() { return g_csDevice.get(); }
const SndCoreOps kCsCore{[] { return g_csNow; }, [] { return 1u; }, &CsDevice, &CsDevice, &CsDevice};

class CombatShown : public CharacterDrawn {
protected:
    void SetUp() override {
        g_csSounds.clear();
        g_csFrame = 0;
        g_csNow = 1000;
        FileInstallSeam();
        SndSettingsResetState();
        g_csMute.reset(SndDevMuteCreate([] { return g_csNow; }));
        g_csDevice = std::make_unique<RecordDevice>(g_csMute.get(), &g_csNow);
        SndCoreSetOps(&kCsCore);
        SndSetDeviceType(kSndDeviceMute);
        SndInitialize(0);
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
        // The impact sounds: the local server's chime, as it serves them.
        for (uint32_t k = 0; k < AvImpactRowCount; ++k)
            mdltest::WriteStream(AvImpactRows()[k].file, 0, Chime());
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
        SndShutdown();
        SndSetDeviceType(kSndDeviceAuto);
        SndCoreSetOps(nullptr);
        SndSettingsResetState();
        g_csDevice.reset();
        g_csMute.reset();
    }
    static const std::vector<uint8_t>& Chime() {
        static const std::vector<uint8_t> chime = PeerSoundFiles()[PeerSoundItemDropFileId];
        return chime;
    }
    std::vector<uint32_t> Step() {
        ++g_csFrame;
        g_csNow += 50;
        std::vector<uint32_t> shown = Frame(kCsFrame);
        SndUpdate();
        return shown;
    }
    // Sound updates, the decode thread given its turn between them, until a sound has
    // been started on the device (false after 20 s).
    static bool UntilDevicePlays() {
        for (int i = 0; i < 20000 && g_csDevice->Played().empty(); ++i) {
            SndUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !g_csDevice->Played().empty();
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
    // Its name is a well-formed reference to a served text, which this program, holding
    // no string files, refuses as unheld.
    EXPECT_EQ(Logged("which no string file holds"), 1);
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
    EXPECT_TRUE(g_csDevice->Played().empty());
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
    // It plays on the device: the chime's one channel at 22.05 kHz, started at the
    // impact's time or after (its decode runs beside the frames), and audible.
    const uint32_t impactMs = 1000 + 50 * (impactFrame + 4);
    ASSERT_TRUE(UntilDevicePlays());
    const std::vector<RecordDevice::Level> played = g_csDevice->Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_GE(played[0].atMs, impactMs);
    EXPECT_GT(played[0].level, -10000);
    bool made = false;
    for (const RecordDevice::Made& m : g_csDevice->made)
        if (m.sound == played[0].sound) made = m.format.channels == 1 && m.format.samplesPerSec == 22050 && m.bytes;
    EXPECT_TRUE(made);

    // Within the next second and a half the threat is weighed: battle music.
    std::vector<uint32_t> last;
    for (int k = 0; k < 30; ++k) last = Step();
    EXPECT_TRUE(AvIsCombat());
    EXPECT_EQ(SndGetMusicMode(), AvMusicModeBattle);
    ExpectGolden("combat_shown", last);
}

}  // namespace
