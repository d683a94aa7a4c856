// Client TCP sockets of the executive: what a socket's notification procedure receives
// (ExeSocketConnect and the other words are in exe.h). Every notification runs on the
// socket thread "W9xSock"; sends may come from any thread. A socket lives from its
// connect until its owner's ExeSocketDestroy after the closed notification; a failed
// connection is freed by the executive.
#pragma once
#include <cstdint>

#include "platform/exec/exe.h"
#include "platform/exec/exenet.h"

// Notification kinds, the procedure's second argument.
constexpr uint32_t ExeSockFailed = 0;     // socket null; ExeSockConnectRecord
constexpr uint32_t ExeSockConnected = 1;  // ExeSockConnectRecord; returning 0 closes at once
constexpr uint32_t ExeSockClosed = 2;     // no record; given once
constexpr uint32_t ExeSockData = 4;       // ExeSockDataRecord; returning 0 shuts the socket down
constexpr uint32_t ExeSockSent = 5;       // ExeSockDataRecord; returning 0 shuts the socket down

// Received bytes held per socket; a procedure that never consumes closes its connection
// once this many are held.
constexpr uint32_t ExeSockReceiveBytes = 2920;

// 60 bytes with 32-bit pointers, 64 here: the user value widens.
// user, u32 0, 24 zero bytes, the peer's address (zero when not connected), the first
// byte of the first data (0 without first data).
struct ExeSockConnectRecord {
    uintptr_t user;
    uint32_t reserved;
    uint8_t zero[24];
    ExeNetAddr peer;
    uint32_t firstByte;
};
static_assert(sizeof(ExeSockConnectRecord) == 64, "connect notification record");

// Data: {0, 0, received bytes, count, consumed}; the procedure sets `consumed` and the
// rest stays for the next notification. Sent: {user value, 0, data, length, 0}.
struct ExeSockDataRecord {
    uintptr_t user;
    uint32_t reserved;
    const void* data;
    uint32_t length;
    uint32_t consumed;
};

// As ExeSocketSend, then a sent notification (kind 5) follows on the socket thread.
// `data` must stay valid until then.
uint32_t ExeSocketSendNotify(ExeSocket* socket, const void* data, uint32_t length, uintptr_t user);
