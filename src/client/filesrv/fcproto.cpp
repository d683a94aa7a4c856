/*
 * Cuts one server's byte stream into checked packets and paces the acknowledgements sent back.
 * FcProtoRead compares a header's sequence byte with peerSequence; a byte one higher goes to
 * RoundTrip, which times the trip since FcProtoTryAdvance last moved ownSequence and may resize
 * the window of the present mode. FcProtoAfterData holds acknowledgements back until that window
 * is filled or the last outstanding file is complete, while FcProtoBuildRequest puts pending ones
 * ahead of a request.
 */
#include "client/filesrv/fcproto.h"

#include <algorithm>
#include <cstring>

#include "base/diag/log.h"
#include "base/time/exetime.h"

namespace {

// R + 1 arrived: the echo of our last advance, which measures one round trip.
void RoundTrip(FcProtoConn* conn, FcProtoOwner* owner) {
    conn->peerSequence = uint8_t(conn->peerSequence + 1);
    const uint32_t mode = owner->WindowMode() & 1;
    const uint32_t rtt = uint32_t(ExeTimeDiff(owner->Now(), conn->advanceTime));
    const uint32_t target = FcRoundTripTarget[mode];
    uint32_t& window = conn->windows[mode];
    // In mode 0 (target 10000 ms) a trip of 9000 is fast, 15000 is neither and clears both counts,
    // and 20000 is slow. A fast trip after slow ones only clears the counts, so a series of four
    // begins with the trip after it.
    if (rtt <= target) {
        if (conn->slowCount) {
            conn->fastCount = conn->slowCount = 0;
        } else if (++conn->fastCount == FcRoundTripSeries) {
            const uint32_t before = window;
            // The fourth fast trip takes 16384 to 32768; four more leave it there and nothing is
            // told.
            window = std::min(window * 2, FcWindowMax);
            if (window != before) FcProtoTellWindow(conn, owner);
            conn->fastCount = conn->slowCount = 0;
        }
    } else if (rtt < 2 * target) {
        conn->fastCount = conn->slowCount = 0;
    } else if (conn->fastCount) {
        conn->fastCount = conn->slowCount = 0;
    } else if (++conn->slowCount == FcRoundTripSeries) {
        const uint32_t before = window;
        window = std::max(window / 2, FcWindowMin);
        if (window != before) FcProtoTellWindow(conn, owner);
        conn->fastCount = conn->slowCount = 0;
    }
}

// The type rules, then the owner.
bool HandlePacket(FcProtoOwner* owner, const uint8_t* packet, uint32_t length) {
    const uint8_t type = packet[1];
    const uint32_t minimum = FcServerPacketMinLength(type);
    if (!minimum || length < minimum) {
        LogPrintfA(2, "FcProtoRead: packet type %u of %u bytes refused", type, length);
        return false;
    }
    if (FcServerPacketNeedsCurrent(type) && !owner->IsCurrent()) {
        LogPrintfA(2, "FcProtoRead: packet type %u from a server that is not current", type);
        return false;
    }
    return owner->OnPacket(packet, length);
}

}  // namespace

void FcProtoConn::Reset() { *this = FcProtoConn{}; }

bool FcProtoRead(FcProtoConn* conn, FcProtoOwner* owner, const uint8_t* data, uint32_t length, uint32_t* consumed) {
    uint32_t at = 0;
    for (;;) {
        *consumed = at;
        if (conn->largeEnd) {
            const uint32_t take = std::min(length - at, conn->largeEnd - conn->largeFill);
            std::memcpy(conn->large.get() + conn->largeFill, data + at, take);
            conn->largeFill += take;
            at += take;
            *consumed = at;
            if (conn->largeFill < conn->largeEnd) return true;
            const uint32_t size = conn->largeEnd;
            conn->largeEnd = conn->largeFill = 0;
            if (!HandlePacket(owner, conn->large.get(), size)) return false;
            continue;
        }
        if (length - at < sizeof(FcPacketHeader)) return true;
        FcPacketHeader header;
        std::memcpy(&header, data + at, sizeof header);
        // The byte wraps from 255 to 0. The header of an incomplete packet is read again on the
        // next call, but its byte then equals peerSequence, so one echo is not timed twice.
        if (header.sequence == uint8_t(conn->peerSequence + 1)) RoundTrip(conn, owner);
        else if (header.sequence != conn->peerSequence) {
            LogPrintfA(2, "FcProtoRead: sequence byte %u where %u was due", header.sequence, conn->peerSequence);
            return false;
        }
        // A length of 0 would never move the position and would loop for ever; one above
        // FcMaxPacket would overrun the large buffer.
        if (header.length < sizeof(FcPacketHeader) || header.length > FcMaxPacket) {
            LogPrintfA(2, "FcProtoRead: packet length %u", header.length);
            return false;
        }
        if (header.length > FcMaxInPlace) {
            if (!conn->large) conn->large = std::make_unique<uint8_t[]>(FcMaxPacket);
            conn->largeEnd = header.length;
            conn->largeFill = 0;
            // The position has not moved, so the header is copied into the large buffer along with
            // the rest.
            continue;
        }
        if (length - at < header.length) return true;
        if (!HandlePacket(owner, data + at, header.length)) return false;
        at += header.length;
    }
}

void FcProtoTryAdvance(FcProtoConn* conn, uint32_t now) {
    // With both at 5, ownSequence becomes 6 and stays there until a header carrying 6 arrives;
    // advancing sooner would overwrite advanceTime and spoil the measurement.
    if (conn->ownSequence != conn->peerSequence) return;
    conn->ownSequence = uint8_t(conn->ownSequence + 1);
    conn->advanceTime = now;
}

void FcProtoTellWindow(FcProtoConn* conn, FcProtoOwner* owner) {
    const uint32_t window = conn->windows[owner->WindowMode() & 1];
    // windowTold starts at 16384, so on a fresh connection mode 0 sends nothing and mode 1 sends
    // 512.
    if (window == conn->windowTold) return;
    conn->windowTold = window;
    TArray<uint8_t> packet;
    FcAppendWindowOption(&packet, conn->ownSequence, window);
    owner->Send(packet.Data(), packet.Count());
}

void FcProtoAfterData(FcProtoConn* conn, FcProtoOwner* owner, bool completedFile, bool filesOutstanding) {
    // The last outstanding file is acknowledged at once, without an advance. Otherwise, with a
    // window of 16384, 16000 pending bytes wait, while 17000 are acknowledged and the count
    // returns to 0.
    if (!(completedFile && !filesOutstanding)) {
        if (conn->unacknowledged < conn->windows[owner->WindowMode() & 1]) return;
        FcProtoTryAdvance(conn, owner->Now());
    }
    TArray<uint8_t> packet;
    FcAppendAck(&packet, conn->ownSequence, conn->unacknowledged);
    conn->unacknowledged = 0;
    owner->Send(packet.Data(), packet.Count());
}

void FcProtoBuildRequest(FcProtoConn* conn, uint32_t now, const FcRequestPair* pairs, uint32_t count,
                         TArray<uint8_t>* out) {
    FcProtoTryAdvance(conn, now);
    if (conn->unacknowledged) {
        FcAppendAck(out, conn->ownSequence, conn->unacknowledged);
        conn->unacknowledged = 0;
    }
    FcAppendRequest(out, conn->ownSequence, pairs, count);
}
