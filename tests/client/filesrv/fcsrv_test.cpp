// File-server selection on a fake clock: host names and pools, connect limits, the
// early choice, waiting for the pools to settle, the keep margin, the port switch and
// its save to the settings profile, keep-alive and silence. The servers are sessions
// of the loopback peer's file-server role behind a fake socket layer.
#include "client/filesrv/fctest.h"

#include <algorithm>
#include <set>
#include <string>

#include "base/data/profile.h"
#include "base/file/fileid.h"
#include "base/time/exetime.h"
#include "support/loglines.h"

namespace fctest {
namespace {

FilePeerConfig Held() {
    FilePeerConfig c;
    c.answerHello = false;
    return c;
}

std::u16string ProfileName() {
    char16_t name[3];
    FileIdToName(1, name);
    return name;
}

TEST_F(FcSrvTest, TwelveHostNamesInThreePoolsOneConnectPerPool) {
    // Hosts 1, 2 and 3 lie in pools 0, 1 and 2.
    Start({{1, {2}}, {2, {3}}, {3, {4}}});
    std::vector<std::string> names = FilePeerResolvedNames();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (int n = 1; n <= 12; ++n) expected.push_back("File" + std::to_string(n) + ".velmora.test");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    std::set<uint32_t> hosts;
    for (FakeSock* s : net_.Pending()) {
        hosts.insert(s->Host());
        EXPECT_EQ(s->Port(), 6112u);
        const FileBytes opening = {0x01, 0, 0, 0, 0, 0xF1, 0, 0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(s->first, opening);
    }
    EXPECT_EQ(hosts, (std::set<uint32_t>{2, 3, 4}));
    EXPECT_EQ(FcSrvGetState(), uint32_t(FcSrvServersKnown));
    // Resolved hosts are never looked up again; the others wait 30 s between rounds.
    Tick(99);
    EXPECT_EQ(FilePeerResolvedNames().size(), 12u);
    Tick(1);
    WaitLookups();
    EXPECT_EQ(FilePeerResolvedNames().size(), 12u + 9u);
}

TEST_F(FcSrvTest, AtMostFiveConnectsPendingAndTwoPerPool) {
    Start({{1, {2, 3, 4}}, {2, {5, 6, 7}}, {3, {8, 9, 10}}});
    EXPECT_EQ(net_.Pending().size(), 3u);
    // A pool rests 5 s after each attempt.
    Tick(16);
    EXPECT_EQ(net_.Pending().size(), 3u);
    Tick(1);
    EXPECT_EQ(net_.Pending().size(), 5u);
    Tick(40);
    EXPECT_EQ(net_.Pending().size(), 5u);
    std::map<uint32_t, int> perPool;
    for (FakeSock* s : net_.Pending()) ++perPool[(s->Host() - 2) / 3];
    for (const auto& [pool, count] : perPool) EXPECT_LE(count, 2) << "pool " << pool;
}

TEST_F(FcSrvTest, AnAddressOfTwoPoolsKeepsTheSocketCountsRight) {
    // Hosts 1 and 2 (pools 0 and 1) both name 127.0.0.2; the second answer moves the
    // server to pool 1 while its connect, counted in pool 0, is pending.
    FilePeerResolveHold(2, true);
    Start({{1, {2}}, {2, {2}}}, false);
    WaitPending(1);
    FilePeerResolveHold(2, false);
    WaitLookups();
    ASSERT_EQ(net_.Pending().size(), 1u);
    net_.Complete(net_.Pending()[0]);  // nobody listens
    std::lock_guard hold(FcSrvState().lock);
    EXPECT_EQ(FcSrvState().poolSockets[0], 0u);
    EXPECT_EQ(FcSrvState().poolSockets[1], 0u);
    EXPECT_EQ(FcSrvState().pendingConnects, 0u);
    EXPECT_EQ(FcSrvState().servers.size(), 1u);
    EXPECT_EQ(FcSrvState().servers[0]->pool, 1u);
}

TEST_F(FcSrvTest, AnAnswerUnder200MsIsChosenAtOnce) {
    for (uint32_t end : {2u, 3u, 4u}) net_.Serve(end, 6112, Held());
    Start({{1, {2}}, {2, {3}}, {3, {4}}});
    for (FakeSock* s : net_.Pending()) net_.Complete(s);
    Answer(net_.Last(2), 180);
    ASSERT_EQ(g_told.chosen.size(), 1u);
    EXPECT_EQ(CurrentHost(), 2u);
    EXPECT_EQ(g_told.chosen[0].exeFileId, FilePeerProgramFileId) << "offset 28 replaces offset 12";
    EXPECT_EQ(g_told.chosen[0].depFileId, 0x3001u);
    EXPECT_EQ(g_told.chosen[0].third, 7u);
    EXPECT_EQ(FcSrvGetState(), uint32_t(FcSrvCurrent));
    // The others are closed; the 210 ms answer comes too late to matter.
    Answer(net_.Last(3), 30);
    EXPECT_EQ(CurrentHost(), 2u);
    EXPECT_EQ(g_told.chosen.size(), 1u);
    EXPECT_EQ(net_.OpenCount(), 1u);
}

TEST_F(FcSrvTest, ASlowAnswerWaitsUntilEveryPoolHasSettled) {
    for (uint32_t end : {2u, 3u, 4u}) net_.Serve(end, 6112, Held());
    Start({{1, {2}}, {2, {3}}, {3, {4}}});
    const uint32_t start = Now();
    for (FakeSock* s : net_.Pending()) net_.Complete(s);
    Answer(net_.Last(2), 250);
    EXPECT_TRUE(g_told.chosen.empty());
    while (g_told.chosen.empty() && uint32_t(ExeTimeDiff(Now(), start)) < 20000) Tick();
    ASSERT_EQ(g_told.chosen.size(), 1u);
    EXPECT_EQ(CurrentHost(), 2u);
    // Settled once the silent pools' attempts lie more than 3 s back.
    EXPECT_GT(uint32_t(ExeTimeDiff(Now(), start)), 3000u);
    EXPECT_LE(uint32_t(ExeTimeDiff(Now(), start)), 3300u);
}

struct KeepCase {
    uint32_t currentMs;     // the first answer
    uint32_t laterStartMs;  // when the second server's host resolves and its connect starts
    bool replaced;
};

class FcSrvKeep : public FcSrvTest, public ::testing::WithParamInterface<KeepCase> {};

// The second server answers 80 ms after its connect started, later than the first.
TEST_P(FcSrvKeep, TheCurrentServerIsKeptWithin50MsOfTheBest) {
    const KeepCase c = GetParam();
    net_.Serve(2, 6112, Held());
    net_.Serve(3, 6112, Held());
    FilePeerResolveHold(2, true);
    const uint32_t start = Now();
    Start({{1, {2}}, {2, {3}}}, false);
    // The first host resolves; the second one's look-up is held.
    WaitPending(1);
    Advance(c.laterStartMs);
    FilePeerResolveHold(2, false);
    WaitLookups();
    ASSERT_EQ(net_.Pending(3).size(), 1u);
    net_.Complete(net_.Last(2));
    Advance(c.currentMs - c.laterStartMs);
    Answer(net_.Last(2), 0);
    ASSERT_EQ(CurrentHost(), 2u);
    // The second connect was still pending, so the choice left it alone.
    net_.Complete(net_.Last(3));
    Advance(c.laterStartMs + 80 - uint32_t(ExeTimeDiff(Now(), start)));
    Answer(net_.Last(3), 0);
    EXPECT_EQ(CurrentHost(), c.replaced ? 3u : 2u);
    EXPECT_EQ(g_told.lost, c.replaced ? 1 : 0);
    EXPECT_EQ(g_told.chosen.size(), c.replaced ? 2u : 1u);
    EXPECT_EQ(net_.OpenCount(), 1u) << "one socket once a server is current";
}

INSTANTIATE_TEST_SUITE_P(Margin, FcSrvKeep,
                         ::testing::Values(KeepCase{120, 50, false}, KeepCase{140, 70, true}),
                         [](const ::testing::TestParamInfo<KeepCase>& info) {
                             return info.param.replaced ? std::string("ReplacedAt140") : std::string("KeptAt120");
                         });

// After a failed connect the next try goes to 80, and from 80 back to 6112; a port
// saved in the profile is tried first.
struct PortCase {
    uint32_t saved;  // 0: no profile
    std::vector<uint32_t> ports;
};
class FcSrvPortTest : public FcSrvTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(FcSrvPortTest, AFailedConnectSwitchesPortEachTime) {
    const PortCase& c = GetParam();
    if (c.saved) {
        HProfile profile = ProfileCreate();
        ProfileSetUInt(profile, u"File", u"ClientPort", c.saved, 0);
        ASSERT_TRUE(ProfileSave(profile, ProfileName().c_str()));
        HandleClose(profile);
    }
    Start({{1, {2}}});
    std::vector<uint32_t> ports;
    for (size_t attempt = 0; attempt < c.ports.size(); ++attempt) {
        std::vector<FakeSock*> pending = net_.Pending(2);
        for (int t = 0; pending.empty() && t < 100; ++t) {
            Tick();
            pending = net_.Pending(2);
        }
        ASSERT_EQ(pending.size(), 1u);
        ports.push_back(pending[0]->Port());
        net_.Complete(pending[0]);  // nobody listens: failed
    }
    EXPECT_EQ(ports, c.ports);
    EXPECT_EQ(FcGetClientPort(), c.saved ? c.saved : 6112u) << "no server answered: the port stays";
}

INSTANTIATE_TEST_SUITE_P(Ports, FcSrvPortTest,
                         ::testing::Values(PortCase{0, {6112, 80, 6112, 80}}, PortCase{80, {80, 6112, 80}},
                                           PortCase{7000, {7000, 80, 6112, 80}}),
                         [](const ::testing::TestParamInfo<PortCase>& info) {
                             return "Saved" + std::to_string(info.param.saved);
                         });

TEST_F(FcSrvTest, AServerDroppedAfterAnsweringKeepsItsPort) {
    net_.Serve(2, 6112);
    Start({{1, {2}}});
    FakeSock* first = net_.Pending(2)[0];
    net_.Complete(first);
    net_.Deliver(first);
    ASSERT_EQ(CurrentHost(), 2u);
    FcSrvAbandonCurrent();
    net_.Pump();
    EXPECT_EQ(g_told.lost, 1);
    EXPECT_TRUE(first->destroyed);
    EXPECT_EQ(FcSrvGetState(), uint32_t(FcSrvServersKnown));
    std::vector<FakeSock*> pending;
    for (int t = 0; pending.empty() && t < 100; ++t) {
        Tick();
        pending = net_.Pending(2);
    }
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]->Port(), 6112u) << "it answered: no reason to try the other port";
    // One that closes before answering is tried on the other port.
    net_.Complete(pending[0]);
    net_.Shutdown(pending[0]);
    net_.Pump();
    pending.clear();
    for (int t = 0; pending.empty() && t < 100; ++t) {
        Tick();
        pending = net_.Pending(2);
    }
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]->Port(), 80u);
}

TEST_F(FcSrvTest, PortEightyChosenIsSavedAfter17TicksAndUsedNextStart) {
    net_.Serve(2, 80);
    Start({{1, {2}}});
    net_.Complete(net_.Pending(2)[0]);  // 6112 fails
    while (net_.Pending(2).empty()) Tick();
    FakeSock* second = net_.Pending(2)[0];
    ASSERT_EQ(second->Port(), 80u);
    net_.Complete(second);
    net_.Deliver(second);
    ASSERT_EQ(CurrentHost(), 2u);
    EXPECT_EQ(FcGetClientPort(), 80u);
    Tick(16);
    EXPECT_EQ(files_.Get(ProfileName()), nullptr);
    Tick(1);
    ASSERT_NE(files_.Get(ProfileName()), nullptr);
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileLoad(profile, ProfileName().c_str()));
    EXPECT_EQ(ProfileGetUInt(profile, u"File", u"ClientPort", 0, 0), 80u);
    HandleClose(profile);

    FcSrvShutdown();
    started_ = false;
    FcSrvResetForTest();
    EXPECT_EQ(FcGetClientPort(), 6112u);
    Start({{1, {2}}});
    EXPECT_EQ(FcGetClientPort(), 80u);
    ASSERT_FALSE(net_.Pending(2).empty());
    EXPECT_EQ(net_.Pending(2)[0]->Port(), 80u);
}

TEST_F(FcSrvTest, KeepAliveAndSilence) {
    net_.Serve(2, 6112);
    Start({{1, {2}}});
    FakeSock* sock = net_.Pending(2)[0];
    net_.Complete(sock);
    net_.Deliver(sock);
    ASSERT_EQ(CurrentHost(), 2u);
    // Idle: a keep-alive after 300 s of quiet; its answer counts as traffic.
    Tick(1000);
    auto count = [&](uint8_t type) {
        return std::count_if(sock->session->Packets().begin(), sock->session->Packets().end(),
                             [type](const FilePeerPacket& p) { return p.type == type; });
    };
    EXPECT_EQ(count(8), 1);
    for (int t = 0; t < 2400; ++t) {
        net_.Deliver(sock);
        Tick();
    }
    EXPECT_EQ(CurrentHost(), 2u) << "answered keep-alives keep it";
    EXPECT_EQ(count(8), 3);
    net_.Deliver(sock);
    // Files outstanding: 30 s without data drop it.
    FcSrvSetFilesOutstanding(true);
    Tick(99);
    EXPECT_EQ(CurrentHost(), 2u);
    Tick(1);
    EXPECT_EQ(CurrentHost(), 0u);
    EXPECT_EQ(g_told.lost, 1);
    EXPECT_TRUE(sock->destroyed);
}

TEST_F(FcSrvTest, SilentForSixMinutesWithoutFiles) {
    FilePeerConfig mute;
    net_.Serve(2, 6112, mute);
    Start({{1, {2}}});
    FakeSock* sock = net_.Pending(2)[0];
    net_.Complete(sock);
    net_.Deliver(sock);
    ASSERT_EQ(CurrentHost(), 2u);
    Tick(1199);  // keep-alives go out but their answers never arrive
    EXPECT_EQ(CurrentHost(), 2u);
    Tick(1);
    EXPECT_EQ(CurrentHost(), 0u);
}

}  // namespace
}  // namespace fctest
