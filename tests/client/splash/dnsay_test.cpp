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

// The file-content client's counters at one tick: records created and finished, those
// finished without a download, and the bytes received since start-up.
struct Counts {
    uint32_t created, finished, stored, bytes;
};

struct Tick {
    DnSayStep step;
    const char16_t* server;  // null: a server is current; empty: none known yet
    uint32_t retryMs;
    Counts counts;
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
    in.stats.created = t.counts.created;
    in.stats.finished = t.counts.finished;
    in.stats.finishedNoDownload = t.counts.stored;
    in.stats.totalBytes = t.counts.bytes;
    return in;
}

std::string Progress(uint32_t finished, uint32_t of, uint32_t kb) {
    return "Downloading the game files: " + std::to_string(finished) + " of " + std::to_string(of) + " files, " +
           std::to_string(kb) + " KB received";
}

void TellTicks(const std::vector<Tick>& ticks) {
    const TellSink previous = TellSetSink(&Keep);
    DnSay say;
    for (const Tick& t : ticks) {
        g_lines.clear();
        say.Update(Input(t));
        EXPECT_EQ(g_lines, t.said) << "at " << t.nowMs;
    }
    TellSetSink(previous);
}

// Before the download begins the client has fetched the dependency list (one record,
// 4 KB): it is no part of what the start window fetches.
constexpr Counts kListIn = {1, 1, 0, 4096};

TEST(DnSay, TellsEachStepInWords) {
    const std::string wait = "Waiting for the file server 127.0.0.1:6112 (retry in 10 s)";
    TellTicks({
        {DnSayStep::Server, u"", 0, {}, 0, {"Looking for the file servers"}},
        {DnSayStep::Server, u"", 0, {}, 5, {}},
        {DnSayStep::Server, u"127.0.0.1:6112", 10000, {}, 10, {wait}},
        {DnSayStep::Server, u"127.0.0.1:6112", 9000, {}, 1000, {}},  // counting down: quiet
        {DnSayStep::Server, u"127.0.0.1:6112", 0, {}, 10010, {}},    // trying again
        {DnSayStep::Server, u"127.0.0.1:6112", 9600, {}, 10400, {wait}},
        {DnSayStep::Server, nullptr, 0, kListIn, 12000, {"Connected to a file server; checking the game files"}},
        {DnSayStep::Files, nullptr, 0, {5, 1, 0, 4096}, 12010, {Progress(0, 4, 0)}},
        {DnSayStep::Files, nullptr, 0, {5, 2, 0, 4096 + 40960}, 12500, {}},  // within the second
        {DnSayStep::Files, nullptr, 0, {5, 2, 0, 4096 + 40960}, 13010, {Progress(1, 4, 40)}},
        {DnSayStep::Files, nullptr, 0, {5, 2, 0, 4096 + 40960}, 15000, {}},  // nothing changed
        // One was found stored after all: the download is one file shorter.
        {DnSayStep::Files, nullptr, 0, {5, 3, 1, 4096 + 61440}, 15100, {Progress(1, 3, 60)}},
        {DnSayStep::Files, nullptr, 0, {5, 5, 1, 4096 + 81920}, 15200, {}},  // all in: the end tells it
        {DnSayStep::Done, nullptr, 0, {5, 5, 1, 4096 + 81920}, 16000,
         {"Downloaded 3 files (80 KB); the game files are up to date"}},
        {DnSayStep::Done, nullptr, 0, {5, 5, 1, 4096 + 81920}, 16010, {}},
    });
}

// The end line says what the download did; the count and the bytes agree with the last
// progress line however fast the files came.
TEST(DnSay, EndTellsWhatWasFetched) {
    struct Case {
        const char* what;
        std::vector<Counts> files;  // the Files ticks, a second apart
        Counts end;
        std::vector<std::string> said;
    } cases[] = {
        {"every file already stored", {kListIn}, kListIn, {"The game files are up to date"}},
        {"every file found stored while it was asked for",
         {{3, 1, 0, 4096}},
         {3, 3, 2, 4096},
         {Progress(0, 2, 0), "The game files are up to date"}},
        {"done within the first second",
         {{8, 1, 0, 4124}},
         {8, 8, 0, 6808},
         {Progress(0, 7, 0), "Downloaded 7 files (3 KB); the game files are up to date"}},
        {"one small file", {{2, 1, 0, 4096}, {2, 2, 0, 4196}}, {2, 2, 0, 4196},
         {Progress(0, 1, 0), "Downloaded 1 file (1 KB); the game files are up to date"}},
        {"the list itself still arriving when the download began",
         {{4, 0, 0, 0}, {4, 2, 1, 8192}},
         {4, 4, 1, 12288},
         {Progress(0, 4, 0), Progress(1, 3, 8), "Downloaded 3 files (12 KB); the game files are up to date"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TellSink previous = TellSetSink(&Keep);
        g_lines.clear();
        DnSay say;
        uint32_t now = 0;
        for (const Counts& counts : c.files) {
            say.Update(Input({DnSayStep::Files, nullptr, 0, counts, now, {}}));
            now += 1000;
        }
        say.Update(Input({DnSayStep::Done, nullptr, 0, c.end, now, {}}));
        TellSetSink(previous);
        std::vector<std::string> expected{"Connected to a file server; checking the game files"};
        expected.insert(expected.end(), c.said.begin(), c.said.end());
        EXPECT_EQ(g_lines, expected);
    }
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
