// The file-server side over real loopback sockets: the executive's socket and look-up
// threads against the test peer's file-server role listening on 127.0.0.2. Connects
// to port 6112 there are sent to the peer's port; the clock is the fake source.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "client/filesrv/fcloopback.h"
#include "client/filesrv/fcsrv.h"
#include "client/filesrv/fcsrv_internal.h"
#include "peer/filepeer.h"
#include "platform/exec/exe.h"

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
struct Seen {
    std::vector<FcServerInfo> chosen;
    std::vector<FcReceivedFile> files;
    std::vector<uint32_t> cancels;
    int lost = 0;
} g_seen;

template <class F>
void Note(F f) {
    {
        std::lock_guard hold(g_lock);
        f();
    }
    g_changed.notify_all();
}

const FcSrvClient kClient{
    [](const FcServerInfo& info) { Note([&] { g_seen.chosen.push_back(info); }); },
    [] { Note([] { ++g_seen.lost; }); },
    [](FcReceivedFile* file) {
        Note([&] { g_seen.files.push_back(std::move(*file)); });
        return true;
    },
    [](uint32_t id) { Note([&] { g_seen.cancels.push_back(id); }); },
};

// Generous: the sockets' threads may wait seconds for a core on a loaded machine, and
// only a failing test waits it out.
constexpr auto kFpWait = std::chrono::seconds(20);

bool WaitSeen(const std::function<bool()>& done) {
    std::unique_lock hold(g_lock);
    return g_changed.wait_for(hold, kFpWait, done);
}

// The client has read the server's last answer: data sets the time of the last receive
// to that of the last keep-alive, which a keep-alive sent since moved on alone.
bool WaitKeepAliveAnswered() {
    const auto end = std::chrono::steady_clock::now() + kFpWait;
    for (;;) {
        {
            FcSrvShared& s = FcSrvState();
            std::lock_guard hold(s.lock);
            if (s.current && s.current->lastReceive == s.current->lastKeepAlive) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(FcPeer, DownloadOverLoopbackSockets) {
    FileBytes content(70000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i ^ (i >> 9));
    FilePeerConfig config;
    config.dataChunk = 32768;
    config.files[0x60] = FilePeerMakeFile(0x60, content, content);
    FilePeer peer(config, 0x7F000002);
    g_seen = Seen{};

    const FcLoopback loopback(peer.Port(), 0x7F000002);
    FcSrvSetClient(&kClient);
    FcSrvUseManualServiceForTest(true);
    FcSrvResetForTest();
    FcSrvStartup(false);

    ASSERT_TRUE(WaitSeen([] { return !g_seen.chosen.empty(); }));
    EXPECT_EQ(g_seen.chosen[0].exeFileId, FilePeerProgramFileId);
    ASSERT_TRUE(peer.WaitFor([](const FilePeerSession& s) { return !s.Packets().empty(); }));
    peer.With([](FilePeerSession* s) {
        EXPECT_EQ(s->Opening(), (FileBytes{1, 0, 0, 0, 0}));
        EXPECT_EQ(s->Packets()[0].bytes, (FileBytes{0xF1, 0, 0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    });

    // 70000 bytes in two full-size data packets and a short one, through 2920-byte reads.
    const FcRequestPair pair{0x60, 0};
    ASSERT_TRUE(FcSrvSendRequest(&pair, 1));
    ASSERT_TRUE(WaitSeen([] { return !g_seen.files.empty(); }));
    {
        std::lock_guard hold(g_lock);
        const FcReceivedFile& file = g_seen.files[0];
        EXPECT_EQ(file.fileId, 0x60u);
        EXPECT_EQ(file.size, 70000u);
        EXPECT_EQ(file.checksum, config.files[0x60].checksum);
        EXPECT_TRUE(std::equal(file.data.begin(), file.data.end(), content.begin(), content.end()));
    }
    EXPECT_TRUE(peer.WaitFor([](const FilePeerSession& s) { return s.AckedBytes() == 70000; }));

    ASSERT_TRUE(FcSrvSendCancel());
    ASSERT_TRUE(WaitSeen([] { return !g_seen.cancels.empty(); }));
    EXPECT_EQ(g_seen.cancels[0], 0x60u);

    // Quiet for 300 s: a keep-alive goes out.
    FcLoopback::Advance(300000);
    FcSrvServiceTick();
    EXPECT_TRUE(peer.WaitFor([](const FilePeerSession& s) {
        for (const FilePeerPacket& p : s.Packets())
            if (p.type == 8) return true;
        return false;
    }));
    // Its answer is read before the server falls silent: read after the clock moves on
    // below, it would count as the server speaking then.
    EXPECT_TRUE(WaitKeepAliveAnswered());

    // A silent server while files are outstanding is dropped after 30 s.
    peer.SetSilent(true);
    FcSrvSetFilesOutstanding(true);
    FcLoopback::Advance(30000);
    FcSrvServiceTick();
    EXPECT_EQ(g_seen.lost, 1);
    const auto end = std::chrono::steady_clock::now() + kFpWait;
    while (!peer.PeerClosed() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(peer.PeerClosed());

    FcSrvShutdown();
    FcSrvSetClient(nullptr);
    FcSrvUseManualServiceForTest(false);
    FcSrvResetForTest();
}

}  // namespace
