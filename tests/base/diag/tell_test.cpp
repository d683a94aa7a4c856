// Lines for the player: each reaches the sink once and the log at level 1, wide texts
// are narrowed as UTF-8, a long line is cut to the buffer, and without a sink the
// line still reaches the log.
#include "base/diag/tell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/loglines.h"

namespace {

std::vector<std::string> g_said;
void Keep(const char* line) { g_said.emplace_back(line); }

TEST(Tell, ReachesTheSinkAndTheLog) {
    struct Case {
        bool sink;
        std::string said;
    } cases[] = {{true, "Waiting for the file server 127.0.0.1:6112 (retry in 10 s)"}, {false, "Logging in as \xC3\xA9mile"}};
    for (const Case& c : cases) {
        g_said.clear();
        const TellSink previous = TellSetSink(c.sink ? &Keep : nullptr);
        LogLines log(1);
        if (c.sink) TellPrintfA("Waiting for the file server %S (retry in %u s)", u"127.0.0.1:6112", 10u);
        else TellPrintfA("Logging in as %S", u"\u00e9mile");
        TellSetSink(previous);
        EXPECT_EQ(g_said, c.sink ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        const std::vector<std::string> lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        if (c.sink) {
            EXPECT_EQ(lines[0], c.said);
        }
    }
}

TEST(Tell, LongLinesAreCut) {
    g_said.clear();
    const TellSink previous = TellSetSink(&Keep);
    TellPrintfA("%s", std::string(3 * TellTextChars, 'x').c_str());
    TellSetSink(previous);
    ASSERT_EQ(g_said.size(), 1u);
    EXPECT_EQ(g_said[0], std::string(TellTextChars - 1, 'x'));
}

}  // namespace
