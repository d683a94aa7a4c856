// The password reader: a piped line is taken as typed, so a password never has to be
// given on the command line.
#include "ui/pregame/posix/uiterminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A pipe holding the given bytes, closed for writing; returns its read end.
int PipeOf(const std::string& bytes) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(ends[1]);
    return ends[0];
}

struct LineCase {
    const char* name;
    std::string input;
    uint32_t units;
    std::u16string expected;
    bool got;
};

class UiTerminalLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(UiTerminalLineTest, DecodesOneLine) {
    const LineCase& c = GetParam();
    const int fd = PipeOf(c.input);
    char16_t out[64];
    out[0] = u'?';
    EXPECT_EQ(UiTerminalReadLine(fd, out, c.units), c.got);
    close(fd);
    EXPECT_EQ(std::u16string(out), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UiTerminalLineTest,
    ::testing::Values(LineCase{"Plain", "velmora\nnext line\n", 64, u"velmora", true},
                      LineCase{"NoNewline", "velmora", 64, u"velmora", true},
                      LineCase{"CarriageReturn", "velmora\r\n", 64, u"velmora", true},
                      LineCase{"Utf8", "p\xC3\xA4ss\xE2\x82\xAC\xF0\x9F\x94\x91\n", 64, u"p\u00e4ss\u20ac\U0001F511", true},
                      // A pair that does not fit is left out whole, never cut in half.
                      LineCase{"CutAtWholeCharacter", "ab\xF0\x9F\x94\x91\n", 4, u"ab", true},
                      LineCase{"Empty", "\n", 64, u"", false},
                      LineCase{"NothingAtAll", "", 64, u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With a pipe on standard input no terminal is opened and no prompt written.
TEST(UiTerminalPasswordTest, TakesAPipedLineFromStandardInput) {
    const int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    const int fd = PipeOf("s3cret\n");
    ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
    close(fd);
    char16_t out[32];
    const bool got = UiTerminalReadPassword("Password: ", out, 32);
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_TRUE(got);
    EXPECT_EQ(std::u16string(out), u"s3cret");
}

}  // namespace
