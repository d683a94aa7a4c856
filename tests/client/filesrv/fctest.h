// Shared fixture of the file-server tests: a fake clock (the executive's millisecond
// source), a fake socket layer in the executive's table whose far ends are sessions
// of the loopback peer's file-server role, driven step by step from the test thread,
// the peer's resolver for "File1".."File12", in-memory archive files for the settings
// profile, and a file-content client that records what it is told.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "base/file/memfiles.h"
#include "client/filesrv/fcsrv.h"
#include "client/filesrv/fcsrv_internal.h"
#include "peer/filepeer.h"
#include "platform/exec/exe.h"
#include "platform/exec/exesock.h"

namespace fctest {

inline uint32_t Loop(uint32_t last) { return 0x7F000000u | last; }

// One connect the client started, and the server session at its far end.
struct FakeSock {
    uint32_t id = 0;
    ExeNetAddr addr{};
    ExeSocketNotifyProc proc = nullptr;
    uintptr_t user = 0;
    uintptr_t word = 0;  // the socket's user word, 0 until the owner sets it
    FileBytes first;
    enum State { Pending, Open, Failed, Closed } state = Pending;
    bool shut = false;
    bool destroyed = false;
    std::unique_ptr<FilePeerSession> session;
    FileBytes held;  // server bytes the client has not consumed
    std::vector<size_t> sends;  // the size of each send of the client
    uint32_t Host() const { return addr.address >> 24; }
    uint32_t Port() const { return ExeAddrGetPort(&addr); }
    ExeSocket* Handle() { return reinterpret_cast<ExeSocket*>(this); }
};

class FakeNet {
public:
    FakeNet();
    ~FakeNet();
    // A server at 127.0.0.last on that port; a connect anywhere else fails.
    void Serve(uint32_t last, uint32_t port, FilePeerConfig config = {}) { servers_[{last, port}] = config; }
    // The connects still pending towards 127.0.0.last (any host: 0).
    std::vector<FakeSock*> Pending(uint32_t last = 0);
    FakeSock* Last(uint32_t last);  // the latest connect towards it
    // Ends a pending connect: connected when a server listens there, else failed.
    void Complete(FakeSock* sock);
    // Hands the client what the session has written since.
    void Deliver(FakeSock* sock);
    // Delivers the closes the client's shut-downs queued.
    void Pump();
    // The server closes the connection; Pump delivers the close.
    void Shutdown(FakeSock* sock) { Shutdown(sock->Handle(), 1); }
    size_t OpenCount() const;
    std::vector<std::unique_ptr<FakeSock>> socks;

private:
    static uint32_t Connect(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc, uintptr_t user,
                            const void* first, uint32_t firstLength, uint32_t, uint32_t);
    static void Abort(ExeSocketNotifyProc proc, uint32_t id);
    static uint32_t Send(ExeSocket* socket, const void* data, uint32_t length);
    static void Shutdown(ExeSocket* socket, uint32_t post);
    static void Destroy(ExeSocket* socket);
    static void Sleep(uint32_t ms);
    static inline FakeNet* current_ = nullptr;
    ExeOpTable previous_{};
    std::map<std::pair<uint32_t, uint32_t>, FilePeerConfig> servers_;
    std::vector<FakeSock*> closing_;
    uint32_t nextId_ = 1;
};

// What the file-content client was told.
struct Told {
    std::vector<FcServerInfo> chosen;
    int lost = 0;
    std::vector<FcReceivedFile> files;
    std::vector<uint32_t> cancels;
    bool known = true;
};
inline Told g_told;

class FcSrvTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Resolves the hosts (host number -> 127.0.0.x ends) and starts.
    void Start(const std::map<uint32_t, std::vector<uint32_t>>& hosts, bool waitLookups = true);
    void WaitLookups();
    void WaitPending(size_t connects);
    void Advance(uint32_t ms);
    // Service ticks of 300 ms each.
    void Tick(uint32_t count = 1);
    uint32_t Now();
    FcServer* Current();
    uint32_t CurrentHost();
    // A connect completed and its server's information delivered after `ms`.
    void Answer(FakeSock* sock, uint32_t ms);

    MemFiles files_;
    FakeNet net_;
    bool started_ = false;
};

}  // namespace fctest
