// The start-up's and the game state's tables as the sound core fills them.
#include "sound/host/sndhost.h"

#include "../core/sndcoretest.h"
#include "client/main/mainhost.h"
#include "sound/options/sndopt.h"
#include "support/loglines.h"

namespace {

using SoundHost = SoundCoreTest;

TEST_F(SoundHost, StartUpMembersDriveTheCore) {
    MainHostOps ops{};
    SndFillMainHostOps(&ops);
    ASSERT_NE(ops.sndInitialize, nullptr);
    EXPECT_EQ(ops.sndReapplyVolumes, nullptr);  // the focus member already re-reads every level
    ops.sndSetOption(kSndOptFastBuffers, 1);
    EXPECT_EQ(SndGetOption(kSndOptFastBuffers), 1u);
    ops.sndSetOutput(kSndDeviceMute);
    ops.sndInitialize(0);
    EXPECT_FALSE(SndIsNullDevice());
    EXPECT_EQ(g_muteAsked, 1);
    HSound loop = Started("mono.mp3", 0x10 | 1);
    ops.sndSetFocus(0);
    EXPECT_FALSE(SndGetAppFocus());
    EXPECT_EQ(SndGetLevel(loop), kSndLevelSilent);
    ops.sndSetFocus(1);
    EXPECT_EQ(SndGetLevel(loop), SndGetGroupLevel(1));
    HandleClose(loop);
    ops.sndShutdown();
    EXPECT_TRUE(SndIsNullDevice());
}

}  // namespace
