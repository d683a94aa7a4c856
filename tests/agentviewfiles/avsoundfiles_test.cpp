// Sounds a model names by its keys, and a character's own sound, whose files the archive
// lacks, with the file server played by the loopback peer: nothing plays while the file
// is on its way, the sound starts in the poll after it has arrived, and the character
// keeps the late sound's handle as it keeps one that started at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "agentview/api/avapichar.h"
#include "agentview/char/avcharview.h"
#include "agentview/sounds/avsounds.h"
#include "agentviewfiles/avfilestest.h"
#include "base/file/fileid.h"
#include "model/write/mdlsource.h"
#include "support/fileidname.h"

namespace fctest {
namespace {

constexpr uint32_t kAsfModel = 0x5101, kAsfOwnSound = 0x5102, kAsfWeaponSound = 0x5103, kAsfCharSound = 0x5104;
constexpr AgentId kAsfAgent = 3;

struct AsfPlayed {
    uint32_t file, flags;
    float x;
    std::vector<float> movedX;
    bool closed = false;
};
std::vector<AsfPlayed> g_asfPlayed;

HSoundRef AsfCreate(const char16_t* name, uint32_t flags, const float at[3], float) {
    g_asfPlayed.push_back({FileNameToId(name), flags, at[0], {}});
    return reinterpret_cast<HSoundRef>(uintptr_t(g_asfPlayed.size()));
}
AsfPlayed& AsfOf(HSoundRef s) { return g_asfPlayed[reinterpret_cast<uintptr_t>(s) - 1]; }
void AsfClose(HSoundRef s) { AsfOf(s).closed = true; }
bool g_asfStillPlaying = true;
int AsfPlaying(HSoundRef s) { return g_asfStillPlaying && !AsfOf(s).closed; }
int AsfMove(HSoundRef s, const float at[3]) {
    AsfOf(s).movedX.push_back(at[0]);
    return 1;
}
const AvSoundOps kAsfOps{&AsfCreate, nullptr, nullptr, &AsfClose, nullptr, &AsfPlaying, &AsfMove,
                         nullptr,    nullptr, nullptr};

class AvSoundFilesTest : public AvFilesTest {
protected:
    void SetUp() override {
        AvFilesTest::SetUp();
        PutList({0, kAsfOwnSound, kAsfOwnSound, 0, kAsfWeaponSound, kAsfWeaponSound, 0, kAsfCharSound,
                 kAsfCharSound, 0});
        g_asfPlayed.clear();
        g_asfStillPlaying = true;
        AvSetSoundOps(&kAsfOps);
    }
    void TearDown() override {
        AvSetSoundOps(nullptr);
        AvFilesTest::TearDown();
    }
    bool Asked(uint32_t file) {
        for (const auto& packet : RequestPackets())
            for (const FcRequestPair& pair : packet)
                if (pair.fileId == file) return true;
        return false;
    }
    // Serves the files the client asked for and polls the waiting sounds once after.
    void Arrive(std::initializer_list<uint32_t> files) {
        Settle();
        for (uint32_t file : files) {
            EXPECT_TRUE(Asked(file)) << file;
            Serve(file, Bytes("a sound of " + std::to_string(file)));
            Peer().SendFile(file);
        }
        Settle();
        AvSoundPollFiles();
    }
};

TEST_F(AvSoundFilesTest, AModelsKeyedSoundsWaitForTheirFilesAndPlayOnceTheyHaveCome) {
    // The arm sample declaring its own sound 0 and the first weapon sound, keys ascending.
    std::vector<std::pair<uint32_t, uint32_t>> keyed = {{AvModelSoundKey(0), kAsfOwnSound},
                                                       {AvWeaponKey(0), kAsfWeaponSound}};
    std::sort(keyed.begin(), keyed.end());
    MdlDescSource source = MdlSampleArmSource();
    source.model.soundNames.clear();
    for (const auto& [key, file] : keyed) {
        source.soundKeys.push_back(key);
        source.model.soundNames.push_back(FileIdName(file));
    }
    source.keyedSounds = uint32_t(keyed.size());
    Put(kAsfModel, MdlWriteSource(source));
    Start();
    const Vec3 at{10, 20, 0};
    HModel model = ModelCreate(FileIdName(kAsfModel).c_str(), &at, ModelFlagNoFade);
    ASSERT_NE(model, nullptr);

    AvPlayModelSound(model, 0, at, false);
    AvPlayWeaponSound(model, 0, 1, 1, at, true);
    EXPECT_TRUE(g_asfPlayed.empty()) << "not before the files are there";
    EXPECT_EQ(AvSoundWaitingCount(), 2u);
    Arrive({kAsfOwnSound, kAsfWeaponSound});
    EXPECT_EQ(AvSoundWaitingCount(), 0u);
    ASSERT_EQ(g_asfPlayed.size(), 2u);
    EXPECT_EQ(g_asfPlayed[0].file, kAsfOwnSound);
    EXPECT_EQ(g_asfPlayed[0].flags, 0x41u);
    EXPECT_EQ(g_asfPlayed[1].file, kAsfWeaponSound);
    EXPECT_EQ(g_asfPlayed[1].flags, 0x2041u);
    EXPECT_TRUE(g_asfPlayed[0].closed && g_asfPlayed[1].closed) << "one-shots are let go";
    EXPECT_TRUE(Has(kAsfOwnSound) && Has(kAsfWeaponSound));

    // Held now: the next plays at once.
    AvPlayModelSound(model, 0, at, false);
    EXPECT_EQ(AvSoundWaitingCount(), 0u);
    EXPECT_EQ(g_asfPlayed.size(), 3u);
    HandleClose(model);
}

TEST_F(AvSoundFilesTest, ACharactersSoundWhoseFileIsMissingStartsLateAndIsKeptAsItsLast) {
    Start();
    AgCreateData d{};
    d.id = kAsfAgent, d.kind = 1, d.position = {50, 0, 0, 0}, d.facingX = 1.0f;
    d.speed = 100.0f, d.speedFraction = 1.0f, d.radius = 10.0f, d.innerRadius = 5.0f;
    ASSERT_TRUE(AgAdd(d));
    AgFlushNotifications();
    CharView* v = CharViewCreate(kAsfAgent, 0, 1, 0);
    ASSERT_NE(v, nullptr);

    AvCharPlaySound(kAsfAgent, FileIdName(kAsfCharSound).c_str(), 0x40 | 0x4);
    EXPECT_TRUE(g_asfPlayed.empty());
    EXPECT_EQ(v->lastSound, nullptr);
    // One on its way counts as playing: nothing new meanwhile.
    AvCharPlaySound(kAsfAgent, FileIdName(kAsfOwnSound).c_str(), 0x4);
    EXPECT_EQ(AvSoundWaitingCount(), 1u);
    v->pos.x = 70;  // the character moved while the file came
    Arrive({kAsfCharSound});
    ASSERT_EQ(g_asfPlayed.size(), 1u);
    EXPECT_EQ(g_asfPlayed[0].file, kAsfCharSound);
    EXPECT_EQ(g_asfPlayed[0].flags, 0x4u);
    ASSERT_FALSE(g_asfPlayed[0].movedX.empty());
    EXPECT_FLOAT_EQ(g_asfPlayed[0].movedX.back(), 70.0f);
    ASSERT_NE(v->lastSound, nullptr);
    EXPECT_FALSE(g_asfPlayed[0].closed) << "the character keeps it";
    AvCharPlaySound(kAsfAgent, FileIdName(kAsfCharSound).c_str(), 0x4);
    EXPECT_EQ(g_asfPlayed.size(), 1u) << "the late sound still plays";
    g_asfStillPlaying = false;
    AvCharPlaySound(kAsfAgent, FileIdName(kAsfCharSound).c_str(), 0x4);  // held now: at once
    ASSERT_EQ(g_asfPlayed.size(), 2u);
    EXPECT_TRUE(g_asfPlayed[0].closed);

    // A view gone before its sound's file came takes the waiting sound with it.
    g_asfStillPlaying = false;
    AvCharPlaySound(kAsfAgent, FileIdName(kAsfWeaponSound).c_str(), 0x4);
    EXPECT_EQ(AvSoundWaitingCount(), 1u);
    CharViewDestroyAgent(kAsfAgent);
    EXPECT_EQ(AvSoundWaitingCount(), 0u);
    EXPECT_TRUE(g_asfPlayed[1].closed);
}

}  // namespace
}  // namespace fctest
