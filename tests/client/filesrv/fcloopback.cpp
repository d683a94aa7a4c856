/*
 * Redirects the executive's connects to a test peer and replaces its clock with a counter. The
 * constructor stores the peer's port, then installs a copy of the operation table with its own
 * connect in it; that function changes the port and passes the call to the saved table, which the
 * destructor reinstalls.
 */
#include "client/filesrv/fcloopback.h"

#include <atomic>
#include <thread>

#include "base/time/exetime_internal.h"
#include "client/filesrv/fcsrv.h"
#include "peer/filepeer.h"
#include "platform/exec/exe.h"
#include "platform/os/osdns.h"

namespace {

std::atomic<uint32_t> g_loopbackRaw{1000};
uint32_t LoopbackRaw() { return g_loopbackRaw; }

ExeOpTable g_loopbackReal;
uint16_t g_loopbackPort = 0;
uint32_t LoopbackConnect(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc, uintptr_t user,
                         const void* first, uint32_t firstLength, uint32_t sendBuffer, uint32_t receiveBuffer) {
    // The caller's address is const, so the port is changed in a copy; other ports pass through
    // untouched.
    ExeNetAddr mapped = *addr;
    if (ExeAddrGetPort(&mapped) == FcPortPrimary) ExeAddrSetPort(g_loopbackPort, &mapped);
    return g_loopbackReal.socketConnect(outId, &mapped, proc, user, first, firstLength, sendBuffer, receiveBuffer);
}

}  // namespace

FcLoopback::FcLoopback(uint16_t peerPort, uint32_t peerAddress) {
    g_loopbackPort = peerPort;
    ExeTimeSetRawSourceForTest(&LoopbackRaw);
    ExeOpTable ops = ExeCurrentOps();
    ops.socketConnect = &LoopbackConnect;
    g_loopbackReal = ExeInstallOps(ops);
    DnsSetNetwork("velmora", "test");
    FilePeerResolve({{1, {peerAddress}}});
}

FcLoopback::~FcLoopback() {
    FilePeerResolveReset();
    ExeInstallOps(g_loopbackReal);
    ExeTimeSetRawSourceForTest(nullptr);
}

// The counter carries over from one instance to the next.
void FcLoopback::Advance(uint32_t ms) { g_loopbackRaw += ms; }

bool FcLoopback::Await(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // bound.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
