// The byte transport under a message connection: the executive's TCP socket in the
// program, an in-memory pipe or a test socket in tests. A socket is a table of
// operations and the transport's own pointer; the connection calls them on its
// owner's thread. The event kinds are those the owner's socket callback receives.
#pragma once
#include <cstdint>

struct MsgSocketOps {
    // Queues a copy of the bytes; non-zero when queued.
    uint32_t (*send)(void* socket, const void* data, uint32_t length);
    // Ends the stream; the owner still hears "closed".
    void (*shutdown)(void* socket);
    // Releases a socket that is shut down.
    void (*destroy)(void* socket);
};

struct MsgSocket {
    const MsgSocketOps* ops = nullptr;  // null: no socket, nothing is sent
    void* socket = nullptr;
};

enum MsgSocketEvent : uint32_t {
    MsgSocketFailed = 0,     // the connect failed
    MsgSocketConnected = 1,
    MsgSocketClosed = 2,
    MsgSocketData = 4,       // record: MsgSocketDelivery
    MsgSocketSent = 5,
};

// The record of a data event: the owner reports how many bytes it consumed.
struct MsgSocketDelivery {
    const uint8_t* bytes;
    uint32_t count;
    uint32_t consumed;
};

struct ExeSocket;
// The executive's TCP socket as a message-connection socket: sends go to
// ExeSocketSend; closing shuts it down with a closed notification, then releases it.
MsgSocket MsgSocketFromExe(ExeSocket* socket);
