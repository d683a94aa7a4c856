// The authentication server's protocol: the catalogue of channel (3, 0), the
// authentication connections (key exchange, the first messages, the hello that makes
// a connection the active one, the keep-alive), the file the server pushes into the
// archive, the installation identifier and the system description sent after the
// first login reply. Game thread only; installed into the dispatcher by
// GcAuthTablesRegister and removed by GcAuthTablesRelease.
#pragma once
#include <cstdint>

#include "client/msg/msgchannel.h"

struct ExeSocket;
struct MsgConn;
struct HandleRec;

constexpr uint32_t GcAuthChannel = 3;
constexpr uint32_t GcAuthKeepAliveSeconds = 120;
constexpr uint32_t GcAuthDataFileId = 10;       // the file the server keeps current
constexpr uint32_t GcAuthPushedFileMax = 32768; // its largest uncompressed size
constexpr uint32_t GcAuthInstallFileId = 2;     // stream 1: the installation identifier
constexpr uint32_t GcAuthInstallStream = 1;
constexpr uint32_t GcAuthNameUnits = 32;        // user and computer names, terminator included

// Installation identifier record, 24 bytes: identifier[16], u32 creation count,
// u32 case-blind hash of the computer name.
struct GcInstallRecord {
    uint8_t id[16];
    uint32_t created;
    uint32_t nameHash;
};
static_assert(sizeof(GcInstallRecord) == 24, "installation identifier record");

// Registers the 53 outgoing and 34 incoming rows on channel (3, 0), installs the
// protocol into the dispatcher and opens archive file 10; Release undoes all three.
void GcAuthTablesRegister();
void GcAuthTablesRelease();

// The server-kind 3 callback of the dispatcher (gcsrv.h).
uint32_t GcAuthConnCallback(uint32_t event, ExeSocket* socket, uint32_t count, const void* data, void** slot);
// 0 with the active connection's id when it exists; -1 while a connection is in its
// key exchange; otherwise the connection layer's status.
int32_t GcAuthCheckConnection(uint32_t* connectionId);
// The active connection's message connection, or null.
MsgConn* GcAuthGetConn();
// MsgSendArgs / MsgSendPacked on the active connection; nothing without one.
void GcAuthSend(const uintptr_t* slots, uint32_t count);
void GcAuthSendPacked(uint32_t recordSize, const void* record);
// The hello's server value on the active connection (input of the challenge digests)
// and the login form the last hello asked for (non-zero: message 18).
uint32_t GcAuthServerValue();
uint32_t GcAuthLoginForm();
// The logged-in mark of the active connection.
bool GcAuthIsLoggedIn();
void GcAuthClearLoggedIn();
// Forgets every authentication connection at once (none is active or in its key
// exchange any more, nothing they still deliver is read) and closes them.
void GcAuthDropConnections();

// The 16-byte installation identifier, computed once per process.
const uint8_t* GcGetInstallationId();
// The archive holding files 2 and 10; null: the default archive.
void GcAuthSetArchive(HandleRec* archive);
HandleRec* GcAuthArchive();

// Messages of the channel whose meaning belongs to the account and character
// commands: until a handler is set for one, it is read and ignored. Game thread,
// before any connection exists.
void GcAuthSetMessageHandler(uint32_t messageId, MsgHandler handler);

// Tests: forgets the installation identifier, the file's CRC and every handler.
void GcAuthResetForTest();
