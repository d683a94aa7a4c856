// The game state's table: its ids, its flag checks and its event handlers, over the
// core on the silent device (the host kit).
#include <gtest/gtest.h>

#include "game/host/soundops.h"
#include "hostkit.h"
#include "sound/host/sndhost.h"
#include "sound/options/sndopt.h"
#include "support/loglines.h"

namespace {

class SoundHostGame : public ::testing::Test {
protected:
    void SetUp() override { HostKitStart(); }
    void TearDown() override { HostKitStop(); }
};

TEST_F(SoundHostGame, GameIdsStandForHandlesAndRefuseForbiddenFlags) {
    SndInstallGameOps();
    LogLines lines(2);
    const GameSoundOps& game = GameSound();
    EXPECT_EQ(game.create(5000, 0x50), GameSoundNone);
    EXPECT_EQ(game.create(5000, 0x400), GameSoundNone);
    EXPECT_EQ(game.create3d(5000, 0x200, 0, 0, 0), GameSoundNone);
    EXPECT_EQ(lines.Count("not allowed"), 3);
    // No archive holds the file: the id stands for a handle to nothing.
    const GameSoundId a = game.create(5000, 1);
    const GameSoundId b = game.create3d(5001, 0x10, 1, 2, 3);
    EXPECT_NE(a, GameSoundNone);
    EXPECT_NE(b, a);
    EXPECT_EQ(SndGameHandleCount(), 2u);
    game.setSoundVolume(a, 2.0f);  // clamped, not fatal
    game.stop(a, 0);
    EXPECT_EQ(SndGameHandleCount(), 1u);
    game.stop(a, 0);  // a stopped id is forgotten
    // Ended sounds are swept as new ones come.
    for (int i = 0; i < 100; ++i) game.create(5000 + i, 1);
    EXPECT_LT(SndGameHandleCount(), 100u);
    game.setVolume(2, 0.25f);
    EXPECT_NEAR(game.getVolume(2), 0.25f, 1e-3);  // kept as a level
    EXPECT_FLOAT_EQ(game.getVolume(9), 1.0f);
    SndRemoveGameOps();
    EXPECT_EQ(SndGameHandleCount(), 0u);
}

TEST_F(SoundHostGame, EventHandlersTakeTheKeyAndTheOptionValue) {
    SndInstallGameOps();
    struct Seen {
        uint32_t key = 0, value = 0;
        int calls = 0;
    } seen;
    const SndEventFn record = [](uint32_t key, uint32_t value, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->key = key;
        s->value = value;
        ++s->calls;
    };
    GameSound().registerEventHandler(record, 0x1234, &seen);
    SndSetOption(0x1234, 77);
    SndFireTrigger(0x1234);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.key, 0x1234u);
    EXPECT_EQ(seen.value, 77u);
    GameSound().unregisterEventHandler(record);
    SndFireTrigger(0x1234);
    EXPECT_EQ(seen.calls, 1);
    SndRemoveGameOps();
}

}  // namespace
