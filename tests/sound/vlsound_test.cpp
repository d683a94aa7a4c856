// The sound tool run as a maintainer runs it, on files the test encodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sound/mp3testkit.h"
#include "support/tempdir.h"

namespace {

// Runs the tool through the shell with stderr folded into stdout, so the returned text holds error
// messages too. The status is what pclose gives, a wait status and not a plain exit code: 0 means
// a normal exit with code 0, and -1 stands for a pipe that did not open. The arguments go to the
// shell unquoted, so paths in them must hold no spaces.
std::string RunTool(const std::string& args, int* status) {
    const std::string command = std::string(VLSOUND_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    while (pipe && fgets(buf, sizeof(buf), pipe)) out += buf;
    *status = pipe ? pclose(pipe) : -1;
    return out;
}

// The casts to uint8_t keep a byte of 0x80 or more from being sign-extended into the higher bytes.
// For example 22 56 00 00 (hex) gives 0x5622, which is 22050. The caller must make sure that four
// bytes exist at the offset.
uint32_t Le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST(VlSound, DecodeAndInfo) {
    // One sampling rate for each MPEG version, because the version the tool prints follows from
    // the rate.
    struct Case {
        uint32_t rate;
        Mode mode;
        uint32_t kbps;
        const char* version;
    } cases[] = {
        {22050, Mode::Mono, 48, "2"},
        {44100, Mode::Joint, 128, "1"},
        {8000, Mode::Joint, 16, "2.5"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EncodeParams p;
        p.rate = c.rate;
        p.mode = c.mode;
        p.kbps = c.kbps;
        const uint32_t channels = c.mode == Mode::Mono ? 1 : 2;
        const std::vector<uint8_t> mp3 = EncodeMp3(MakePcm(Signal::Sweep, c.rate, channels, 0.3, 9), p);
        const std::string in = dir.Native("in.mp3"), wav = dir.Native("out.wav");
        WriteWholeFile(in, std::string(mp3.begin(), mp3.end()));
        // The in-process decode is the reference: the tool's samples and its frame count are both
        // held against it.
        const OurResult ours = OurDecode(mp3);

        int status = 0;
        RunTool("decode " + in + " " + wav, &status);
        ASSERT_EQ(status, 0) << c.rate;
        const std::string file = ReadWholeFile(wav);
        // The fixed offsets read below all lie in the 44-byte WAV header, so a shorter file has to
        // stop the test here.
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(file.compare(0, 4, "RIFF"), 0);
        EXPECT_EQ(file.compare(8, 8, "WAVEfmt "), 0);
        EXPECT_EQ(Le32(file, 24), c.rate);
        EXPECT_EQ(uint8_t(file[22]), channels);
        EXPECT_EQ(file.compare(36, 4, "data"), 0);
        // The data length is in bytes and a sample takes two, hence the doubling. The samples are
        // then compared as they lie in memory, which matches WAV's little-endian order on a
        // little-endian host.
        ASSERT_EQ(Le32(file, 40), ours.pcm.size() * 2);
        EXPECT_EQ(std::memcmp(file.data() + 44, ours.pcm.data(), ours.pcm.size() * 2), 0);

        const std::string info = RunTool("info " + in, &status);
        ASSERT_EQ(status, 0);
        const std::string expected = "rate " + std::to_string(c.rate) + "\nchannels " + std::to_string(channels) +
                                     "\nframes " + std::to_string(ours.frameBytes.size()) + "\nversion " +
                                     c.version + "\n";
        EXPECT_EQ(info, expected);
    }
}

TEST(VlSound, ScriptAssemblyAndDisassembly) {
    TempDir dir;
    const std::string text = dir.Native("s.txt"), out = dir.Native("s.scr");
    // The two names fill the 10 bytes of the first chunk: "a" and its end take 4, and #380003
    // becomes the units 0xD262 and 0x0105, which take 6 with their end. The code fills 9: push is
    // 2 followed by 5000 as 88 13 00 00, wait is 11, and jump is 9 with the two-byte offset 0 of
    // "again".
    WriteWholeFile(text, "; every five seconds\nname a\nname #380003\nagain:\n  push 5000\n  wait\n  jump again\n");
    int status = 0;
    RunTool("script-asm " + text + " " + out, &status);
    ASSERT_EQ(status, 0);
    // Written by hand: the chunk file header, the names (UTF-16, each ended by 0) and the code.
    const uint8_t expected[] = {'f', 'f', 'v', 'c', 8,
                                1, 0, 0, 0, 10, 0, 0, 0, 'a', 0, 0, 0, 0x62, 0xD2, 0x05, 0x01, 0, 0,
                                2, 0, 0, 0, 9, 0, 0, 0, 2, 0x88, 0x13, 0, 0, 11, 9, 0, 0};
    const std::string file = ReadWholeFile(out);
    ASSERT_EQ(file.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(file.data(), expected, sizeof expected), 0);
    // Printed back, the text assembles to the same bytes.
    const std::string printed = RunTool("script-dis " + out, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(printed.find("name #380003"), std::string::npos) << printed;
    // The assembled bytes keep no label names, so the label is printed from the offset it stands
    // at, here 0.
    EXPECT_NE(printed.find("jump at0"), std::string::npos) << printed;
    WriteWholeFile(text, printed);
    // A second output file is used, so the bytes of the first run cannot pass for the result of
    // this one.
    RunTool("script-asm " + text + " " + out + "2", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadWholeFile(out + "2"), file);
    // Faults name their line.
    WriteWholeFile(text, "push 1\nfly 3\n");
    // The first line is valid, which shows that the reported number follows the faulty line and is
    // not just the start of the text.
    const std::string error = RunTool("script-asm " + text + " " + out, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(VlSound, RefusesWhatItCannotRead) {
    TempDir dir;
    const std::string junk = dir.Native("junk.mp3");
    WriteWholeFile(junk, std::string(5000, 'x'));
    struct Case { std::string args; } cases[] = {
        {"info " + junk}, {"decode " + junk + " " + dir.Native("o.wav")}, {"info " + dir.Native("missing.mp3")},
        {"decode"}, {"nosuchcommand"},
    };
    for (const Case& c : cases) {
        int status = 0;
        const std::string out = RunTool(c.args, &status);
        EXPECT_NE(status, 0) << c.args;
        EXPECT_NE(out.find("vlsound"), std::string::npos) << c.args;
    }
}

}  // namespace
