// The message layer's shared internals: the connection record, the bit reader,
// the clock seam and the entry points that tests and the loopback test peer use.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/crypto/crypt.h"
#include "base/containers/fifo.h"
#include "base/containers/list.h"
#include "client/msg/msgchannel.h"
#include "client/msg/msgconn.h"

// Little-endian reader over one decrypted delivery; bytes pulled into the
// accumulator stay there when a request runs out.
struct MsgReader {
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
    uint64_t bits = 0;
    uint32_t bitCount = 0;
};

// Reads n bits (a multiple of 8, at most 32); false keeps what was pulled.
bool MsgReadBits(MsgReader* reader, uint32_t n, uint32_t* value);

// Where the unpacker stands inside the current message.
struct MsgUnpackState {
    const MsgInEntry* entry = nullptr;  // null between messages
    const uint32_t* runs = nullptr;     // its runs of plain words (MsgChannelInRow)
    uint32_t field = 0;                 // descriptor index
    uint32_t groupField = 0;            // first field of the repeat group, 0 when none
    uint32_t groupLeft = 0;             // copies still to read after the current one
    uint32_t progress = 0;              // words or bytes left of the current field
    uint32_t phase = 0;                 // 0: field not started
    uint32_t pending = 0;               // byte count of the coming array
    uint32_t capacity = 0;              // its record capacity
    uint32_t cursor = 0;                // record offset of the current field
};

struct MsgConn {
    MsgSocket socket;
    uint32_t channelId = 0;
    MsgChannel* channel = nullptr;
    TLink<MsgConn> link;
    MsgFlushList* flushList = nullptr;
    MsgUnpackState unpack;
    uint32_t alive = 1;
    uint32_t outCount = 0;
    MsgReader reader;
    uint32_t windowMs = 0;
    uint32_t maxFlushes = 0;
    TFifo<uint32_t> flushTimes;
    uint32_t state = MsgConnStateExchange;
    MsgConnHandler handler = nullptr;
    uint8_t secret[MsgSecretBytes] = {};
    HCryptKey receiveKey = nullptr;
    HCryptKey sendKey = nullptr;
    // A raw packet that arrived in pieces.
    uint8_t raw[255] = {};
    uint32_t rawCount = 0;
    uint8_t out[MsgOutBufferBytes];
    TArray<uint8_t> decrypted;  // the delivery being unpacked
    TArray<uint8_t> encrypted;  // the flush being sent (handlers may flush mid-delivery)
    TArray<uint8_t> record;   // the channel's largest incoming record
};

// The message layer's millisecond clock; tests install their own.
using MsgClockFn = uint32_t (*)();
uint32_t MsgNow();
MsgClockFn MsgSetClock(MsgClockFn clock);  // null: the executive's; answers the previous

// A connection already encrypted with the cipher keyed by `key` (the seed XOR the
// secret), on channel (channelId, role): the server side of the loopback test peer.
MsgConn* MsgConnCreateKeyed(MsgSocket socket, uint32_t channelId, uint32_t role, const uint8_t key[20]);
// Keys both directions from the 20-byte exchange key, as the servers do.
void MsgConnKey(MsgConn* conn, const uint8_t key[20]);
// True when the send limiter holds the connection back at `now`.
bool MsgConnLimitReached(MsgConn* conn, uint32_t now);
// Moves the connection to the tail of its flush list, when it has one.
void MsgConnQueueFlush(MsgConn* conn);

// Forgets every bucket (tests).
void MsgPerfReset();
