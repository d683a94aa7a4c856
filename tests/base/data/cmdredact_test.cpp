// Secret switch values in logged command lines: every form the parser takes a value
// in (after '=' or ':', glued to the name, the next word, inside quotes, after booleans
// run together, any case) comes out hidden; other switches and words pass unchanged.
#include <gtest/gtest.h>

#include <string>

#include "base/data/cmdredact.h"

namespace {

const CmdOption kTable[] = {
    {CmdTypeString | CmdFlagSecret, u"password", 1},
    {CmdTypeString, u"email", 2},
    {CmdTypeBool, u"mute", 3},
    {CmdTypeString | CmdFlagSecret, u"token", 4},
};

class CmdRedactTest : public ::testing::Test {
protected:
    void SetUp() override { CmdRedactSetTable(kTable, 4); }
    void TearDown() override { CmdRedactSetTable(nullptr, 0); }
    static std::string Redact(const char* line, uint32_t size = 256) {
        char out[256];
        const uint32_t n = CmdRedactLine(out, size, line);
        EXPECT_EQ(n, std::string(out).size());
        return out;
    }
};

TEST_F(CmdRedactTest, SecretValuesAreHiddenInEveryForm) {
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"\"/opt/vl/Velmora\" -email=a@b.c -password=hunter2 -fps 60",
         "\"/opt/vl/Velmora\" -email=a@b.c -password=*** -fps 60"},
        {"-password:hunter2", "-password:***"},
        {"/PassWord=hunter2", "/PassWord=***"},
        {"-passwordhunter2 -mute", "-password*** -mute"},
        {"-password hunter2 -mute", "-password *** -mute"},
        {"-password \"two words\" -mute", "-password *** -mute"},
        {"\"-password=two words\" x", "\"-password=***\" x"},
        {"-mutepassword=hunter2", "-mutepassword=***"},
        {"-password= -token=abc", "-password=*** -token=***"},
        {"-email=password", "-email=password"},   // a value, not a switch
        {"password=hunter2", "password=hunter2"},  // no switch prefix
        {"-password", "-password"},                // nothing follows
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Redact(c.line), c.shown) << c.line;
}

TEST_F(CmdRedactTest, WithoutATableOrIntoASmallBufferNothingLeaks) {
    EXPECT_EQ(Redact("-password=hunter2", 12), "-password=*");
    EXPECT_EQ(Redact("-password=hunter2", 1), "");
    char untouched = 'x';
    EXPECT_EQ(CmdRedactLine(&untouched, 0, "-password=hunter2"), 0u);
    EXPECT_EQ(untouched, 'x');
    CmdRedactSetTable(nullptr, 0);
    EXPECT_EQ(Redact("-password=hunter2"), "-password=hunter2") << "no table: nothing is marked";
}

}  // namespace
