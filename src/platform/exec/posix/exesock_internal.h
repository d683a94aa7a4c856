// Shared by the socket words (exesock.cpp), the socket thread (exesockthread.cpp) and
// the socket work it runs (exesockwork.cpp).
//
// Locks: the socket lock guards the socket table, the command queue and the thread's
// state; each socket's own lock guards its output buffer, event list and flags. The
// socket lock is taken first. No lock is held while a notification procedure runs.
#pragma once
#include <cstdint>
#include <mutex>

#include "base/containers/array.h"
#include "platform/exec/exe.h"
#include "platform/exec/exesock.h"

constexpr uint32_t kSockConnected = 1u << 0;
constexpr uint32_t kSockClosed = 1u << 1;  // the closed notification has been given
// The connected notification is under way: the owner holds the socket from here on.
constexpr uint32_t kSockReported = 1u << 2;
// Shut down: nothing more is read, and the next read notification closes.
constexpr uint32_t kSockShut = 1u << 3;

// Queued on a socket, in order: the connect record, then sent records.
constexpr uint32_t kSockEventConnect = 0;
constexpr uint32_t kSockEventSent = 1;
struct ExeSockEvent {
    uint32_t kind;
    uint32_t firstByte;  // connect: the first byte of the first data
    uintptr_t user;
    const void* data;  // sent
    uint32_t length;
};

struct ExeSocket {
    std::mutex lock;
    TArray<ExeSockEvent> events;
    // Bytes the system has not taken yet: output[outputHead, Count()). The taken ones
    // are dropped in batches, so a large backlog is not moved once per send.
    TArray<uint8_t> output{256};
    uint32_t outputHead = 0;
    ExeSocketNotifyProc proc = nullptr;
    uint32_t id = 0;
    int fd = -1;  // -1 once closed
    uint32_t flags = 0;
    uint32_t held = 0;  // the socket thread's alone, as is the buffer
    uintptr_t user = 0;
    uint8_t received[ExeSockReceiveBytes] = {};
};

// The process-wide socket lock.
std::mutex& ExeSockLock();

// The socket of an id, or null when the id names no live socket (failed, closed,
// destroyed, or its connect not yet started).
ExeSocket* ExeSockFind(uint32_t id);
// Takes the socket out of the table; false when it was not there.
bool ExeSockUnlink(ExeSocket* socket);
// Closes the system socket and frees the record and what it holds.
void ExeSockFree(ExeSocket* socket);

// Shuts the socket down in both directions.
void ExeSockShutdown(ExeSocket* socket);

// Pending output bytes (socket's lock held).
inline uint32_t ExeSockPending(const ExeSocket* socket) { return socket->output.Count() - socket->outputHead; }
// Drops n sent bytes from the front of the output (socket's lock held).
void ExeSockDropSent(ExeSocket* socket, uint32_t n);

// One armed socket as the poll loop sees it.
struct ExeSockPollEntry {
    uint32_t id;
    int fd;
    int16_t events;
    bool connecting;
};
// Socket lock held: the armed sockets with a system socket.
void ExeSockPollListLocked(TArray<ExeSockPollEntry>* out);

// Commands of the socket thread, named after the window messages they stand for.
constexpr uint32_t kSockCmdQuit = 0x10;    // WM_CLOSE
constexpr uint32_t kSockCmdCheck = 0x400;  // WM_USER: connection check
constexpr uint32_t kSockCmdSent = 0x401;   // WM_USER + 1: deliver the sent records
constexpr uint32_t kSockCmdClose = 0x8000; // the socket's close notification

// Starts the socket thread when it does not run and waits until it takes commands.
void ExeSockThreadStart();
// Queues a command (dropped when no socket thread takes commands).
void ExeSockPost(uint32_t command, uint32_t id);
// Runs a command on the socket thread and waits for it (at once on that thread, or
// when no socket thread runs).
void ExeSockSendCommand(uint32_t command, uint32_t id);
// Wakes the poll loop so it sees a changed socket.
void ExeSockWake();
void ExeSockThreadStop(uint32_t limitMs);

// The work of the socket thread, each for the socket of an id.
void ExeSockRunCommand(uint32_t command, uint32_t id);
void ExeSockCheckConnection(uint32_t id);
void ExeSockReceive(uint32_t id);
void ExeSockSendPending(uint32_t id);
void ExeSockDeliverSent(uint32_t id);
void ExeSockClose(uint32_t id);

// A system error as the sockets library numbers it (10035 would block, 10057 not
// connected, 10061 refused, ...); others get OsErrHostBit.
uint32_t ExeSockError(int hostError);

// The words of the operation table.
uint32_t ExePosixSocketConnect(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc,
                               uintptr_t user, const void* firstData, uint32_t firstLength,
                               uint32_t sendBuffer, uint32_t receiveBuffer);
void ExePosixSocketAbortConnect(ExeSocketNotifyProc proc, uint32_t socketId);
uint32_t ExePosixSocketSend(ExeSocket* socket, const void* data, uint32_t length);
uint32_t ExePosixSocketSendNotify(ExeSocket* socket, const void* data, uint32_t length, uintptr_t user);
void ExePosixSocketShutdown(ExeSocket* socket, uint32_t post);
void ExePosixSocketDestroy(ExeSocket* socket);
uint32_t ExePosixSocketSetDelay(ExeSocket* socket, uint32_t flag);
