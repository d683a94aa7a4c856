// Cinematic scripts: parsing and its bounds, the camera tracks (yaw direction, ease,
// field-of-view bounds, distance 0), timed events (order, fade colours, repeats,
// volumes) and a seeded mutation loop over script bytes.
#include <cmath>
#include <random>

#include "citest.h"

namespace {

using namespace citest;
using Lines = std::vector<std::string>;

// These tests feed hand-built script bytes to the parser, run the result on a simulated clock and
// check what came out. ScriptBytes supplies the records; CiScriptUpdate advances time, and effects
// arrive as text lines in the shared record that Take, Notices and Logs drain. A test therefore
// sees just what happened since its last drain. The live script sits in script_ and is destroyed
// before the base fixture removes its doubles, because destroying a script still makes calls
// through them. Tests that loop over cases destroy the script and clear the pointer themselves.
class Script : public CinematicTest {
protected:
    void TearDown() override {
        if (script_) CiScriptDestroy(script_);
        CinematicTest::TearDown();
    }
    // Parses, starts and plays scene 1.
    CiScript* Play(const ScriptBytes& s) {
        // This overwrites script_ without freeing a previous script, so a caller that plays
        // several must destroy the old one first.
        script_ = CiScriptParse(s.Bytes().data(), uint32_t(s.Bytes().size()));
        CiScriptStart(script_);
        CiScriptPlayScene(script_, 1);
        // Drops the calls made by parsing and starting, such as the option line, so that a test
        // sees only what its own updates cause.
        Take();
        return script_;
    }
    void Camera(float pos[3], float look[3], float* fov) { CiScriptCamera(script_, pos, look, fov); }
    // Drains the whole record but returns just the lines starting with the prefix; the other calls
    // are lost to a later Take.
    Lines Notices(const char* prefix) {
        Lines out;
        for (const std::string& c : Take())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    CiScript* script_ = nullptr;
};

// A camera keyframe record of scene 1.
ScriptBytes& Cam(ScriptBytes& s, uint32_t ms, uint32_t distance, int yaw, int pitch, uint32_t mode) {
    // Opcode 23 carries distance, yaw, pitch and mode after the head. The signed casts keep
    // negative angles in two's complement: a yaw of -170 becomes 0xFF56 and is written as 56 FF.
    return s.Head(23, 1, ms).U16(distance).U16(uint16_t(int16_t(yaw))).U8(uint8_t(int8_t(pitch))).U8(mode);
}

TEST_F(Script, OnlyTheGroupByteHasNoCommandsOrScenes) {
    const uint8_t data[] = {0};
    script_ = CiScriptParse(data, 1);
    EXPECT_EQ(CiScriptCommandCount(script_), 0u);
    EXPECT_EQ(CiScriptSceneCount(script_), 0u);
    EXPECT_EQ(Logs(), Lines{});
    // Nothing has been started or played here, so this option call comes from parsing; destroying
    // the script sends the same option with 0.
    EXPECT_EQ(Take(), Lines{"option 0x302FD00D 1"});
}

TEST_F(Script, MalformedDataKeepsWhatParsed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;  // after one whole record
    };
    // The first tail ends after two of the four time bytes, and the last holds one UTF-16 unit
    // with no zero unit behind it. The other two fail on the opcode itself, 2 with a complete head
    // and 200 with nothing after it.
    const Case cases[] = {
        {"cut field", {28, 1, 0, 0}},
        {"no syntax", {2, 1, 0, 0, 0, 0}},
        {"beyond 94", {200}},
        {"text without end", {34, 1, 0, 0, 0, 0, 'a', 0}},
    };
    for (const Case& c : cases) {
        ScriptBytes s;
        // For opcode 28 the head alone is a whole record, so the expected command count is 1
        // whatever the tail does.
        s.Head(28, 1, 0);
        std::vector<uint8_t> bytes = s.Bytes();
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        CiScript* script = CiScriptParse(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(CiScriptCommandCount(script), 1u) << c.name;
        const Lines logs = Logs();
        ASSERT_FALSE(logs.empty()) << c.name;
        // Just the last line is compared, since a case may log more detail before the final
        // message.
        EXPECT_EQ(logs.back(), "2 Invalid cinematic script received") << c.name;
        CiScriptDestroy(script);
    }
    // No bytes at all, not even the group flag: the parser logs the same message, and its result
    // is still passed to CiScriptDestroy.
    CiScript* empty = CiScriptParse(nullptr, 0);
    EXPECT_EQ(Logs(), Lines{"2 Invalid cinematic script received"});
    CiScriptDestroy(empty);
}

TEST_F(Script, GroupFieldOnlyWhenTheFlagIsSet) {
    ScriptBytes s(true);
    // With the flag set, the bytes after the opcode are group 9, then scene 2. A parser that
    // skipped the group would take 9 as the scene.
    s.Head(10, 2, 0, 9).U16(1500);
    script_ = CiScriptParse(s.Bytes().data(), uint32_t(s.Bytes().size()));
    EXPECT_EQ(CiScriptCommandCount(script_), 1u);
    // The count is the highest scene number plus one: scene 2 gives 3, although scenes 0 and 1
    // have no commands.
    EXPECT_EQ(CiScriptSceneCount(script_), 3u);
    EXPECT_EQ(Logs(), Lines{});
}

struct YawCase {
    uint32_t mode;
    float x;  // camera x at half way, 100 units from the origin
    float y;
};

TEST_F(Script, YawTurnsTheShortWayUnlessTheModeSaysOtherwise) {
    // Going from 170 to -170 degrees the short way crosses 180, so half way the camera is at x =
    // -100. Mode 3 takes the long way through 0 and lands at x = +100. Mode 5 also passes 180 for
    // this pair.
    const YawCase cases[] = {{1, -100.0f, 0.0f}, {3, 100.0f, 0.0f}, {5, -100.0f, 0.0f}};
    for (const YawCase& c : cases) {
        ScriptBytes s;
        Cam(s, 0, 100, 170, 0, 0);
        Cam(s, 1000, 100, -170, 0, c.mode);
        Play(s);
        // Half a second is the middle between the keys at 0 and 1000 ms.
        CiScriptUpdate(script_, 0.5f);
        float pos[3], look[3], fov;
        Camera(pos, look, &fov);
        EXPECT_NEAR(pos[0], c.x, 1e-2f) << c.mode;
        EXPECT_NEAR(pos[1], c.y, 1e-2f) << c.mode;
        CiScriptDestroy(script_);
        // Without this, TearDown would destroy the same script again.
        script_ = nullptr;
    }
}

TEST_F(Script, DegreesReduceIntoPlusMinusPi) {
    ScriptBytes s;
    Cam(s, 0, 100, 450, 0, 0);  // 450 degrees is 90
    Play(s);
    // A small step moves the clock past time 0, so the key has run before the camera is read.
    CiScriptUpdate(script_, 0.01f);
    float pos[3], look[3], fov;
    Camera(pos, look, &fov);
    // At 90 degrees and distance 100 the camera sits on the y axis, at (0, 100).
    EXPECT_NEAR(pos[0], 0.0f, 1e-2f);
    EXPECT_NEAR(pos[1], 100.0f, 1e-2f);
}

TEST_F(Script, EaseModes) {
    const struct {
        uint32_t mode;
        float distance;
    } cases[] = {{1, 150.0f}, {8, 112.5f}, {16, 100.0f + 100.0f * std::pow(0.5f, 0.333f)}, {24, 100.0f + 100.0f * std::pow(0.5f, 0.333f)}};
    for (const auto& c : cases) {
        ScriptBytes s;
        Cam(s, 0, 100, 0, 0, 0);
        Cam(s, 1000, 200, 0, 0, c.mode);
        Play(s);
        CiScriptUpdate(script_, 0.5f);
        float pos[3], look[3], fov;
        Camera(pos, look, &fov);
        // Yaw and pitch are 0, so x equals the distance itself.
        EXPECT_NEAR(pos[0], c.distance, 1e-2f) << c.mode;
        CiScriptDestroy(script_);
        script_ = nullptr;
    }
}

TEST_F(Script, FieldOfViewBounds) {
    // 20 degrees is below both bounds; 150 passes the track's bound but not the camera's;
    // 100 passes both.
    const struct {
        int degrees;
        float fov;
    } cases[] = {{20, 1.3089969f}, {150, 1.3089969f}, {100, 100.0f * 0.017453292f}};
    // 1.3089969 radians is 75 degrees, the value that both rejected inputs end up with; 100
    // degrees comes through as about 1.745.
    for (const auto& c : cases) {
        ScriptBytes s;
        s.Head(25, 1, 0).U8(uint8_t(c.degrees)).U8(0);
        Play(s);
        CiScriptUpdate(script_, 0.01f);
        float pos[3], look[3], fov;
        Camera(pos, look, &fov);
        EXPECT_NEAR(fov, c.fov, 1e-5f) << c.degrees;
        CiScriptDestroy(script_);
        script_ = nullptr;
    }
}

TEST_F(Script, DistanceZeroLogsAndStaysFinite) {
    ScriptBytes s;
    Cam(s, 0, 0, 30, 10, 0);
    Play(s);
    CiScriptUpdate(script_, 0.01f);
    // Empties the log, so that the single line expected below must come from the camera query and
    // not from the update.
    Logs();
    float pos[3], look[3], fov;
    // At distance 0 the camera and the point it looks at coincide and give no direction to
    // normalise; the position must still be free of NaN and infinity.
    Camera(pos, look, &fov);
    for (float v : pos) EXPECT_TRUE(std::isfinite(v));
    const Lines logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    // Compares just the start of the line, as the values after it are not part of the check.
    EXPECT_EQ(logs[0].rfind("2 Cinematic Camera: mission=", 0), 0u) << logs[0];
}

TEST_F(Script, EventsAtTheSameTimeRunInCommandOrder) {
    ScriptBytes s;
    s.Head(11, 1, 100).U16(300);
    s.Head(10, 1, 100).U16(200);
    s.Head(10, 1, 50).U16(100);
    Play(s);
    // One update passes all three times. The 50 ms record runs first although it was written last;
    // the two at 100 ms keep their written order, opcode 11 before opcode 10.
    CiScriptUpdate(script_, 0.2f);
    EXPECT_EQ(Notices("notify"), (Lines{"notify 0x1000007B 0.100", "notify 0x1000007C 0.300 0xFF000000 7",
                                        "notify 0x1000007B 0.200"}));
}

TEST_F(Script, FadeColours) {
    const struct {
        uint32_t index;
        const char* line;
    } cases[] = {{0, "notify 0x1000007C 1.000 0xFF000000 7"},
                 {3, "notify 0x1000007C 1.000 0x23288CFF 4"},
                 {9, "notify 0x1000007C 1.000 0xFFFFFFFF 4"},
                 {10, "notify 0x1000007C 1.000 0xFF000000 7"}};
    for (const auto& c : cases) {
        ScriptBytes s;
        // The 1000 ms length is passed on as 1.000 seconds. Index 10 gives the same line as index
        // 0.
        s.Head(12, 1, 0).U16(1000).U8(c.index);
        Play(s);
        CiScriptUpdate(script_, 0.01f);
        EXPECT_EQ(Notices("notify"), Lines{c.line}) << c.index;
        CiScriptDestroy(script_);
        script_ = nullptr;
    }
    ScriptBytes s;
    // The two percentages become 0.500 and 0.250. Index 3 gives 40, 140, 255, the same low three
    // bytes (28 8C FF) as the fade colour of index 3.
    s.Head(86, 1, 0).U8(50).U8(25).U8(3);
    Play(s);
    CiScriptUpdate(script_, 0.01f);
    EXPECT_EQ(Notices("post"), Lines{"postcolor 40 140 255 0.500 0.250"});
}

TEST_F(Script, RepeatRunsTheGroupCountMoreTimes) {
    ScriptBytes s(true);
    s.Head(10, 1, 0, 5).U16(100);
    s.Head(90, 1, 1000, 5).U8(3);
    s.Head(10, 1, 0, 6).U16(900);  // another group: once
    Play(s);
    std::vector<float> times;
    // Forty steps of 0.25 make ten seconds, far beyond the last expected copy at 3, so a surplus
    // repeat would show up. Multiples of 0.25 are exact in a float, which lets the times be
    // compared for equality.
    for (int k = 0; k < 40; ++k) {
        CiScriptUpdate(script_, 0.25f);
        for (const std::string& c : Take())
            if (c == "notify 0x1000007B 0.100") times.push_back(CiScriptTime(script_));
    }
    ASSERT_EQ(times.size(), 4u);
    // Each copy at the repeat's time plus the command's own (0): 1, 2 and 3 seconds.
    EXPECT_EQ(times, (std::vector<float>{0.25f, 1.0f, 2.0f, 3.0f}));
    // Once the count is used up, the repeat must leave nothing queued.
    EXPECT_TRUE(CiScriptEventsEmpty(script_));
}

TEST_F(Script, RepeatsAreBounded) {
    // Two repeats in one group double the events at each step: the bound stops them.
    ScriptBytes s(true);
    s.Head(90, 1, 0, 1).U8(255);
    s.Head(90, 1, 0, 1).U8(255);
    Play(s);
    CiScriptUpdate(script_, 0.01f);
    // The queue may be exactly full, hence less-or-equal.
    EXPECT_LE(CiScriptEventCount(script_), CiScriptMaxEvents);
    CiScriptUpdate(script_, 0.01f);
    // The two updates together must report the overflow in a single line, not once per dropped
    // event.
    EXPECT_EQ(Logs(), Lines{"2 CiScriptPlayScene: more than 4096 pending events, opcode 90 dropped"});
}

TEST_F(Script, VolumeGroupsAreRestoredWhenChanged) {
    ScriptBytes s;
    s.Head(13, 1, 0).U8(2).U8(40).U16(500);  // kind 2 is group 3
    s.Head(13, 1, 0).U8(4).U8(40).U16(500);  // no such kind
    s.Head(13, 1, 0).U8(1).U8(101).U16(500);
    Play(s);
    CiScriptUpdate(script_, 0.01f);
    EXPECT_EQ(Notices("fade"), Lines{"fade 3 500 0.400"});
    // One line for the unknown kind and one for 101, which is beyond 100 percent; neither produced
    // a fade.
    EXPECT_EQ(Logs().size(), 2u);
    EXPECT_TRUE(CiScriptFlags(script_) & CiScriptFlagVolumes);
    CiScriptEnd(script_);
    const Lines restored = Take();
    // The script changed group 3 alone, yet the calls run from group 0 to group 4. The 0.500 is
    // what the sound double reports as group 0's volume.
    ASSERT_EQ(restored.size(), 10u);
    EXPECT_EQ(restored[0], "setvolume 0 0.500");
    EXPECT_EQ(restored[9], "fade 4 0 1.000");
}

TEST_F(Script, SoundsAndCharacterEvents) {
    ScriptBytes s;
    s.Head(16, 1, 0).U32(4000).U8(50);
    s.Head(17, 1, 0).U32(2).U32(4001).U8(100);   // position token 2
    s.Head(50, 1, 0).U32(3).U32(77);             // token 3 unbound: skipped
    s.Head(53, 1, 0).U32(4).U32(78).U32(0);      // offset 0 logs
    s.Head(37, 1, 0).U32(4).U8(30).U16(250);
    std::vector<uint8_t> bytes = s.Bytes();
    // Position token 2 on the ground at (10, 20) before the commands.
    const std::vector<uint8_t> token = {9, 2, 10, 0, 0, 0, 20, 0, 0, 0};
    // Goes in right behind the group flag byte, so the token is defined before any command that
    // uses it.
    bytes.insert(bytes.begin() + 1, token.begin(), token.end());
    script_ = CiScriptParse(bytes.data(), uint32_t(bytes.size()));
    // Token 4 now stands for agent 9, the number in the animate and opacity lines below. Play
    // leaves no room for binding between parse and start, so the steps are written out here.
    CiScriptBindToken(script_, 4, 9, u"Bo");
    CiScriptStart(script_);
    CiScriptPlayScene(script_, 1);
    Take();
    CiScriptUpdate(script_, 0.01f);
    // The sound at 50 percent gets a volume call and the one at 100 does not. Nothing appears for
    // animation 77, whose token 3 has no agent.
    EXPECT_EQ(Take(), (Lines{"sound 4000 0x2003", "soundvolume 5 0.500", "sound3d 4001 0x2001 10.000 20.000 0.000",
                             "animate 9 78 1 0", "opacity 9 250 0.300"}));
    EXPECT_EQ(Logs(), Lines{"2 CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!"});
    CiScriptDestroy(script_);
    script_ = nullptr;
    const Lines destroyed = Take();
    // 5 and 6 are the ids the sound double handed out. Agent 9 goes back to full opacity. Calls
    // after the fifth are not compared.
    EXPECT_EQ(Lines(destroyed.begin(), destroyed.begin() + 5),
              (Lines{"stop 5 500", "stop 6 500", "option 0x302FD00D 0", "opacity 9 0 1.000", "postout 0.000"}));
}

TEST_F(Script, MissingTokensLogAndKeepTheLookAt) {
    ScriptBytes s;
    s.Head(30, 1, 0).U8(8).U8(0);
    s.Head(29, 1, 100).U8(6).U8(0);
    Play(s);
    CiScriptUpdate(script_, 0.01f);
    // The first update stops before 100 ms, so the position token is reported first and the
    // character token in this second step.
    CiScriptUpdate(script_, 0.2f);
    EXPECT_EQ(Logs(), (Lines{"2 Position token 8 unavailable for resolution", "2 Character token 6 unavailable for resolution"}));
}

// Mutated scripts parse, play and end without a fault (the sanitizers watch).
TEST_F(Script, MutatedScriptsAreHarmless) {
    ScriptBytes seed(true);
    seed.Head(23, 1, 0, 1).U16(100).U16(10).U8(5).U8(9);
    seed.Head(25, 1, 100, 1).U8(70).U8(8);
    seed.Head(31, 1, 200, 1).U8(1).U8(3).U8(2);
    seed.Head(33, 1, 200, 1).U8(2);
    seed.Head(41, 1, 300, 1).U32(2).Str(u"a").Str(u"b");
    seed.Head(90, 1, 400, 1).U8(2);
    seed.Head(13, 2, 0, 2).U8(1).U8(50).U16(10);
    seed.Head(19, 2, 0, 2).U32(2).U32(9).U8(20);
    // A fixed seed makes each run produce the same mutations, so a failing round can be repeated.
    std::mt19937 rng(49);
    const std::vector<uint8_t>& base = seed.Bytes();
    for (int round = 0; round < 400; ++round) {
        // Each round starts again from the intact seed, so edits do not pile up from one round to
        // the next.
        std::vector<uint8_t> bytes = base;
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The index is below the size, so writing, erasing and inserting there are valid.
            // Index 0 is the group flag: changing it can shift how the rest is read.
            const size_t at = rng() % bytes.size();
            switch (rng() % 3) {
            case 0: bytes[at] = uint8_t(rng()); break;
            case 1: bytes.erase(bytes.begin() + long(at)); break;
            default: bytes.insert(bytes.begin() + long(at), uint8_t(rng())); break;
            }
            // Keeps the modulo above from dividing by zero on the next edit.
            if (bytes.empty()) bytes.push_back(1);
        }
        CiScript* script = CiScriptParse(bytes.data(), uint32_t(bytes.size()));
        CiScriptBindToken(script, 2, 5, u"x");
        CiScriptStart(script);
        // The seed has commands in scenes 1 and 2; 0 and 3 also ask for a scene without any,
        // unless an edit put one there.
        for (uint32_t scene = 0; scene < 4; ++scene) CiScriptPlayScene(script, scene);
        float pos[3], look[3], fov;
        for (int f = 0; f < 8; ++f) {
            // Eight steps reach 1.2 seconds, beyond the seed's latest record at 400 ms.
            CiScriptUpdate(script, 0.15f);
            CiScriptCamera(script, pos, look, &fov);
        }
        CiScriptSkip(script);
        CiScriptEnd(script);
        CiScriptDestroy(script);
        // Draining in each round keeps the record from growing over 400 scripts. There are no
        // expectations; the test passes if nothing crashes.
        Take();
        Logs();
    }
}

}  // namespace
