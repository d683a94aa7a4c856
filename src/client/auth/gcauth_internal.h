// Between the authentication protocol's files: the connection object and the
// handlers the catalogue points at.
#pragma once
#include <cstdint>
#include <vector>

struct MsgConn;
struct HandleRec;

enum GcAuthConnFlag : uint32_t {
    GcAuthExchanging = 1,   // key exchange under way (counted process-wide)
    GcAuthSystemSent = 2,
    GcAuthLoggedIn = 4,
    GcAuthVersionSent = 8,
    GcAuthHelloSeen = 16,
    GcAuthEarlyLossPosted = 32,  // its loss before the hello was posted as a failed connect
    GcAuthDropped = 0x100,  // forgotten: what it still delivers is not read
};

struct GcAuthConn {
    uint32_t id = 0;
    MsgConn* conn = nullptr;
    uint32_t serverValue = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> pushed;  // the pushed file collecting, bounded
    bool pushedOverflow = false;
};

// Handlers of the connection's own messages (gcauthconn.cpp, gcauthfile.cpp); the
// parameter is the delivering GcAuthConn.
uint32_t GcAuthOnHello(const void* record, void* parameter);
uint32_t GcAuthOnAccount(const void* record, void* parameter);
uint32_t GcAuthOnChunk(const void* record, void* parameter);

// Installs the protocol into the dispatcher; removes it.
void GcAuthInstall();
void GcAuthUninstall();

// The pushed file's store (gcauthfile.cpp): archive file 10 opened at registration,
// its CRC-32 computed at the first hello.
void GcAuthFileOpen();
void GcAuthFileClose();
uint32_t GcAuthFileCrc();
void GcAuthFileResetForTest();
void GcAuthIdResetForTest();
