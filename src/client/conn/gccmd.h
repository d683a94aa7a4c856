// The authentication command queue: every request to the authentication server, and
// the opening of a game connection, is a GcCmd in one first-in, first-out queue. Only
// the head runs: it makes sure its connection exists, sends once, waits for the replies
// carrying its sequence number and completes by posting its connection event; then it
// is destroyed. Creating a command queues it; the queue owns it. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/list.h"
#include "platform/exec/exenet.h"

enum GcCmdState : uint32_t {
    GcCmdNew = 0,
    GcCmdDone = 1,
    GcCmdConnecting = 2,
    GcCmdSent = 3,
};

enum GcResultCode : uint32_t {
    GcResultOk = 0,
    GcResultCancelled = 1,
    GcResultConnectionLost = 7,
    GcResultLoginState = 14,  // announce the login state after completion
};

// Kind word bits.
constexpr uint32_t GcCmdFlagCommand = 0x80000000u;
constexpr uint32_t GcCmdFlagTravel = 0x40000000u;       // kinds 14, 15, 16
constexpr uint32_t GcCmdFlagCloseGame = 0x20000000u;    // in a cancel mask: close the game connection
constexpr uint32_t GcCmdFlagAnnounceLogin = 0x10000000u;

// Cancel masks in use.
constexpr uint32_t GcCancelEverything = 0xFFFFFFFFu;  // logout
constexpr uint32_t GcCancelLogin = 0xDFFFFFFFu;
constexpr uint32_t GcCancelTravel = 0x40000000u;
constexpr uint32_t GcCancelGameConnect = 0x60000000u;

class GcCmd {
public:
    // Queues the command at the tail with the next sequence number.
    GcCmd(uint32_t kindNumber, uint32_t serverKind);
    virtual ~GcCmd();
    GcCmd(const GcCmd&) = delete;
    GcCmd& operator=(const GcCmd&) = delete;

    // Nonzero to go on to the connection check; 0 to stay new until the next pump. The
    // base asks for the authentication server at the remembered address.
    virtual uint32_t Start();
    virtual void Send() = 0;
    // Stores the reply where the kind says so and posts the kind's event.
    virtual void Complete() = 0;
    virtual void OnText(const char16_t* text);
    virtual void OnAddress(const ExeNetAddr* address, uint32_t value);

    uint32_t KindNumber() const { return kindWord & 0xFFFF; }

    TLink<GcCmd> link;
    uint32_t kindWord = 0;
    uint32_t serverKind = 0;
    uint32_t state = GcCmdNew;
    uint32_t result = GcResultOk;
    uint32_t connectionId = 0;
    uint32_t sequence = 0;
};

// Runs the queue; the command now at the head, or none.
GcCmd* GcCmdPump();
void GcCmdCancelMatching(uint32_t mask);
// Kind 1 first cancels a portal login in progress.
void GcCancel(uint32_t kindNumber);

// Reply entry points, with the sequence number the message carries.
GcCmd* GcCmdFind(uint32_t sequence);
// 1 only when it finished a waiting command with code 0.
uint32_t GcCmdReplyDone(uint32_t sequence, uint32_t code);
void GcCmdReplyText(uint32_t sequence, const char16_t* text);
void GcCmdReplyAddress(uint32_t sequence, uint32_t code, const ExeNetAddr* address, uint32_t value);

// Kind 3: 0 with the auth connection's id, -1 while an attempt runs, else an error
// code. Kind 0: id 0 and the game connection's status word.
int32_t GcCheckConnection(uint32_t serverKind, uint32_t* connectionId);

// Shut-down: destroys every queued command from the head, posting nothing.
void GcCmdDestroyAll();

// What the login session offers the queue (its own module); defaults: logged out, no portal.
struct GcCmdSession {
    uint32_t (*isLoggedIn)();
    void (*cancelPortalLogin)();
};
void GcCmdSetSession(const GcCmdSession* session);  // null: the defaults

// Test seam: the counter the next sequence number follows.
void GcCmdSetSequenceForTest(uint32_t last);
