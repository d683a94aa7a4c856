// Inside the file-server side: the server records, the shared state under the server
// lock, the helpers its files share, and the test seams. Only src/client/filesrv and
// its tests include this header.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "client/filesrv/fcproto.h"
#include "client/filesrv/fcsrv.h"
#include "platform/exec/exenet.h"

struct ExeSocket;
struct ExeTimer;

constexpr uint32_t FcHostCount = 12;
constexpr uint32_t FcPoolCount = 3;
constexpr uint8_t FcHostResolved = 3;
// Pool of hosts 1..12.
constexpr uint8_t FcHostPool[FcHostCount] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

constexpr uint32_t FcServerAnswered = 1u << 0;
constexpr uint32_t FcServerFailed = 1u << 2;  // the last connection ended before answering

constexpr uint32_t FcServicePeriodMs = 300;
constexpr uint32_t FcLookupRoundMs = 30000;
constexpr uint32_t FcMaxPendingConnects = 5;
constexpr uint32_t FcMaxPoolSockets = 2;
constexpr uint32_t FcPoolPauseMs = 5000;      // after any attempt in the pool
constexpr uint32_t FcRetryMs = 10000;         // before the same server is tried again
constexpr uint32_t FcSettleFromMs = 3000;     // an attempt this old counts towards settling
constexpr uint32_t FcEarlyChoiceMs = 200;     // a faster answer is chosen without waiting
constexpr uint32_t FcKeepMarginMs = 50;
constexpr uint32_t FcKeepAliveMs = 299999;
constexpr uint32_t FcSilenceMs = 360000;
constexpr uint32_t FcSilenceBusyMs = 30000;   // while files are outstanding
constexpr uint32_t FcPortSaveTicks = 17;

struct FcServer {
    ExeNetAddr address{};  // as the look-up gave it; its port switches after a failure
    uint32_t pool = 0;
    // The pool whose socket count holds this server's connect or connection: a later
    // look-up may move the server to another pool meanwhile.
    uint32_t countedPool = 0;
    uint32_t flags = 0;
    // Server information came on the present connection. Kept when the server is
    // abandoned, so a close that follows does not count as a failure to answer.
    bool heard = false;
    bool connecting = false;
    uint32_t connectId = 0;
    ExeSocket* socket = nullptr;
    uint32_t latency = 0;
    uint32_t lastAttempt = 0;
    FcProtoConn proto;
    uint32_t lastReceive = 0;
    uint32_t lastKeepAlive = 0;
    FcServerInfo info{};
};

// The one file being received, from the current server only.
struct FcReceive {
    bool active = false;
    uint32_t fileId = 0;
    uint32_t size = 0;
    uint32_t transmitted = 0;
    uint32_t checksum = 0;
    TArray<uint8_t> data;
};

using FcLock = std::unique_lock<std::mutex>;

struct FcSrvShared {
    std::mutex lock;
    FcServer* current = nullptr;
    bool shuttingDown = false;
    bool fullyQualified = false;
    uint32_t pendingConnects = 0;
    uint32_t poolSockets[FcPoolCount] = {};
    uint32_t lookupsPending = 0;  // bit per host
    uint32_t lastLookupRound = 0;
    uint32_t port = FcPortPrimary;
    uint32_t portSaveCountdown = 0;
    bool filesOutstanding = false;
    uint32_t windowMode = 0;
    uint8_t hostState[FcHostCount] = {};
    std::vector<std::unique_ptr<FcServer>> servers;
    std::vector<FcServer*> pools[FcPoolCount];
    ExeTimer* timer = nullptr;
    FcReceive receive;
    uint32_t totalBytes = 0;
};
FcSrvShared& FcSrvState();

// Shared by the files of the server side; all run with the lock held and may release
// it while they call the client.
uint32_t FcSrvNow();
void FcSrvChoose(FcLock& lock);
void FcSrvAbandon(FcLock& lock, FcServer* server);
void FcSrvStartConnects(FcLock& lock, int32_t pool);  // -1: every pool
void FcSrvLookupRound(FcLock& lock, bool forced);
void FcSrvSendOn(FcServer* server, const uint8_t* data, uint32_t length);
void FcSrvCloseSocket(FcServer* server);
// A data delivery of the socket thread: the stream reader and the packet handlers.
bool FcSrvOnData(FcLock& lock, FcServer* server, const uint8_t* data, uint32_t length, uint32_t* consumed);
const FcSrvClient& FcSrvClientCalls();

// A server's connection as the protocol sees it. Without a lock it only sends (a
// window option); with one it also handles packets, releasing the lock for client calls.
class FcServerIo final : public FcProtoOwner {
public:
    FcServerIo(FcServer* server, FcLock* lock) : server_(server), lock_(lock) {}
    uint32_t Now() override;
    uint32_t WindowMode() override;
    bool IsCurrent() override;
    void Send(const uint8_t* data, uint32_t length) override;
    bool OnPacket(const uint8_t* packet, uint32_t length) override;

private:
    FcServer* server_;
    FcLock* lock_;
};

// The service timer's work: port save countdown, keep-alive and silence, or the search.
void FcSrvServiceTick();

// ---- test seams ----
// With manual service the start-up creates no timer; the test calls FcSrvServiceTick.
void FcSrvUseManualServiceForTest(bool manual);
// Forgets the port learnt from a profile (back to 6112) and the running total.
void FcSrvResetForTest();
