// An idle client in game costs little: the game context runs on the executive's own
// workers against the local server's roles on a loopback port, the character stands
// in the map with no input, and over 5 s the client threads' CPU time stays under 5 %
// of one core at the default frame cap (a worker polling without pause takes a whole one)
// and they wake at most four times a frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/diag/tell.h"
#include "client/auth/gcauth.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcconn_internal.h"
#include "client/download/dnapi.h"
#include "client/filesrv/fcsrv.h"
#include "client/login/gclogin.h"
#include "client/main/main.h"
#include "client/param/param.h"
#include "client/param/param_internal.h"
#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "peer/localserver.h"
#include "platform/event/evt.h"
#include "platform/event/evt_internal.h"
#include "platform/exec/exe.h"
#include "platform/exec/exe_internal.h"
#include "ui/pregame/uipregame.h"
#include "ui/pregame/clientsetup.h"
#include "ui/pregame/uistart.h"

namespace {

std::atomic<bool> g_inGame{false};
// What the client said last: the flow's step is gone once the context has shut down.
std::mutex g_idleSaidLock;
std::string g_idleSaidLast;
void WatchLines(const char* line) {
    if (std::strncmp(line, "In game:", 8) == 0) g_inGame = true;
    std::lock_guard lock(g_idleSaidLock);
    g_idleSaidLast = line;
}

// What each of the client's own threads (the executive's workers, socket, timer and
// look-up threads) has used so far, by thread id: its CPU time, to the nanosecond where
// the kernel keeps it per thread (clock ticks otherwise), and how often it went to
// sleep of its own accord. The local server's roles share the process but are not the
// client.
struct IdleUse {
    double cpu = 0;
    uint64_t sleeps = 0;
};
std::map<std::string, IdleUse> IdleClientUse() {
    const long ticks = sysconf(_SC_CLK_TCK);
    std::map<std::string, IdleUse> use;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        if (comm.rfind("W9x", 0) != 0 && comm.rfind("Exe", 0) != 0) continue;
        IdleUse& u = use[task.path().filename().string()];
        std::ifstream schedFile(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (schedFile >> ns) {
            u.cpu = double(ns) * 1e-9;
        } else {
            std::ifstream statFile(task.path() / "stat");
            std::string stat((std::istreambuf_iterator<char>(statFile)), {});
            // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
            std::istringstream rest(stat.substr(stat.rfind(')') + 2));
            std::string field;
            unsigned long long utime = 0, stime = 0;
            for (int k = 3; k <= 15 && rest >> field; ++k) {
                if (k == 14) utime = std::stoull(field);
                if (k == 15) stime = std::stoull(field);
            }
            u.cpu = double(utime + stime) / double(ticks);
        }
        std::ifstream statusFile(task.path() / "status");
        for (std::string line; std::getline(statusFile, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.sleeps = std::stoull(line.substr(24));
    }
    return use;
}

// The use between two readings, summed over the threads alive at the second (a thread
// started meanwhile counts from nothing).
IdleUse IdleUsedBetween(const std::map<std::string, IdleUse>& before, const std::map<std::string, IdleUse>& after) {
    IdleUse sum;
    for (const auto& [tid, now] : after) {
        const auto was = before.find(tid);
        const IdleUse then = was == before.end() ? IdleUse{} : was->second;
        sum.cpu += now.cpu - then.cpu;
        sum.sleeps += now.sleeps - then.sleeps;
    }
    return sum;
}

TEST(IdleClient, InGameUsesUnderFivePercentOfACore) {
    LocalServerConfig config;
    config.port = 0;
    auto server = std::make_unique<LocalServer>(config);
    ASSERT_NE(server->Port(), 0u);
    MainHostOps host{};
    clientsetup::Start(uint16_t(server->Port()), &host);
    g_inGame = false;
    const TellSink previous = TellSetSink(&WatchLines);
    // Also when a check below fails: later tests in the process start from none of this.
    struct IdleCleanup {
        TellSink previous;
        std::unique_ptr<LocalServer>& server;
        ~IdleCleanup() {
            TellSetSink(previous);
            server.reset();
            clientsetup::Stop();
            EvtSetFramePeriod(0);
        }
    } cleanup{previous, server};

    // As a fresh process has it: the scheduler no longer ending (an earlier run's quit
    // left it so, and a context made then is dropped unrun).
    EvtResetForTest();
    // As the start hook does: the default frame cap, then the game's context.
    EvtSetFramePeriod(MainDefaultFps);
    StartupConfig start;
    MainReadStartupConfig(&start);
    ExeResetQuitForTest();
    EvtCreateContext(&MainStartUi, sizeof start, &start, nullptr);

    // The share is taken over the wall time that really passed between the readings: on
    // a loaded machine the watcher's own sleep may end late.
    IdleUse used;
    double wall = 0;
    std::thread watcher([&] {
        for (int i = 0; i < 3000 && !g_inGame; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (g_inGame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the map entry settles
            const auto before = IdleClientUse();
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            const auto after = IdleClientUse();
            wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            used = IdleUsedBetween(before, after);
        }
        EvtQuit();
    });
    ExeMainWait();  // until the context has shut down
    watcher.join();

    std::string said;
    {
        std::lock_guard lock(g_idleSaidLock);
        said = g_idleSaidLast;
    }
    ASSERT_TRUE(g_inGame) << "the character never appeared; the client said last: " << said;
    ASSERT_GT(wall, 0.0);
    const double share = used.cpu / wall, wakes = double(used.sleeps) / wall;
    std::printf("idle in game: %.3f s of CPU in %.2f s (%.1f %% of one core), %.0f wake-ups a second\n", used.cpu,
                wall, share * 100, wakes);
    EXPECT_LT(share, 0.05) << "more than 5 % of one core while idle";
    // Load cannot raise how often the client wakes: a worker that polls with short pauses
    // instead of sleeping until its frame shows here however fast the machine is.
    EXPECT_LT(wakes, 4.0 * MainDefaultFps) << "more than four wake-ups a frame while idle";
}

}  // namespace
