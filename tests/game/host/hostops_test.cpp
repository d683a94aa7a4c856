// The frame-engine and sound tables: their neutral behaviour, and a recording
// double installed in part.
#include <gtest/gtest.h>

#include <vector>

#include "game/host/frameops.h"
#include "game/host/soundops.h"

namespace {

std::vector<uint32_t> g_calls;

void RecordNotify(uint32_t code, const void* payload) {
    g_calls.push_back(code);
    g_calls.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload)));
}
HSound RecordCreate(uint32_t fileId, uint32_t flags) {
    g_calls.push_back(fileId);
    g_calls.push_back(flags);
    return 7;
}

TEST(GameHostOps, FrameNotificationsReachNoOneUntilInstalled) {
    g_calls.clear();
    GameSetFrameOps(nullptr);
    GameFrame().notify(0x10000008, nullptr);
    EXPECT_TRUE(g_calls.empty());
    const GameFrameOps ops{&RecordNotify};
    GameSetFrameOps(&ops);
    GameFrame().notify(0x10000022, reinterpret_cast<const void*>(uintptr_t{42}));
    EXPECT_EQ(g_calls, (std::vector<uint32_t>{0x10000022, 42}));
    GameSetFrameOps(nullptr);
}

TEST(GameHostOps, SoundPlaysNothingUntilInstalled) {
    g_calls.clear();
    GameSetSoundOps(nullptr);
    EXPECT_EQ(GameSound().create(152357, 0x40), HSoundNone);
    EXPECT_EQ(GameSound().create3d(1, 1, 0, 0, 0), HSoundNone);
    EXPECT_EQ(GameSound().getVolume(2), 1.0f);
    GameSound().stop(HSoundNone, 500);
    GameSoundOps ops{};
    ops.create = &RecordCreate;
    GameSetSoundOps(&ops);
    EXPECT_EQ(GameSound().create(152357, 0x40), 7u);
    EXPECT_EQ(g_calls, (std::vector<uint32_t>{152357, 0x40}));
    EXPECT_EQ(GameSound().create3d(1, 1, 0, 0, 0), HSoundNone);  // left null: neutral
    GameSetSoundOps(nullptr);
}

}  // namespace
