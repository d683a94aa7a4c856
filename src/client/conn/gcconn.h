// Server connections: one reference-counted connection object per TCP connection to
// a server, the authentication server's address list (host lookup, `authsrv` override,
// remembered address) and connects with retries. Socket and lookup notifications run
// on the executive's threads under the connection-layer lock and become events of
// type 30 posted to the game context (gcsrv.h dispatches them on the game thread).
// The layer lives from GcConnInit to GcConnShutdown + GcConnWaitIdle.
#pragma once
#include <cstdint>

#include "platform/exec/exenet.h"

enum GcServerKind : uint32_t {
    GcServerGame = 0,
    GcServerAuth = 3,
};

constexpr uint32_t GcDefaultPort = 6112;
constexpr uint32_t GcBuildNumber = 36688;
constexpr uint32_t GcProgramId = 1;
constexpr uint32_t GcAuthRetries = 1;  // two attempts in all
constexpr uint32_t GcGameRetries = 2;  // three attempts in all
constexpr uint32_t GcSelectorKeep = 1;

// GcConnAuthStatus answers.
constexpr int32_t GcAuthBusy = -1;
constexpr int32_t GcAuthUnreachable = 58;  // the list holds addresses, none answered
constexpr int32_t GcAuthNoAddress = 26;

// Opening record of an authentication connection, 16 bytes:
// u8 0, u8 4, u16 12, u32 build number, u32 program id, u32 4.
struct GcAuthOpening {
    uint8_t zero;
    uint8_t four;
    uint16_t twelve;
    uint32_t build;
    uint32_t program;
    uint32_t last;
};
static_assert(sizeof(GcAuthOpening) == 16, "authentication opening record");

// The record of event 5, 60 bytes with 32-bit pointers, 72 here (the two pointers
// widen, and 4 bytes end it at pointer alignment): socket; connection object; server
// address; server kind; connection id; 20 fresh random bytes, the private value of
// the key exchange.
struct GcConnObj;
struct ExeSocket;
struct GcConnRecord {
    ExeSocket* socket;
    GcConnObj* object;
    ExeNetAddr address;
    uint32_t serverKind;
    uint32_t connectionId;
    uint8_t random[20];
    uint32_t reserved;
};
static_assert(sizeof(GcConnRecord) == 72, "connection record");

// Remembers the calling thread's event context and the port the servers listen on.
void GcConnInit(uint32_t clientPort);
// Cancels pending connects and lookups, forgets the context and closes every object.
void GcConnShutdown();
// After GcConnShutdown: waits until no connection object or lookup is outstanding.
void GcConnWaitIdle();

// Selector 0 starts over (new login); GcSelectorKeep keeps the current target. Starts
// an attempt or the host lookup. Answers whether the selector changed.
bool GcConnSetAuthTarget(uint32_t selector, const ExeNetAddr* remembered);
// Connects to a server with GcGameRetries retries on the client port; the opening
// record is copied. Not during playback. The connection id, 0 when refused.
uint32_t GcConnectGame(uint32_t serverKind, const ExeNetAddr* address, const void* opening, uint32_t size);
void GcConnCloseKind(uint32_t serverKind);
// GcAuthBusy while a lookup or attempt runs, else GcAuthUnreachable or GcAuthNoAddress.
int32_t GcConnAuthStatus();
// `authsrv`: a dotted IPv4 address with an optional port (default 6112) replaces the
// lookup for good. False, with the override cleared, when the text is no address.
bool GcSetAuthServerOverride(const char16_t* text);

// The remembered authentication address: kept in memory and on disk (archive file 2,
// stream 2: the 24-byte record and u32 seconds since 2001); a disk copy 43200 s old or
// older is ignored.
constexpr uint32_t GcRememberSeconds = 43200;
void GcAuthRememberAddress(const ExeNetAddr* address);
// All zero when none.
ExeNetAddr GcAuthLoadRememberedAddress();

// Where the disk copy lives and what time it is; the default is archive file 2,
// stream 2, of the data archive, and the system clock.
struct GcAddrStore {
    // Bytes read into out (at most capacity), 0 when there is no record.
    uint32_t (*read)(void* out, uint32_t capacity);
    void (*write)(const void* data, uint32_t size);
    uint32_t (*seconds2001)();
};
void GcAuthSetAddressStore(const GcAddrStore* store);  // null: the default
// The archive of the default store (an HArchive); null: the default archive.
struct HandleRec;
void GcAuthSetAddressArchive(HandleRec* archive);
