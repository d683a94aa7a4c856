// The start-up steps told at the terminal: each line once, the wait for a file server
// with its retry time after every failed try, download progress at most once a
// second and only when it changed, and how the step ended.
#include "client/splash/dnsay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diag/tell.h"

namespace {

std::vector<std::string> g_lines;
void Keep(const char* line) { g_lines.emplace_back(line); }

struct Tick {
    DnSayStep step;
    const char16_t* server;  // null: a server is current; empty: none known yet
    uint32_t retryMs;
    uint32_t finished, bytes;  // of 4 files; downloading while finished < 4
    uint32_t nowMs;
    std::vector<std::string> said;
};

DnSayInput Input(const Tick& t) {
    DnSayInput in{};
    in.step = t.step;
    in.nowMs = t.nowMs;
    in.waiting.current = t.server == nullptr;
    if (t.server) std::u16string(t.server).copy(in.waiting.name, 31);
    in.waiting.retryMs = t.retryMs;
    if (t.step == DnSayStep::Files) {
        in.stats.created = 4;
        in.stats.finished = t.finished;
        in.stats.totalBytes = t.bytes;
    }
    return in;
}

std::string Progress(uint32_t finished, uint32_t kb) {
    return "Downloading the game files: " + std::to_string(finished) + " of 4 files, " + std::to_string(kb) +
           " KB received";
}

TEST(DnSay, TellsEachStepInWords) {
    const std::string wait = "Waiting for the file server 127.0.0.1:6112 (retry in 10 s)";
    const Tick ticks[] = {
        {DnSayStep::Server, u"", 0, 0, 0, 0, {"Looking for the file servers"}},
        {DnSayStep::Server, u"", 0, 0, 0, 5, {}},
        {DnSayStep::Server, u"127.0.0.1:6112", 10000, 0, 0, 10, {wait}},
        {DnSayStep::Server, u"127.0.0.1:6112", 9000, 0, 0, 1000, {}},  // counting down: quiet
        {DnSayStep::Server, u"127.0.0.1:6112", 0, 0, 0, 10010, {}},    // trying again
        {DnSayStep::Server, u"127.0.0.1:6112", 9600, 0, 0, 10400, {"Waiting for the file server 127.0.0.1:6112 (retry in 10 s)"}},
        {DnSayStep::Server, nullptr, 0, 0, 0, 12000, {"Connected to a file server; checking the game files"}},
        {DnSayStep::Files, nullptr, 0, 0, 2048, 12010, {Progress(0, 2)}},
        {DnSayStep::Files, nullptr, 0, 1, 40960, 12500, {}},  // within the second
        {DnSayStep::Files, nullptr, 0, 1, 40960, 13010, {Progress(1, 40)}},
        {DnSayStep::Files, nullptr, 0, 1, 40960, 15000, {}},  // nothing changed
        {DnSayStep::Files, nullptr, 0, 4, 81920, 15100, {}},  // all in: the end tells it
        {DnSayStep::Done, nullptr, 0, 0, 0, 16000, {"The game files are up to date"}},
        {DnSayStep::Done, nullptr, 0, 0, 0, 16010, {}},
    };
    const TellSink previous = TellSetSink(&Keep);
    DnSay say;
    for (const Tick& t : ticks) {
        g_lines.clear();
        say.Update(Input(t));
        EXPECT_EQ(g_lines, t.said) << "at " << t.nowMs;
    }
    TellSetSink(previous);
}

TEST(DnSay, InstallAndFailureSteps) {
    struct Case {
        std::vector<DnSayStep> steps;
        std::vector<std::string> said;
    } cases[] = {
        {{DnSayStep::InstallWaiting, DnSayStep::InstallWaiting, DnSayStep::Installing},
         {"The installation window asks for a folder; choose one to install the game", "Installing the game"}},
        {{DnSayStep::Stopped, DnSayStep::Stopped}, {"No file server can be reached"}},
    };
    const TellSink previous = TellSetSink(&Keep);
    for (const Case& c : cases) {
        g_lines.clear();
        DnSay say;
        for (DnSayStep step : c.steps) say.Update(DnSayInput{step, {true, {}, 0}, {}, 0});
        EXPECT_EQ(g_lines, c.said);
    }
    TellSetSink(previous);
}

}  // namespace
