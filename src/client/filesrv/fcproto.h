// One file-server connection's protocol state: sequence bytes with at most one
// advance in flight, round-trip classes and the window of each window mode, the
// acknowledgement count, and the resumable stream reader that checks every packet
// before its owner sees it. No lock of its own: the owner (the server side) guards it.
#pragma once
#include <cstdint>
#include <memory>

#include "base/containers/array.h"
#include "client/filesrv/fcwire.h"

constexpr uint32_t FcWindowModes = 2;
constexpr uint32_t FcWindowStart[FcWindowModes] = {16384, 512};
constexpr uint32_t FcRoundTripTarget[FcWindowModes] = {10000, 500};
constexpr uint32_t FcWindowMin = 512;
constexpr uint32_t FcWindowMax = 32768;
constexpr uint32_t FcRoundTripSeries = 4;

struct FcProtoConn {
    uint8_t ownSequence = FcSequenceStart;   // S
    uint8_t peerSequence = FcSequenceStart;  // R
    uint32_t advanceTime = 0;                // clock when S last advanced
    uint32_t fastCount = 0;
    uint32_t slowCount = 0;
    uint32_t windows[FcWindowModes] = {FcWindowStart[0], FcWindowStart[1]};
    uint32_t windowTold = FcWindowStart[0];
    uint32_t unacknowledged = 0;
    // A packet longer than FcMaxInPlace being assembled, header included.
    std::unique_ptr<uint8_t[]> large;  // FcMaxPacket bytes once used, kept until the connection ends
    uint32_t largeFill = 0;
    uint32_t largeEnd = 0;  // 0 when none is being assembled

    // Fresh state for a new connection; the large buffer is freed.
    void Reset();
};

// What the reader and the senders need of the connection's owner.
class FcProtoOwner {
public:
    virtual uint32_t Now() = 0;
    virtual uint32_t WindowMode() = 0;  // 0 or 1
    virtual bool IsCurrent() = 0;       // the chosen server
    virtual void Send(const uint8_t* data, uint32_t length) = 0;
    // A whole packet that passed the checks of its type; false refuses it.
    virtual bool OnPacket(const uint8_t* packet, uint32_t length) = 0;

protected:
    ~FcProtoOwner() = default;
};

// Walks the bytes the socket holds; `consumed` says how many are done with (an
// incomplete packet of up to FcMaxInPlace bytes stays for the next call). False when
// the connection must be dropped: a sequence byte other than R or R + 1, an impossible
// length, a refused type or length, or the owner's refusal.
bool FcProtoRead(FcProtoConn* conn, FcProtoOwner* owner, const uint8_t* data, uint32_t length, uint32_t* consumed);

// Advances S when the server has echoed the last advance.
void FcProtoTryAdvance(FcProtoConn* conn, uint32_t now);
// Sends the window option when the mode's window differs from the last one told.
void FcProtoTellWindow(FcProtoConn* conn, FcProtoOwner* owner);
// The acknowledgement rules after a data packet whose payload has been counted.
void FcProtoAfterData(FcProtoConn* conn, FcProtoOwner* owner, bool completedFile, bool filesOutstanding);
// One request packet, behind an acknowledgement of the bytes pending if there are any.
void FcProtoBuildRequest(FcProtoConn* conn, uint32_t now, const FcRequestPair* pairs, uint32_t count,
                         TArray<uint8_t>* out);
