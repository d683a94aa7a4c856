// The file-server side of content download: finds the file servers (12 host names in
// three pools), connects to several, keeps the fastest that answers as the current
// server, drops it when it falls silent or breaks the protocol, and remembers the
// port that worked. The file-content client installs FcSrvClient and calls the rest.
// Thread-safe: one server lock; client calls are made with it released (see below).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "client/filesrv/fcwire.h"

// Server state, as the file-content client reports it.
enum FcSrvStateCode : uint32_t {
    FcSrvLookingUp = 0,      // host names still being looked up, no server known
    FcSrvServersKnown = 1,   // servers known, none current
    FcSrvCurrent = 2,        // a server is current
    FcSrvNoServer = 4,       // no server known and no look-up pending
};

constexpr uint32_t FcPortPrimary = 6112;
constexpr uint32_t FcPortSecondary = 80;

// A file received whole from the current server: the transmitted bytes and the header's
// values. The callee may take the bytes (Swap); what it leaves is freed.
struct FcReceivedFile {
    uint32_t fileId;
    uint32_t size;         // after decompression
    uint32_t transmitted;  // bytes in `data`
    uint32_t checksum;
    TArray<uint8_t> data;
};

// The calls towards the file-content client. Each is made with the server lock
// released, on the thread whose event caused it: the socket thread, the look-up
// thread, the service timer, or the caller of an FcSrv function (FcSrvAbandonCurrent
// reports the loss before it returns), so the client's own lock must allow re-entry.
struct FcSrvClient {
    void (*serverChosen)(const FcServerInfo& info);
    void (*serverLost)();
    // False when the file is not in flight: the connection is then dropped.
    bool (*fileReceived)(FcReceivedFile* file);
    void (*cancelAnswer)(uint32_t fileId);
};
// Until a client is installed nobody is told, and every file counts as unknown.
// Install before FcSrvStartup; null restores the neutral client.
void FcSrvSetClient(const FcSrvClient* client);

// Reads the port from the settings profile (archive file 1, "File"/"ClientPort"),
// looks the hosts up and starts the 300 ms service timer.
void FcSrvStartup(bool fullyQualified);
// Closes every connection, cancels connects and look-ups and frees the servers.
void FcSrvShutdown();

// The file-content client's first file in flight switches this on, its last off.
void FcSrvSetFilesOutstanding(bool on);
// Drops the current server (a file failed its check twice) and chooses again.
void FcSrvAbandonCurrent();
// One request packet of 1 to 16 pairs to the current server; false without one.
bool FcSrvSendRequest(const FcRequestPair* pairs, uint32_t count);
// The cancel packet to the current server; false without one.
bool FcSrvSendCancel();
// Window mode 0 or 1 (bit 31 of the client's mode word).
void FcSrvSetWindowMode(uint32_t mode);
uint32_t FcSrvGetState();
uint32_t FcGetClientPort();
// Tests whose servers listen on a port of their own: the port until the next start.
void FcSrvSetPortForTest(uint32_t port);

struct FcSrvProgress {
    uint32_t received;     // bytes of the file now arriving, 0 when none
    uint32_t transmitted;  // its transmitted size, 0 when none
    uint32_t totalBytes;   // data bytes received since start-up
};
FcSrvProgress FcSrvGetProgress();

// While no server is current: the server the next connect goes to (ip:port text) and
// the milliseconds until it is tried (0: now or under way); an empty name while none
// is known. For the player's line "waiting for the file server".
struct FcSrvWaiting {
    bool current;
    char16_t name[32];
    uint32_t retryMs;
};
FcSrvWaiting FcSrvGetWaiting();
