// What the socket thread does for one socket: the connection check, receiving into
// the socket's buffer, sending the pending bytes, the sent notifications and the close.
// Each starts from the socket's id, so work queued for a socket that has gone since
// finds nothing. After the closed notification a socket belongs to its owner again,
// who may destroy it at once: nothing here touches it afterwards.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "base/core/edassert.h"
#include "platform/exec/posix/exesock_internal.h"

namespace {

// A peer that keeps sending must not keep the thread from its other sockets; the poll
// reports what is left.
constexpr uint32_t kReceiveRounds = 64;

uint32_t Flags(ExeSocket* socket) {
    std::lock_guard lock(socket->lock);
    return socket->flags;
}

void DeliverSentRecords(ExeSocket* socket) {
    for (;;) {
        ExeSockEvent event;
        {
            std::lock_guard lock(socket->lock);
            if ((socket->flags & (kSockConnected | kSockClosed)) != kSockConnected) return;
            if (socket->events.Empty()) return;
            event = socket->events[0];
            ED_ASSERT_MSG(event.kind == kSockEventSent, "Socket event is not a sent record");
            socket->events.DeleteOrdered(0);
        }
        ExeSockDataRecord record{event.user, 0, event.data, event.length, 0};
        if (!socket->proc(socket, ExeSockSent, &record, &socket->user)) ExeSockShutdown(socket);
    }
}

// Receive and send failures end the connection through the close.
void ShutdownAndClose(ExeSocket* socket) {
    ExeSockShutdown(socket);
    ExeSockClose(socket->id);
}

}  // namespace

void ExeSockCheckConnection(uint32_t id) {
    ExeSocket* socket = ExeSockFind(id);
    if (!socket) return;
    ExeSockEvent event;
    {
        std::lock_guard lock(socket->lock);
        if (socket->flags & kSockConnected) return;
        if (socket->events.Empty() || socket->events[0].kind != kSockEventConnect) return;
        event = socket->events[0];
        socket->events.DeleteOrdered(0);
    }
    uint32_t error = 0;
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) error = ExeSockError(errno);
    else error = ExeSockError(pending);

    ExeSockConnectRecord record{};
    record.user = event.user;
    record.firstByte = event.firstByte;
    sockaddr_in peer{};
    size = sizeof peer;
    if (getpeername(socket->fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
        // Still connecting counts as failed: the check is also how a connect is aborted.
        if (errno == ENOTCONN) error = ExeSockError(ENOTCONN);
        else if (!error) error = ExeSockError(errno);
    } else if (!error) {
        std::memcpy(&record.peer, &peer, sizeof peer);
    }

    if (!error) {
        std::lock_guard lock(socket->lock);
        socket->flags |= kSockReported;
    }
    const uint32_t result = socket->proc(error ? nullptr : socket, error ? ExeSockFailed : ExeSockConnected,
                                         &record, &socket->user);
    if (error) {
        // The id is dead from here on.
        ExeSockUnlink(socket);
        ExeSockFree(socket);
        return;
    }
    bool sentWaiting;
    {
        std::lock_guard lock(socket->lock);
        socket->flags |= kSockConnected;
        sentWaiting = !socket->events.Empty();
    }
    if (!result) {
        ShutdownAndClose(socket);
        return;
    }
    // Sent records queued before the connection completed would otherwise wait for the
    // next send with notification or the close.
    if (sentWaiting) DeliverSentRecords(socket);
}

void ExeSockReceive(uint32_t id) {
    ExeSocket* socket = ExeSockFind(id);
    if (!socket || (Flags(socket) & (kSockConnected | kSockClosed)) != kSockConnected) return;
    for (uint32_t round = 0; round < kReceiveRounds; ++round) {
        // A shut-down socket delivers nothing more, as the system's reads fail after a
        // shut-down: its owner has said it wants no more.
        if (Flags(socket) & kSockShut) {
            ShutdownAndClose(socket);
            return;
        }
        const uint32_t room = ExeSockReceiveBytes - socket->held;
        // With the buffer full the receive reads nothing, as at the peer's close.
        const ssize_t n = room ? recv(socket->fd, socket->received + socket->held, room, MSG_DONTWAIT) : 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) ShutdownAndClose(socket);
            return;
        }
        if (n == 0) {
            ShutdownAndClose(socket);
            return;
        }
        socket->held += static_cast<uint32_t>(n);
        ExeSockDataRecord record{0, 0, socket->received, socket->held, 0};
        const uint32_t result = socket->proc(socket, ExeSockData, &record, &socket->user);
        const uint32_t consumed = std::min(record.consumed, socket->held);
        std::memmove(socket->received, socket->received + consumed, socket->held - consumed);
        socket->held -= consumed;
        if (!result) {
            ExeSockShutdown(socket);
            return;
        }
    }
}

void ExeSockSendPending(uint32_t id) {
    ExeSocket* socket = ExeSockFind(id);
    if (!socket) return;
    bool failed = false;
    {
        std::lock_guard lock(socket->lock);
        const uint32_t pending = ExeSockPending(socket);
        if ((socket->flags & (kSockConnected | kSockClosed)) != kSockConnected || !pending) return;
        ssize_t n = send(socket->fd, socket->output.Data() + socket->outputHead, pending, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            n = 0;
        }
        ExeSockDropSent(socket, static_cast<uint32_t>(n));
    }
    if (failed) ShutdownAndClose(socket);
}

void ExeSockDeliverSent(uint32_t id) {
    if (ExeSocket* socket = ExeSockFind(id)) DeliverSentRecords(socket);
}

void ExeSockClose(uint32_t id) {
    ExeSocket* socket = ExeSockFind(id);
    if (!socket) return;
    if (!(Flags(socket) & kSockConnected)) {
        ExeSockCheckConnection(id);
        return;
    }
    DeliverSentRecords(socket);
    // Out of the table first: no further notification reaches it.
    if (!ExeSockUnlink(socket)) return;
    {
        std::lock_guard lock(socket->lock);
        socket->flags |= kSockClosed;
    }
    socket->proc(socket, ExeSockClosed, nullptr, &socket->user);
}
