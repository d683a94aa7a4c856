// The game-server connection: at most one, opened by the game-connect command and
// spoken through a message connection on channel (0, 0). Owns the connection's life,
// its status word, the leave message and the delayed close, and the connection's own
// messages (10 to 14 in, 8 and 10 out). Game thread only.
#pragma once
#include <cstdint>

#include "platform/exec/exenet.h"

struct MsgConn;
struct ExeSocket;

constexpr uint32_t GcGameChannel = 0;
constexpr float GcGameCloseDelaySeconds = 4.0f;
constexpr uint32_t GcGameDefaultFps = 40;  // the answer when the frame time reads 0

// Status words the client sets itself; others are the server's codes (message 11).
constexpr uint32_t GcGameStatusDisconnect = 1;
constexpr uint32_t GcGameStatusConnectFailed = 5;
constexpr uint32_t GcGameStatusLost = 7;

// A pending connect must not exist (fatal). Clears the status and connects with retries.
void GcGameConnect(uint32_t sequence, const ExeNetAddr* address, uint32_t openingSize, const void* opening);
uint32_t GcGameConnectPending();
MsgConn* GcGetGameConn();
uint32_t GcGameStatus();
// Sends the leave message once, then closes now (no message connection) or after 4 s.
// 0 when nothing was open.
uint32_t GcGameDisconnect();

// The server-kind 0 callback of the dispatcher (gcsrv.h).
uint32_t GameSrvDispatch(uint32_t event, ExeSocket* socket, uint32_t count, const void* data, void** slot);

// The connection's own rows and every topic's catalogue (client/catalog); the release
// drops the whole channel.
void GcGameTablesRegister();
void GcGameTablesRelease();

// What other modules give the connection; every entry may be null.
struct GcGameHooks {
    void (*setConnection)(MsgConn* conn);  // the agent module; null conn: none
    uint32_t (*frameMs)();                 // the graphics engine's frame time counter
    void (*attachFlushList)(MsgConn* conn);
    void (*roundTrip)(uint32_t sample);    // the login session's statistics
};
void GcGameSetHooks(const GcGameHooks* hooks);  // null: none
