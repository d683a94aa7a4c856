// The script machine: instruction lengths, the bounds that stop a script, random
// picks, envelope points, the template between plays, waits and the mended fades.
#include <map>

#include "base/file/fileid.h"
#include "scripttest.h"
#include "sound/category/sndcategory.h"
#include "sound/options/sndopt.h"
#include "support/loglines.h"

namespace {

using SoundScript = ScriptCoreTest;

// Checks the script interpreter by running short assembled scripts and looking at what they leave
// behind. Run executes until a wait, whose milliseconds it returns, or until the script ends, when
// it returns 0. The view then shows the instruction pointer (-1 once stopped), the stack, the
// registers and the template record for the next play. Many scripts end in an extra push or wait
// as a probe, which takes effect only if the instruction before it did not stop the script.
// Options and settings outlive a script, so tests that touch them reset them.
TEST(SoundScriptMachine, InstructionLengthsAndTruncatedLastInstructions) {
    for (uint32_t op = 0; op < 256; ++op) {
        uint32_t expected = 1;
        if (op <= 1) expected = 2;
        if (op == 2) expected = 5;
        if (op >= 7 && op <= 9) expected = 3;
        // Length 0 means there is no such instruction; byte 48 and byte 255 below stop the script
        // for that reason.
        if (op >= 48) expected = 0;
        EXPECT_EQ(SndScriptOpLength(op), expected) << op;
    }
    // The appended stop is no room for a longer instruction's operand.
    struct Case {
        const char* text;
        // Offset of the next instruction, or -1 after a stop. A push takes five bytes here, so in
        // the last case byte 0 sits at offset 5 and the appended stop at 6; reading that stop as
        // the operand leaves the pointer at 7.
        int32_t pointer;
        // Stays 1 where the cut or unknown instruction stops the script, as it pushes nothing; the
        // last case pushes its operand and reaches 2.
        uint32_t depth;
    } cases[] = {
        {"push 1\nbyte 2\nbyte 1\nbyte 0", -1, 1},
        {"push 1\nbyte 2", -1, 1},
        {"push 1\nbyte 7", -1, 1},
        {"push 1\nbyte 8", -1, 1},
        {"push 1\nbyte 9", -1, 1},
        {"push 1\nbyte 48", -1, 1},
        {"push 1\nbyte 255\npush 2", -1, 1},
        // A one-byte operand finds the stop and reads it: the run then leaves the code.
        {"push 1\nbyte 0", 7, 2},
    };
    for (const Case& c : cases) {
        BareScript s(c.text);
        EXPECT_EQ(s.Run(), 0u) << c.text;
        EXPECT_EQ(s.View().pointer, c.pointer) << c.text;
        EXPECT_EQ(s.View().depth, c.depth) << c.text;
    }
}

TEST(SoundScriptMachine, StackAndRegisterBoundsStopTheScript) {
    std::string full;
    // The stack holds 32 elements, so the 33rd push already stops the script and push 99 is not
    // reached.
    for (int i = 0; i < 33; ++i) full += "push " + std::to_string(i + 1) + "\n";
    struct Case {
        std::string text;
        // The depth shows where a script ended, since the pointer is -1 after a normal end too. In
        // the last case pop empties the stack, the refused pushreg still takes one slot, and push
        // 8 does not run: depth 1.
        uint32_t depth;
        uint32_t reg;  // register 0
        uint32_t bottom;
    } cases[] = {
        {full + "push 99", 32, 0, 1},
        // A top access on an empty stack reads the bottom element.
        {"push 7\npop\nsetreg 0\npush 8", 0, 7, 7},
        {"push 5\nsetreg 32\npush 8", 1, 5, 5},
        {"push 5\nsetreg 0\npop\npushreg 200\npush 8", 1, 5, 5},
    };
    for (const Case& c : cases) {
        BareScript s(c.text);
        EXPECT_EQ(s.Run(), 0u) << c.text;
        const SndScriptView v = s.View();
        EXPECT_EQ(v.pointer, -1) << c.text;
        EXPECT_EQ(v.depth, c.depth) << c.text;
        EXPECT_EQ(v.registers[0], c.reg) << c.text;
        EXPECT_EQ(v.stack[0], c.bottom) << c.text;
    }
    // A pop from an empty stack reads the bottom too, and the instruction completes.
    SndOptionsClear();
    BareScript pop("push 1234\npop\nsetoption\npush 8");
    pop.Run();
    EXPECT_EQ(pop.View().pointer, -1);
    // setoption takes the key from the top and then the value. With the stack empty both reads
    // give the bottom element, so option 1234 gets the value 1234.
    EXPECT_EQ(SndGetOption(1234), 1234u);
    SndOptionsClear();
}

TEST(SoundScriptMachine, RangedPopsYieldTheirLowBoundAndStop) {
    struct Case {
        const char* text;
        // A value out of range is replaced by the low bound of its range, even when it was too
        // high: level 5 gives -10000, and pitch 300 gives 20 percent, stored as 0.2.
        int32_t level;
        float pitch, pan;
        bool stops;
    } cases[] = {
        {"push -300\nlevel", -300, 0, 0, false},
        {"push 5\nlevel", -10000, 0, 0, true},
        {"push 150\npitch", 0, 1.5f, 0, false},
        {"push 300\npitch", 0, 0.2f, 0, true},
        {"push 19\npitch", 0, 0.2f, 0, true},
        {"push -101\npan", 0, 0, -1.0f, true},
        {"push 50\npan", 0, 0, 0.5f, false},
        {"push 5\ngroup", 0, 0, 0, true},
        {"push 4\ngroup", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The added wait tells the outcomes apart: Run returns 1 if the script got past the tested
        // instruction and 0 if it stopped there.
        BareScript s(std::string(c.text) + "\npush 1\nwait");
        EXPECT_EQ(s.Run(), c.stops ? 0u : 1u) << c.text;
        const SndScriptView v = s.View();
        EXPECT_EQ(v.record->scriptVolume, c.level) << c.text;
        EXPECT_FLOAT_EQ(v.record->pitch, c.pitch) << c.text;
        EXPECT_FLOAT_EQ(v.record->pan, c.pan) << c.text;
        EXPECT_EQ(v.pointer == -1, c.stops) << c.text;
    }
    // A wait outside 1..300000 stops instead of waiting.
    BareScript wait("push 300001\nwait\npush 1\nwait");
    // Had the bad wait been raised or lowered into range, or skipped, Run would not return 0: the
    // second wait alone would give 1.
    EXPECT_EQ(wait.Run(), 0u);
    EXPECT_EQ(wait.View().pointer, -1);
}

TEST(SoundScriptMachine, TheStopByteFinishesAtTheFirstRun) {
    BareScript s("stop");
    EXPECT_EQ(s.Run(), 0u);
    EXPECT_EQ(s.View().pointer, -1);
}

TEST(SoundScriptMachine, AWaitLoopReturnsItsWaitEveryRun) {
    BareScript s("push 5000\nwait\njump 0");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.Run(), 5000u);
        // The push takes bytes 0 to 4 and the wait byte 5, so each run ends with the pointer on
        // the jump at 6, and the next run starts there and comes round to the wait again.
        EXPECT_EQ(s.View().pointer, 6);
    }
}

TEST(SoundScriptMachine, ALoopWithoutAWaitStopsAfter499Instructions) {
    // Static, because a lambda that is passed as a plain function pointer cannot capture a local.
    // It is set to 0 again below since it keeps its value if the test is repeated in one process.
    static int fired = 0;
    fired = 0;
    SndRegisterTrigger([](void*) { ++fired; }, 77, nullptr);
    BareScript s("loop:\npush 77\ntrigger\njump loop");
    EXPECT_EQ(s.Run(), 0u);
    // 166 whole rounds of three, then one push.
    EXPECT_EQ(fired, 166);
    EXPECT_EQ(s.View().pointer, -1);
    // The last push had no trigger after it to take its value.
    EXPECT_EQ(s.View().depth, 1u);
    SndOptionsClear();
}

TEST(SoundScriptMachine, RandomExceptGivesOnlyTheOtherValues) {
    SndScriptSeed(1);
    // Draws from 1 to 3 without 2. setreg only reads the top element, so the pop is needed:
    // without it the stack would grow by one each round and stop the script at its limit of 32.
    BareScript s("again:\npush 2\npush 3\npush 1\nrandomexcept\nsetreg 0\npop\npush 1\nwait\njump again");
    std::map<uint32_t, int> seen;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(s.Run(), 1u);
        ++seen[s.View().registers[0]];
    }
    EXPECT_EQ(seen.size(), 2u);
    // 2 moves on to 3: a third are 1, two thirds 3.
    EXPECT_GT(seen[1], 3000);
    EXPECT_GT(seen[3], 6000);
    // The generator is seeded: the same seed draws the same values.
    SndScriptSeed(99);
    const int32_t a = SndScriptRandom(0, 1000000);
    SndScriptSeed(99);
    EXPECT_EQ(SndScriptRandom(0, 1000000), a);
}

TEST(SoundScriptMachine, EnvelopePointsKeepTheirOrderAndStartAtZero) {
    BareScript s(
        "push 100\npush -500\nvolumepoint\n"
        "push 50\npush -100\nvolumepoint\n"
        "push 300\npush -200\nvolumepoint\n"
        "push 0\npush 150\npitchpoint\n");
    s.Run();
    const SndScriptView v = s.View();
    const auto& vol = v.record->volumeEnvelope.points;
    // Three points come from three calls, but not one for one: the first, at 100 ms, brings an
    // extra point at 0 with its own level of -500, and the one at 50 ms is dropped because it lies
    // before 100.
    ASSERT_EQ(vol.size(), 3u);
    EXPECT_EQ(vol[0].timeMs, 0u);
    EXPECT_EQ(vol[0].level, -500);
    EXPECT_EQ(vol[1].timeMs, 100u);
    EXPECT_EQ(vol[2].timeMs, 300u);
    EXPECT_EQ(vol[2].level, -200);
    ASSERT_EQ(v.record->pitchEnvelope.points.size(), 1u);
    EXPECT_FLOAT_EQ(v.record->pitchEnvelope.points[0].value, 1.5f);
    // The mask also covers 0x200000, which must stay clear.
    EXPECT_EQ(v.record->flags & 0x380280u, 0x180280u);
}

TEST(SoundScriptMachine, FlagsOfTheTemplate) {
    struct Case {
        const char* text;
        uint32_t contextFlags;
        // All bits of set must be present and all bits of clear absent; other bits are not
        // checked. So duration 0 must give 0x10 without 0x4000, duration 250 the reverse, and
        // duration 0 in a fire-and-forget context neither.
        uint32_t set, clear;
    } cases[] = {
        // Fire-and-forget scripts never loop their sounds.
        {"push 0\nduration", 0, 0x10, 0x4000},
        {"push 0\nduration", 0x80000040, 0, 0x10 | 0x4000},
        {"push 250\nduration", 0, 0x4000, 0x10},
        // An explicit pan keeps the sound flat.
        {"push 1\nmode3d", 0, 0x1400, 0x800},
        {"push 2\nmode3d", 0, 0x1C00, 0},
        {"push 0\npan\npush 2\nmode3d", 0, 0x100, 0x1C00},
        {"push 3\nmode3d", 0, 0, 0x1C00},
        {"filter", 0, 0x10000, 0},
        // Inherited bits: fire and forget, filter, not interrupted, interface; group 1.
        {"stop", 0xFFFFFFFF & ~0x40u, 0x8001A001, 0x40000 | 0xE},
    };
    for (const Case& c : cases) {
        BareScript s(c.text, c.contextFlags);
        s.Run();
        const uint32_t flags = s.View().record->flags;
        EXPECT_EQ(flags & c.set, c.set) << c.text << " " << c.contextFlags;
        EXPECT_EQ(flags & c.clear, 0u) << c.text << " " << c.contextFlags;
    }
}

TEST(SoundScriptMachine, MendedFadesAndEnvironmentsStopWithALine) {
    struct Case {
        const char* text;
        bool stops;
    } cases[] = {
        {"push 1000\npush 150\npush 3\nfadevolume", true},
        {"push 1000\npush -1\npush 3\nfadevolume", true},
        {"push 1000\npush 50\npush 5\nfadevolume", true},
        {"push 1000\npush 50\npush 3\nfadevolume", false},
        {"push 0\nenvironment", true},  // no environment file loaded
    };
    for (const Case& c : cases) {
        // Has to exist before the script runs, so that it sees the line a refused instruction
        // logs.
        LogLines log(2);
        BareScript s(std::string(c.text) + "\npush 1\nwait");
        const uint32_t wait = s.Run();
        EXPECT_EQ(wait, c.stops ? 0u : 1u) << c.text;
        // Exactly one line per refused instruction, and none for the accepted fade.
        EXPECT_EQ(log.Count("SndScriptRun"), c.stops ? 1 : 0) << c.text;
    }
    SndSettingsResetState();
}

TEST(SoundScriptMachine, KeyedVariablesAndOptions) {
    BareScript s("push 41\npush 7\nsetvar\npush 7\ngetvar\npush 8\ngetvar\npush 5\npush 99\nsetoption\n"
                 "push 99\ngetoption\npush 1\nwait");
    s.Run();
    const SndScriptView v = s.View();
    ASSERT_EQ(v.depth, 3u);
    // The key is pushed last: 41 then 7 stores 41 under key 7. Key 8 was not set and reads as 0.
    EXPECT_EQ(v.stack[0], 41u);
    EXPECT_EQ(v.stack[1], 0u);
    EXPECT_EQ(v.stack[2], 5u);
    SndScriptSetVar(s.context, 8, 3);
    // Reset rewinds the script and empties its stack but keeps the variables, so the second run
    // reads the 3 set from outside where the first read 0.
    SndScriptReset(s.context);
    s.Run();
    EXPECT_EQ(s.View().stack[1], 3u);
    SndOptionsClear();
}

TEST(SoundScriptMachine, SeededMutationsStopOnlyThemselves) {
    uint32_t seed = 0x5C417;
    // Keeps the full state but returns only the upper 16 bits, because the low bits of such a
    // generator repeat after short periods.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    SndOptionsClear();
    for (int round = 0; round < 300; ++round) {
        std::string text = "name #7\nname x\n";
        const uint32_t length = next() % 96;
        // Values run from 0 to 51, so each instruction turns up, and now and then one from 48 on
        // that does not exist.
        for (uint32_t i = 0; i < length; ++i) text += "byte " + std::to_string(next() % 52) + "\n";
        std::vector<uint8_t> file = Assembled(text);
        const uint32_t flips = next() % 4;
        for (uint32_t i = 0; i < flips; ++i) file[next() % file.size()] = uint8_t(next());
        // A quarter of the files are cut short, possibly to nothing.
        if (next() % 4 == 0) file.resize(next() % file.size());
        // Only files that still pass as scripts go on; the loader is not asked to take the others.
        if (!SndScriptIsFile(file.data(), uint32_t(file.size()))) continue;
        HSndScriptCode code = SndScriptCodeLoad(nullptr, file.data(), uint32_t(file.size()));
        const float at[3] = {0, 0, 0};
        HSndScriptContext c = SndScriptContextCreate(code, at, 0, next() & ~0x40u);
        // Later runs go on behind a wait, or call a script that has already stopped; both have to
        // return.
        for (int run = 0; run < 6; ++run) SndScriptRun(c);
        std::string dis;
        // Whatever passes the file check must also disassemble, however damaged its code is.
        EXPECT_TRUE(SndScriptDisassemble(file.data(), uint32_t(file.size()), &dis));
        HandleClose(c);
        HandleClose(code);
    }
    SndOptionsClear();
    SndSettingsResetState();
}

}  // namespace
