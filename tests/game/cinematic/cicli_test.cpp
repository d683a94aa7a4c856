// The cinematic client played through the game connection: script pieces, starting,
// aborting, the server's values, ending after pending events, skipping, and the
// messages that need a script.
#include "citest.h"

namespace {

using namespace citest;
using Cinematic = CinematicTest;
using Lines = std::vector<std::string>;

// The group byte and one record of opcode 28 (scene 1, time 0): seven bytes.
const std::vector<uint8_t> kSeven = {0, 28, 1, 0, 0, 0, 0};

TEST_F(Cinematic, PiecesMakeOneScriptThatWaitsForTheStart) {
    // The cut after four of the seven bytes falls inside the record, so the command can be read
    // only if the pieces are joined first.
    Piece({kSeven.begin(), kSeven.begin() + 4});
    Piece({kSeven.begin() + 4, kSeven.end()});
    EXPECT_FALSE(CiCliIsRunning());
    // An empty piece marks the end of the script; until it arrives the bytes are only collected.
    Piece({});
    ASSERT_TRUE(CiCliIsRunning());
    EXPECT_EQ(CiScriptCommandCount(CiCliGetScript()), 1u);
    // The one command belongs to scene 1, and scene 0 counts as well, hence two.
    EXPECT_EQ(CiScriptSceneCount(CiCliGetScript()), 2u);
    EXPECT_FALSE(CiScriptFlags(CiCliGetScript()) & CiScriptFlagStarted);
    Take();
    Send(CatWire(256).U8(1).U8(2));  // not started: nothing
    EXPECT_EQ(Take(), Lines{});
    Send(CatWire(260));
    EXPECT_TRUE(CiScriptFlags(CiCliGetScript()) & CiScriptFlagStarted);
    EXPECT_TRUE(CiCliIsCinematicRunning());
    const Lines started = Take();
    ASSERT_GE(started.size(), 5u);
    // Only the last five calls are compared, in order, so the start may make other calls before
    // them.
    EXPECT_EQ(Lines(started.end() - 5, started.end()),
              (Lines{"fade 4 0 1.000", "freeze", "viewmode 1", "notify 0x10000075 1", "suspend"}));
    Send(CatWire(256).U8(1).U8(2));
    EXPECT_EQ(Take(), Lines{"notify 0x10000074 1 2"});
}

TEST_F(Cinematic, EmptyStartWhileAScriptRunsAbortsIt) {
    Piece(kSeven);
    Piece({});
    Send(CatWire(260));
    Take();
    Logs();
    // The running script is ended first, with 0x10000079 and 0x10000075 0. An empty script with no
    // commands then takes its place, announced by 0x1000007A.
    Send(CatWire(258).U8(1));
    const Lines logs = Logs();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front(), "0 Cinematic already running (map #77)");
    Lines notices;
    // Keeps the notifications alone, since ending and starting also make other calls that this
    // test does not compare.
    for (const std::string& c : Take())
        if (c.rfind("notify", 0) == 0) notices.push_back(c);
    EXPECT_EQ(notices, (Lines{"notify 0x10000079", "notify 0x10000075 0", "notify 0x1000007A"}));
    ASSERT_TRUE(CiCliIsRunning());
    EXPECT_EQ(CiScriptCommandCount(CiCliGetScript()), 0u);
    // A zero byte starts without the third notice.
    Send(CatWire(258).U8(0));
    notices.clear();
    for (const std::string& c : Take())
        if (c.rfind("notify", 0) == 0) notices.push_back(c);
    EXPECT_EQ(notices, (Lines{"notify 0x10000079", "notify 0x10000075 0"}));
}

TEST_F(Cinematic, EndWaitsForPendingEvents) {
    // Scene 1: a no-op event at 500 ms keeps the script busy.
    const ScriptBytes s = ScriptBytes().Head(1, 1, 500).U32(0);
    Piece(s.Bytes());
    Piece({});
    Send(CatWire(260));
    Send(CatWire(257).U8(1));
    // The end is requested while the event at 500 ms is still due, so it has to be put off.
    Send(CatWire(262));
    float pos[3], look[3], fov;
    uint32_t flags = 0;
    // 0.25 s brings the scene to 250 ms, short of the event; the next update of 0.3 s brings it to
    // 550 ms, past it, and the script ends.
    CiCliUpdateCamera(0.25f, pos, look, &fov, &flags);
    EXPECT_EQ(flags & CiCameraFlagEnded, 0u);
    Take();
    CiCliUpdateCamera(0.3f, pos, look, &fov, &flags);
    EXPECT_TRUE(flags & CiCameraFlagEnded);
    EXPECT_FALSE(CiCliIsRunning());
    const Lines calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "notify 0x10000079"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "thaw"), calls.end());
    // The resume comes last, undoing the suspend that closes the start sequence.
    EXPECT_EQ(calls.back(), "resume");
    EXPECT_FALSE(CiCliIsCinematicRunning());
}

TEST_F(Cinematic, SkipReturnsToTheStartPoseAndEndsNextFrame) {
    Rec().look[0] = 10;
    Rec().cam[0] = 110;  // 100 units east of the look-at point
    // Scene 1: the camera swings to yaw 90 at once.
    const ScriptBytes s = ScriptBytes().Head(23, 1, 0).U16(300).U16(90).U8(0).U8(0);
    Piece(s.Bytes());
    Piece({});
    Send(CatWire(260));
    Send(CatWire(257).U8(1));
    float pos[3], look[3], fov;
    uint32_t flags = 0;
    CiCliUpdateCamera(0.1f, pos, look, &fov, &flags);
    // At distance 300 and yaw 90 the camera stands 300 along y from the look-at point, well away
    // from its start, so the return checked below is visible.
    EXPECT_NEAR(pos[1], 300.0f, 1e-2f);
    Send(CatWire(255));
    // The skip takes effect in the next update, which gives back the start pose (110, 0) looking
    // at 10 and reports the end in the same call.
    CiCliUpdateCamera(0.1f, pos, look, &fov, &flags);
    EXPECT_TRUE(flags & CiCameraFlagEnded);
    EXPECT_NEAR(pos[0], 110.0f, 1e-3f);
    EXPECT_NEAR(pos[1], 0.0f, 1e-3f);
    EXPECT_NEAR(look[0], 10.0f, 1e-3f);
    EXPECT_NEAR(fov, 1.3089969f, 1e-6f);
    EXPECT_FALSE(CiCliIsRunning());
}

TEST_F(Cinematic, MessagesThatNeedAScriptAreDroppedWithoutOne) {
    // Each of the four is dropped with exactly one log entry; reading the logs in every round
    // keeps the entries apart.
    for (const CatWire& w : {CatWire(257).U8(1), CatWire(259).U32(1).U16(2).Str(u"x"), CatWire(260), CatWire(262)}) {
        Send(w);
        const Lines logs = Logs();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].rfind("2 CiCliOnMessage: message ", 0), 0u) << logs[0];
    }
    // Unlike the four above, these two are only required to make no calls and start no script.
    Send(CatWire(255));
    Send(CatWire(256).U8(1).U8(1));
    EXPECT_EQ(Take(), Lines{});
    EXPECT_FALSE(CiCliIsRunning());
}

TEST_F(Cinematic, ReceiveBufferIsBounded) {
    const std::vector<uint8_t> piece(1024, 0);
    // 262144 / 1024 = 256 pieces fill the buffer exactly and are accepted; the 257th goes over the
    // limit.
    for (uint32_t k = 0; k < CiCliMaxScriptBytes / 1024; ++k) Piece(piece);
    EXPECT_EQ(Logs(), Lines{});
    Piece(piece);
    EXPECT_EQ(Logs(), Lines{"2 CiCliOnMessage: script beyond 262144 bytes dropped"});
    Piece({});  // the buffer was emptied: a script of no bytes
    // A script of no bytes is logged as invalid, yet the client still counts as running.
    ASSERT_TRUE(CiCliIsRunning());
    EXPECT_EQ(Logs(), Lines{"2 Invalid cinematic script received"});
}

TEST_F(Cinematic, ClearEndsWithoutNotice) {
    Piece(kSeven);
    Piece({});
    Send(CatWire(260));
    Take();
    CiCliClear();
    EXPECT_FALSE(CiCliIsRunning());
    // 0x10000079 is the notice an ordinary end posts, so a clear must leave it out.
    for (const std::string& c : Take()) EXPECT_EQ(c.find("0x10000079"), std::string::npos);
}

TEST_F(Cinematic, BoundTokensResolveLookAt) {
    // Scene 1: look at character token 3 at once.
    const ScriptBytes s = ScriptBytes().Head(29, 1, 0).U8(3).U8(0);
    Piece(s.Bytes());
    Piece({});
    Send(CatWire(260));
    // Ties token 3, which the script refers to, to agent 7. It is sent before scene 1 begins,
    // because the look-at event is due at time 0.
    Send(CatWire(259).U32(3).U16(7).Str(u"Ann"));
    Send(CatWire(257).U8(1));
    float pos[3], look[3], fov;
    uint32_t flags = 0;
    CiCliUpdateCamera(0.01f, pos, look, &fov, &flags);
    // The view of agent 7 stands at (7, 14, 200) and is 100 high.
    EXPECT_NEAR(look[0], 7.0f, 1e-4f);
    EXPECT_NEAR(look[1], 14.0f, 1e-4f);
    // The look-at point is not at the agent's own z: 200 - 125 = 75, three quarters of the view's
    // height of 100.
    EXPECT_NEAR(look[2], 125.0f, 1e-4f);
}

}  // namespace
