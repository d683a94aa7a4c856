// Message channels: per (channel id, role) the outgoing and incoming tables of
// definitions, filled by any number of modules at start-up and then immutable. A
// connection holds a counted reference to its channel. The registry is locked; a
// channel's tables are read without a lock once connections exist.
#pragma once
#include <cstdint>

struct MsgChannel;

// Answers non-zero to go on; 0 fails the connection. The record (id first) lives
// only during the call; bytes past received counts hold earlier data. A handler
// must not destroy the connection that delivers to it.
using MsgHandler = uint32_t (*)(const void* record, void* parameter);

struct MsgOutEntry {
    const uint32_t* definition;
    uint32_t words;  // 0: undefined id
};

struct MsgInEntry {
    const uint32_t* definition;
    uint32_t words;  // 0: undefined id
    MsgHandler handler;
};

// Adds rows to the channel, creating it on first use. Fatal: a row without words
// or handler, an id already taken, a malformed definition, a bound over 8192 bytes,
// or registering while a connection holds the channel.
void MsgChannelRegister(uint32_t channelId, uint32_t role, const MsgOutEntry* out, uint32_t outCount,
                        const MsgInEntry* in, uint32_t inCount);
// The channel with a new reference and its largest incoming record, or null (size 0).
MsgChannel* MsgChannelAcquire(uint32_t channelId, uint32_t role, uint32_t* maxRecord);
void MsgChannelReleaseRef(MsgChannel* channel);
// Removes the channel from the registry; connections still holding it keep it alive.
void MsgChannelRelease(uint32_t channelId, uint32_t role);

// Fatal for an id without a definition.
const MsgOutEntry* MsgChannelOutFormat(MsgChannel* channel, uint32_t id);
// Null for an id without a definition.
const MsgOutEntry* MsgChannelOutFind(MsgChannel* channel, uint32_t id);
// Null for an id without a definition.
const MsgInEntry* MsgChannelInFormat(MsgChannel* channel, uint32_t id);
// As MsgChannelInFormat, with the row's runs of plain words worked out at registration:
// per field, (fields << 16) | bytes of the run of two or more fields whose wire bytes
// are their record bytes (tags, floats, vectors, 4-byte integers) starting there, else 0.
const MsgInEntry* MsgChannelInRow(MsgChannel* channel, uint32_t id, const uint32_t** runs);
