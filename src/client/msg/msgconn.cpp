/*
 * Runs both phases of a connection. Creation sends a public value and keeps the start of the
 * shared value as the secret; the server's seed, XORed with that secret, then becomes the key for
 * both directions. A connection created with a ready key skips this exchange. Afterwards received
 * bytes are decrypted and handed to MsgConnUnpack, while written bytes gather in the output buffer
 * until a flush encrypts and sends them. RC4 is a stream cipher, so the bytes of each direction
 * must pass through their key state once and in order.
 */
#include "client/msg/msgconn.h"

#include <cstring>

#include "base/crypto/bignum.h"
#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "client/msg/msg_internal.h"
#include "client/msg/msgdh.h"
#include "client/msg/msgpack.h"
#include "client/msg/msgperf.h"
#include "text/rules/cryptrand.h"

namespace {

enum RawType : uint8_t { RawPublic = 0, RawSeed = 1, RawError = 2 };
constexpr uint32_t SeedPacketBytes = 2 + MsgSecretBytes;
// Two header bytes and a four-byte code. A longer refusal is accepted and its extra bytes are
// ignored.
constexpr uint32_t ErrorPacketMinBytes = 6;

MsgClockFn g_clock = nullptr;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The volatile pointer keeps the compiler from dropping stores to memory that is about to be freed
// or go out of scope.
void Wipe(void* data, size_t size) {
    volatile uint8_t* p = static_cast<uint8_t*>(data);
    while (size--) *p++ = 0;
}

void WipeNumber(BigNum* n) {
    if (n->words.Count()) Wipe(n->words.Data(), n->words.Count() * sizeof(uint32_t));
}

// The length is tested first, so the reads that follow stay inside the block.
bool BlockUsable(uint32_t length, const uint8_t* block) {
    if (length != MsgDhBlockBytes || !block || Le32(block) != 1) return false;
    // An even or tiny modulus would make the exponentiation meaningless.
    return (block[8] & 1) != 0;
}

// Computes the public value into `publicValue` and leaves the first bytes of the
// shared value in the connection's secret, replacing the private value.
uint32_t KeyExchange(MsgConn* conn, uint32_t length, const uint8_t* block, uint8_t publicValue[64]) {
    // Stays 0 for a refused block; the packet sent by MsgConnCreate is then just its two header
    // bytes.
    uint32_t publicLength = 0;
    if (BlockUsable(length, block)) {
        BigNum seed;
        seed.words.SetCount(MsgSecretBytes / 4, true);
        std::memcpy(seed.words.Data(), conn->secret, MsgSecretBytes);
        BigNum x, g(Le32(block + 4)), p(MsgDhNumberBytes, block + 8), b(MsgDhNumberBytes, block + 8 + MsgDhNumberBytes);
        BigNumRandom(&x, 512, &seed);
        BigNum a, shared;
        BigNumModExp(&a, &g, &x, &p);
        BigNumModExp(&shared, &b, &x, &p);
        uint32_t size = 0;
        const void* bytes = BigNumGetBytes(&shared, &size);
        // Cleared before the copy, so a shared value shorter than 20 bytes is followed by zeros
        // and not by remains of the private value.
        Wipe(conn->secret, MsgSecretBytes);
        std::memcpy(conn->secret, bytes, size < MsgSecretBytes ? size : MsgSecretBytes);
        bytes = BigNumGetBytes(&a, &publicLength);
        ED_ASSERT(publicLength <= MsgDhNumberBytes);
        std::memcpy(publicValue, bytes, publicLength);
        // The seed or the exponent would be enough to compute the shared value again. The public
        // value goes out in the clear and needs no wiping.
        WipeNumber(&seed);
        WipeNumber(&x);
        WipeNumber(&shared);
    } else {
        LogPrintfA(2, "MsgConnCreate: Diffie-Hellman parameter block refused (%u bytes)", length);
        Wipe(conn->secret, MsgSecretBytes);
    }
    return publicLength;
}

// Bypasses the output buffer and the cipher, because no key exists yet during the exchange.
void SendRaw(MsgConn* conn, const uint8_t* packet, uint32_t length) {
    if (conn->socket.ops) conn->socket.ops->send(conn->socket.socket, packet, length);
}

// One raw packet from the front of the bytes, reassembled across deliveries.
// Answers 1 for a packet taken, 0 when every byte is used up, -1 to refuse.
int TakeRawPacket(MsgConn* conn, const uint8_t** bytes, uint32_t* left, void* parameter) {
    // `upTo` is a total, not an increment: bytes kept from earlier deliveries count towards it.
    // With 10 of 22 seed bytes already held, take(2) does nothing and take(22) consumes at most 12
    // more.
    auto take = [&](uint32_t upTo) {
        while (conn->rawCount < upTo && *left) {
            conn->raw[conn->rawCount++] = *(*bytes)++;
            --*left;
        }
    };
    take(2);
    if (conn->rawCount < 2) return 0;
    const uint32_t type = conn->raw[0], length = conn->raw[1];
    // The length byte counts the two header bytes too, so a seed packet must say 22. A public
    // value is only sent from this side and is refused when received.
    const bool valid = (type == RawSeed && length == SeedPacketBytes) ||
                       (type == RawError && length >= ErrorPacketMinBytes);
    if (!valid) {
        LogPrintfA(2, "MsgConnOnReceive: raw packet of type %u and length %u refused", type, length);
        return -1;
    }
    take(length);
    if (conn->rawCount < length) return 0;
    // Reset before the packet is acted on, so the next one starts at the front of the buffer.
    conn->rawCount = 0;
    if (type == RawError) {
        const uint32_t code = Le32(conn->raw + 2);
        LogPrintfA(2, "MsgConnOnReceive: server refused the connection with code %u", code);
        if (conn->handler) conn->handler(parameter, code ? code : MsgConnRefusedNoCode);
        return -1;
    }
    uint8_t key[MsgSecretBytes];
    for (uint32_t k = 0; k < MsgSecretBytes; ++k) key[k] = conn->raw[2 + k] ^ conn->secret[k];
    MsgConnKey(conn, key);
    Wipe(key, sizeof key);
    // The cipher state carries the key from here on.
    Wipe(conn->secret, MsgSecretBytes);
    Wipe(conn->raw, sizeof conn->raw);
    // Set before the handler runs, since a handler that flushes from inside the call would
    // otherwise hit the assertion in MsgConnFlush.
    conn->state = MsgConnStateEncrypted;
    if (conn->handler) conn->handler(parameter, 0);
    return 1;
}

// The connection takes over the channel reference acquired here, and MsgConnDestroy gives it back.
// An unregistered channel yields null before anything is allocated.
MsgConn* NewConn(MsgSocket socket, uint32_t channelId, uint32_t role) {
    uint32_t maxRecord = 0;
    MsgChannel* channel = MsgChannelAcquire(channelId, role, &maxRecord);
    if (!channel) return nullptr;
    auto* conn = new MsgConn;
    conn->socket = socket;
    conn->channelId = channelId;
    conn->channel = channel;
    // At least the four bytes of the message id, even for a channel with no incoming rows, whose
    // largest record is 0.
    conn->record.SetCount(maxRecord < 4 ? 4 : maxRecord, true);
    return conn;
}

}  // namespace

uint32_t MsgNow() { return g_clock ? g_clock() : ExeTimeGetMs(); }

// A null clock brings back the default time source. The previous one is returned so that a caller
// can restore it.
MsgClockFn MsgSetClock(MsgClockFn clock) {
    MsgClockFn previous = g_clock;
    g_clock = clock;
    return previous;
}

MsgConn* MsgConnCreate(MsgSocket socket, uint32_t channelId, MsgConnHandler handler, uint32_t paramsLength,
                       const void* params, uint32_t privateLength, const void* privateValue) {
    ED_ASSERT(privateValue || !privateLength);
    MsgConn* conn = NewConn(socket, channelId, 0);
    if (!conn) return nullptr;
    conn->handler = handler;
    if (privateLength)
        std::memcpy(conn->secret, privateValue, privateLength < MsgSecretBytes ? privateLength : MsgSecretBytes);
    else
        CryptRandomBytes(MsgSecretBytes, conn->secret);
    uint8_t packet[2 + MsgDhNumberBytes];
    const uint32_t publicLength = KeyExchange(conn, paramsLength, static_cast<const uint8_t*>(params), packet + 2);
    packet[0] = RawPublic;
    // The length includes the header: a full 64-byte public value gives 66, which fits the single
    // byte.
    packet[1] = static_cast<uint8_t>(2 + publicLength);
    SendRaw(conn, packet, 2 + publicLength);
    return conn;
}

MsgConn* MsgConnCreateKeyed(MsgSocket socket, uint32_t channelId, uint32_t role, const uint8_t key[20]) {
    ED_ASSERT(key);
    MsgConn* conn = NewConn(socket, channelId, role);
    if (!conn) return nullptr;
    MsgConnKey(conn, key);
    conn->state = MsgConnStateEncrypted;
    return conn;
}

// Replaces any keys the connection already has.
void MsgConnKey(MsgConn* conn, const uint8_t key[20]) {
    TArray<uint8_t> derived;
    CptDeriveKey(CptAlgRc4, MsgSecretBytes, key, &derived);
    HandleCloseSafe(conn->receiveKey);
    HandleCloseSafe(conn->sendKey);
    // Both directions start from the same permutation, as the servers expect.
    conn->receiveKey = CptKeyCreate(CptAlgRc4, derived.Count(), derived.Data());
    // A separate key object for each direction, because encrypting advances the cipher state and
    // one shared state would mix up the two streams.
    conn->sendKey = CptKeyCreate(CptAlgRc4, derived.Count(), derived.Data());
    Wipe(derived.Data(), derived.Count());
}

void MsgConnDestroy(MsgConn* conn, bool closeSocket) {
    ED_ASSERT(conn);
    MsgChannelReleaseRef(conn->channel);
    if (closeSocket && conn->socket.ops) {
        conn->socket.ops->shutdown(conn->socket.socket);
        conn->socket.ops->destroy(conn->socket.socket);
    }
    HandleCloseSafe(conn->receiveKey);
    HandleCloseSafe(conn->sendKey);
    Wipe(conn->secret, MsgSecretBytes);
    if (conn->decrypted.Count()) Wipe(conn->decrypted.Data(), conn->decrypted.Count());
    delete conn;  // the link leaves the flush list by itself
}

uint32_t MsgConnState(const MsgConn* conn) {
    ED_ASSERT(conn);
    return conn->state;
}

// Takes a half-read message to be one whose entry is still set in the unpacker, or bits left over
// in the reader.
void MsgConnOnClosed(const MsgConn* conn, const char* operation) {
    ED_ASSERT(conn && operation);
    if (!conn->alive) return;  // a refusal or bad data, logged when it came
    if (conn->state == MsgConnStateExchange)
        LogPrintfA(2, "%s: peer closed the connection during the key exchange", operation);
    else if (conn->alive && (conn->unpack.entry || conn->reader.bitCount))
        LogPrintfA(2, "%s: peer closed the connection in the middle of a message", operation);
}

uint32_t MsgConnOnReceive(MsgConn* conn, const void* bytes, uint32_t count, void* parameter) {
    ED_ASSERT(conn && (bytes || !count));
    if (PropIsInteractive()) MsgPerfAdd(MsgPerfReceived, count + MsgPerfHeaderAllowance);
    if (!conn->alive) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t left = count;
    // One delivery may carry the end of the exchange and the first encrypted bytes. Of 30 bytes
    // starting with a whole seed packet, 22 are taken here and the other 8 fall through to
    // decryption.
    while (conn->state == MsgConnStateExchange) {
        const int taken = TakeRawPacket(conn, &p, &left, parameter);
        if (taken < 0) {
            // Nothing after a refused packet is in step with the stream any more.
            conn->alive = 0;
            return 0;
        }
        if (taken == 0) return 1;
    }
    if (!left) return 1;
    CptKeyCrypt(conn->receiveKey, &conn->decrypted, left, p);
    // The reader covers this delivery only, as the next one overwrites the decrypted bytes.
    conn->reader.pos = conn->decrypted.Data();
    conn->reader.end = conn->reader.pos + left;
    if (!MsgConnUnpack(conn, parameter)) {
        conn->alive = 0;
        return 0;
    }
    return 1;
}

void MsgConnWrite(MsgConn* conn, uint32_t count, const void* bytes) {
    ED_ASSERT(conn && (bytes || !count));
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Example: with 1400 bytes buffered, a write of 100 copies 60, flushes the full 1460 and
    // buffers the remaining 40. A full buffer is flushed at once, so there is room for at least
    // one byte on every pass.
    while (count) {
        uint32_t n = MsgOutBufferBytes - conn->outCount;
        if (n > count) n = count;
        std::memcpy(conn->out + conn->outCount, p, n);
        conn->outCount += n;
        p += n;
        count -= n;
        if (conn->outCount == MsgOutBufferBytes) MsgConnFlush(conn);
    }
}

void MsgConnFlush(MsgConn* conn) {
    ED_ASSERT(conn);
    // Every flush is recorded while a limit is set, even one with an empty buffer or one forced by
    // a full buffer. The limit's answer is ignored here: this function never holds a flush back.
    if (conn->windowMs) {
        const uint32_t now = MsgNow();
        MsgConnLimitReached(conn, now);  // drops times out of the window: the FIFO stays small
        conn->flushTimes.Push(now);
    }
    ED_ASSERT_MSG(conn->state == MsgConnStateEncrypted, "Message flush before the key exchange");
    const uint32_t n = conn->outCount;
    if (n) {
        CptKeyCrypt(conn->sendKey, &conn->encrypted, n, conn->out);
        if (conn->socket.ops) conn->socket.ops->send(conn->socket.socket, conn->encrypted.Data(), n);
    }
    conn->outCount = 0;
    if (PropIsInteractive()) MsgPerfAdd(MsgPerfSent, n + MsgPerfHeaderAllowance);
}

void MsgConnFlushSecret(MsgConn* conn) {
    MsgConnFlush(conn);
    // A flush only resets the count, leaving the plain text in place. The wipe must come second,
    // or zeros would be sent.
    Wipe(conn->out, sizeof conn->out);
}

void MsgConnFlushIfPending(MsgConn* conn) {
    ED_ASSERT(conn);
    if (conn->outCount) MsgConnFlush(conn);
}

void MsgConnSetSendLimit(MsgConn* conn, uint32_t windowMs, uint32_t maxFlushes) {
    ED_ASSERT(conn);
    // A window of 0 is how the other methods recognise a connection without a limit.
    ED_ASSERT_MSG(windowMs != 0, "Send limit without a window");
    conn->windowMs = windowMs;
    conn->maxFlushes = maxFlushes;
}

// Times are queued oldest first, so dropping stops at the first one still inside the window. With
// a 1000 ms window, a maximum of 2 and flushes at 100 and 600, the limit is reached at 1099; at
// 1100 the first time drops out and it no longer is. The unsigned difference stays right when the
// millisecond counter wraps.
bool MsgConnLimitReached(MsgConn* conn, uint32_t now) {
    if (!conn->windowMs) return false;
    while (!conn->flushTimes.Empty() && now - *conn->flushTimes.Oldest() >= conn->windowMs)
        conn->flushTimes.Pop();
    return conn->flushTimes.Count() >= conn->maxFlushes;
}
