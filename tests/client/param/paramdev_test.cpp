// Developer switches beside the fixed switch table: found as switch words only, and
// passed by the table's parser without a word to the player or a refusal in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/param/param.h"
#include "client/param/param_internal.h"
#include "client/param/paramdev.h"
#include "support/loglines.h"

namespace {

TEST(ParamDev, FireworksIsFoundAsASwitchWordOnly) {
    struct Case {
        const char16_t* line;
        bool on;
    } cases[] = {
        {u"/opt/velmora/Velmora -authsrv=127.0.0.1:6112 -fireworks", true},
        {u"Velmora /FireWorks -windowed", true},
        {u"Velmora \"-fireworks\"", true},
        {u"Velmora -character=fireworks", false},
        {u"Velmora fireworks", false},
        {u"Velmora -fireworksx -fire", false},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParamDevIn(c.line, ParamDevFireworks), c.on) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    EXPECT_FALSE(ParamDevIn(nullptr, ParamDevFireworks));
    EXPECT_FALSE(ParamDevIn(u"-fireworks", ParamDevSwitchCount));
}

TEST(ParamDev, TheTablesParserPassesItSilentlyAndKeepsTheOthers) {
    LogLines log;
    ParamInitFromText(u"-fireworks -windowed -fps=30");
    for (const std::string& line : log.Take()) EXPECT_EQ(line.find("fireworks"), std::string::npos) << line;
    EXPECT_EQ(ParamGetFlag(ParamWindowed), 1u);
    EXPECT_EQ(ParamGetNumber(ParamFps), 30u);
    // A mistyped developer switch is still told as unknown.
    LogLines said(1);
    ParamInitFromText(u"-firework");
    EXPECT_EQ(said.Take(), std::vector<std::string>{"Unknown switch -firework: run with -help for the list of switches"});
    ParamReset();
}

}  // namespace
