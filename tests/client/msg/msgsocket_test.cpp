// A message connection over the executive's socket operations (a fake executive).
#include <gtest/gtest.h>

#include "client/msg/msgpack.h"
#include "client/msg/msgtest.h"
#include "platform/exec/exe.h"

using namespace msgtest;

namespace {

// Replaces three of the executive's socket operations with recording functions and checks that a
// message connection sends, shuts down and destroys its socket through them. The fakes keep their
// records in static members because the operations are plain function pointers, so Reset has to
// run before each use.
struct FakeExe {
    static inline Bytes sent;
    static inline std::vector<uint32_t> shutdownPosts;
    static inline uint32_t destroyed = 0;
    static inline ExeSocket* seen = nullptr;
    static uint32_t Send(ExeSocket* s, const void* data, uint32_t n) {
        seen = s;
        sent.insert(sent.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return 1;
    }
    static void Shutdown(ExeSocket* s, uint32_t post) { shutdownPosts.push_back(post); }
    static void Destroy(ExeSocket* s) { ++destroyed; }
    // Every run starts from nothing, so repeated runs see only their own calls.
    static void Reset() {
        sent.clear();
        shutdownPosts.clear();
        destroyed = 0;
        seen = nullptr;
    }
};

}  // namespace

TEST(MsgExeSocket, ConnectionSendsAndClosesThroughTheExecutive) {
    RegisterChannel();
    FakeExe::Reset();
    // Starts from the current table so that the operations not replaced keep working.
    ExeOpTable ops = ExeCurrentOps();
    ops.socketSend = FakeExe::Send;
    ops.socketShutdown = FakeExe::Shutdown;
    ops.socketDestroy = FakeExe::Destroy;
    const ExeOpTable previous = ExeInstallOps(ops);
    // A made-up handle: the fakes only store and compare it, never dereference it.
    auto* socket = reinterpret_cast<ExeSocket*>(uintptr_t(0x5000));

    const Bytes params = PeerDefaultParams();
    MsgConn* conn = MsgConnCreate(MsgSocketFromExe(socket), Channel, nullptr, uint32_t(params.size()), params.data(),
                                  0, nullptr);
    EXPECT_EQ(FakeExe::seen, socket);
    // Stops the test before the two indexed reads if too little was sent.
    ASSERT_GE(FakeExe::sent.size(), 2u);
    EXPECT_EQ(FakeExe::sent[0], 0);
    // The second byte of the opening is its total length, these two bytes included.
    EXPECT_EQ(FakeExe::sent[1], FakeExe::sent.size());
    MsgConnDestroy(conn, true);
    EXPECT_EQ(FakeExe::shutdownPosts, std::vector<uint32_t>{1});
    EXPECT_EQ(FakeExe::destroyed, 1u);
    // The table is shared by the whole process, so later tests would otherwise reach the fakes.
    ExeInstallOps(previous);
}
