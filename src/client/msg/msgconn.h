// Message connections: one socket turned into a stream of table-driven messages.
// A short raw exchange (client public value out, seed in) keys RC4 for both
// directions; then messages are packed into a 1460-byte output buffer that is flushed
// when full, on demand or by a flush list under a send limit. Every operation of a
// connection, and of its flush list, runs on the thread of the owning context.
#pragma once
#include <cstdint>

#include "client/msg/msgsocket.h"

struct MsgConn;
struct MsgFlushList;

// handler(parameter, code): code 0 when the exchange completes, else the server's
// refusal code (MsgConnRefusedNoCode for a refusal that names code 0). The parameter
// is the one passed to MsgConnOnReceive.
using MsgConnHandler = void (*)(void* parameter, uint32_t code);

// The client's "connection lost" result: a refusal always reaches the handler non-zero.
constexpr uint32_t MsgConnRefusedNoCode = 7;
constexpr uint32_t MsgConnStateExchange = 1;
constexpr uint32_t MsgConnStateEncrypted = 2;
constexpr uint32_t MsgOutBufferBytes = 1460;
constexpr uint32_t MsgSecretBytes = 20;

// Starts the key exchange on channel (channelId, 0); the first min(privateLength, 20)
// bytes are the private value (20 random bytes when privateLength is 0). The parameter
// block is MsgDhParams' form. Null when the channel is not registered.
MsgConn* MsgConnCreate(MsgSocket socket, uint32_t channelId, MsgConnHandler handler, uint32_t paramsLength,
                       const void* params, uint32_t privateLength, const void* privateValue);
// Closes the socket only when asked; the owners close it themselves.
void MsgConnDestroy(MsgConn* conn, bool closeSocket);

// Received bytes in; 0 means the connection failed and must be closed.
uint32_t MsgConnOnReceive(MsgConn* conn, const void* bytes, uint32_t count, void* parameter);
uint32_t MsgConnState(const MsgConn* conn);
// The peer closed the connection: logs at level 2, naming the operation, when that cut
// the key exchange or a message short; quiet otherwise.
void MsgConnOnClosed(const MsgConn* conn, const char* operation);

// Appends to the output buffer, flushing each time it fills.
void MsgConnWrite(MsgConn* conn, uint32_t count, const void* bytes);
// Encrypts and sends the buffer; fatal before the exchange completed.
void MsgConnFlush(MsgConn* conn);
void MsgConnFlushIfPending(MsgConn* conn);
// Flushes, then clears the output buffer's plain text: after a message with a secret.
void MsgConnFlushSecret(MsgConn* conn);
// At most maxFlushes flush-list flushes per window (non-zero) milliseconds.
void MsgConnSetSendLimit(MsgConn* conn, uint32_t windowMs, uint32_t maxFlushes);
// The list the packers queue the connection on (null: none).
void MsgConnSetFlushList(MsgConn* conn, MsgFlushList* list);

MsgFlushList* MsgFlushListCreate(uint32_t intervalMs);
// Seconds until the next run is due, negative when overdue, infinity when empty.
double MsgFlushListRemaining(MsgFlushList* list);
// Flushes every queued connection that is under its send limit.
void MsgFlushListRun(MsgFlushList* list);
void MsgFlushListDestroy(MsgFlushList* list);
