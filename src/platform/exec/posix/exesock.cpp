// The socket words of the executive and the process-wide socket table.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "platform/os/osfile.h"
#include "platform/exec/posix/exesock_internal.h"

namespace {

// One entry per live socket. A socket is armed once its connect has started: until
// then no check may judge it.
struct TableEntry {
    uint32_t id;
    int fd;
    ExeSocket* socket;
    ExeSocketNotifyProc proc;
    bool armed;
};

std::mutex g_lock;
TArray<TableEntry> g_sockTable;
uint32_t g_nextId = 1;

TableEntry* FindLocked(uint32_t id) {
    for (TableEntry& entry : g_sockTable)
        if (entry.id == id) return &entry;
    return nullptr;
}

}  // namespace

std::mutex& ExeSockLock() { return g_lock; }

ExeSocket* ExeSockFind(uint32_t id) {
    std::lock_guard lock(g_lock);
    const TableEntry* entry = FindLocked(id);
    return entry && entry->armed ? entry->socket : nullptr;
}

bool ExeSockUnlink(ExeSocket* socket) {
    std::lock_guard lock(g_lock);
    for (uint32_t i = 0; i < g_sockTable.Count(); ++i) {
        if (g_sockTable[i].socket == socket) {
            // The last entry may take the freed place; lookups scan the table, so its order
            // carries no meaning.
            g_sockTable.DeleteUnordered(i);
            // ExeSockClose gives the closed notification only after a true here, so two closes
            // cannot both report it.
            return true;
        }
    }
    return false;
}

void ExeSockFree(ExeSocket* socket) {
    // The descriptor is negative when ExePosixSocketConnect got no system socket but still made a
    // record to report the failure.
    if (socket->fd >= 0) close(socket->fd);
    socket->fd = -1;
    // The record was built by placement new in MEM_ALLOC memory, so destructor and release are
    // separate steps.
    socket->~ExeSocket();
    MemFree(socket);
}

void ExeSockPollListLocked(TArray<ExeSockPollEntry>* out) {
    out->Truncate(0);
    for (const TableEntry& entry : g_sockTable) {
        // An entry without a descriptor has nothing to poll; its failure reaches the owner through
        // the check command posted by the connect.
        if (!entry.armed || entry.fd < 0) continue;
        ExeSocket* socket = entry.socket;
        std::lock_guard lock(socket->lock);
        if (socket->flags & kSockClosed) continue;
        const bool connecting = !(socket->flags & kSockConnected);
        int16_t events = POLLOUT;  // a connect completing, or room for pending bytes
        // POLLOUT is asked for only while bytes are pending. An idle connected socket is nearly
        // always writable and would make the poll loop spin.
        if (!connecting) events = ExeSockPending(socket) ? POLLIN | POLLOUT : POLLIN;
        out->Add(ExeSockPollEntry{entry.id, entry.fd, events, connecting});
    }
}

void ExeSockShutdown(ExeSocket* socket) {
    {
        std::lock_guard lock(socket->lock);
        // Set before the system call, because that call wakes the poll loop, and ExeSockReceive
        // must find the flag to close instead of read.
        socket->flags |= kSockShut;
    }
    if (socket->fd >= 0) shutdown(socket->fd, SHUT_RDWR);
}

void ExeSockDropSent(ExeSocket* socket, uint32_t n) {
    // With the head at 65536 and a count of 100000, the 34464 bytes left move to the front; with a
    // count of 200000 nothing moves yet. Waiting until the head is at least half the count means a
    // move never copies more bytes than it drops.
    socket->outputHead += n;
    const uint32_t count = socket->output.Count();
    if (socket->outputHead == count) {
        socket->output.Truncate(0);
        socket->outputHead = 0;
    } else if (socket->outputHead >= 65536 && socket->outputHead * 2 >= count) {
        socket->output.MoveElements(0, socket->outputHead, count - socket->outputHead);
        socket->output.Truncate(count - socket->outputHead);
        socket->outputHead = 0;
    }
}

uint32_t ExeSockError(int hostError) {
    switch (hostError) {
        case 0: return 0;
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: case ENFILE: return 10024;
        // A connect under way counts as would block, so ExePosixSocketConnect normally returns
        // 10035 for an attempt that started well.
        case EAGAIN: case EINPROGRESS: case EALREADY: return 10035;
        case ENOTSOCK: return 10038;
        case EMSGSIZE: return 10040;
        case ENOPROTOOPT: return 10042;
        case EPROTONOSUPPORT: return 10043;
        case EOPNOTSUPP: return 10045;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ENETRESET: return 10052;
        case ECONNABORTED: return 10053;
        case ECONNRESET: case EPIPE: return 10054;
        case ENOBUFS: case ENOMEM: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case ESHUTDOWN: return 10058;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTDOWN: return 10064;
        case EHOSTUNREACH: return 10065;
        default: return OsErrHostBit | (static_cast<uint32_t>(hostError) & 0xFFFF);
    }
}

uint32_t ExePosixSocketConnect(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc,
                               uintptr_t user, const void* firstData, uint32_t firstLength,
                               uint32_t sendBuffer, uint32_t receiveBuffer) {
    ED_ASSERT(outId && addr && proc);
    ED_ASSERT(firstData || !firstLength);
    // The thread must run first: ExeSockPost drops commands while none takes them, and the report
    // of a failed connect would be lost.
    ExeSockThreadStart();

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A failure here does not return early. The record is still made, so the owner is told through
    // its procedure.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const int sendSize = static_cast<int>(sendBuffer), receiveSize = static_cast<int>(receiveBuffer);
        if (sendBuffer) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendSize, sizeof sendSize);
        if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveSize, sizeof receiveSize);
    }

    auto* socket = new (MEM_ALLOC(sizeof(ExeSocket), MemFlagZeroFill)) ExeSocket{};
    socket->proc = proc;
    socket->fd = fd;
    {
        std::lock_guard lock(g_lock);
        socket->id = g_nextId;
        // Ids wrap from 0xFFFFFFFF to 1. Zero is skipped because ExePosixSocketAbortConnect reads
        // it as a request for the armed sockets of a procedure.
        g_nextId = g_nextId == 0xFFFFFFFFu ? 1 : g_nextId + 1;
        // Unarmed, the entry is hidden from ExeSockFind and the poll list, so the socket thread
        // cannot reach the record while it is being filled.
        g_sockTable.Add(TableEntry{socket->id, fd, socket, proc, false});
    }
    // Once the entry is armed, the socket thread may report a failure and free the record, so the
    // code after that point uses this copy.
    const uint32_t id = socket->id;
    *outId = id;
    const uint32_t firstByte = firstLength ? static_cast<const uint8_t*>(firstData)[0] : 0;
    // The connect record must be the first event: ExeSockCheckConnection looks at events[0] and
    // does nothing when it is of another kind.
    socket->events.Add(ExeSockEvent{kSockEventConnect, firstByte, user, nullptr, 0});
    // Not connected yet: the bytes wait in the output buffer.
    if (firstLength) ExePosixSocketSend(socket, firstData, firstLength);

    if (fd >= 0) {
        sockaddr_in target;
        static_assert(sizeof target == 16, "the first 16 bytes of ExeNetAddr");
        std::memcpy(&target, addr, sizeof target);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) error = errno;
    }
    {
        std::lock_guard lock(g_lock);
        // Looked up again by id, since the table may have changed while the lock was free.
        FindLocked(id)->armed = true;
    }
    // A connect that failed at once (or had no socket) is still reported, as kind 0 on
    // the socket thread, so the owner hears of every attempt exactly once.
    if (error && error != EINPROGRESS) ExeSockPost(kSockCmdCheck, id);
    else ExeSockWake();
    const uint32_t result = ExeSockError(error);
    if (result) OsSetLastError(result);
    return result;
}

// Ends unfinished connects by running the connection check early and waiting for it. The check
// treats a socket that is not connected yet as failed, tells the procedure and frees the record;
// an already connected one is left alone.
void ExePosixSocketAbortConnect(ExeSocketNotifyProc proc, uint32_t socketId) {
    if (socketId) {
        ExeSockSendCommand(kSockCmdCheck, socketId);
        return;
    }
    TArray<uint32_t> ids;
    {
        std::lock_guard lock(g_lock);
        for (const TableEntry& entry : g_sockTable)
            if (entry.proc == proc && entry.armed) ids.Add(entry.id);
    }
    // Sent after the lock is released, because ExeSockSendCommand and the check take it
    // themselves. An id that has died meanwhile finds no socket.
    for (uint32_t id : ids) ExeSockSendCommand(kSockCmdCheck, id);
}

// Returns 1 when the bytes were accepted, sent or buffered, and 0 only after the closed
// notification.
uint32_t ExePosixSocketSend(ExeSocket* socket, const void* data, uint32_t length) {
    ED_ASSERT(socket);
    ED_ASSERT(data || !length);
    bool wake = false;
    {
        std::lock_guard lock(socket->lock);
        if (socket->flags & kSockClosed) return 0;
        const bool connected = socket->flags & kSockConnected;
        uint32_t sent = 0;
        // New bytes may go straight out only when none are waiting, or they would overtake the
        // earlier ones.
        if (connected && !ExeSockPending(socket) && length) {
            // Would block, or a failure the poll loop will report as a close: 0 sent.
            const ssize_t n = send(socket->fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent = static_cast<uint32_t>(n);
        }
        if (sent < length) {
            // Worked out before the bytes are added. If the system takes 600 of 1000, the other
            // 400 are buffered and the loop must wake to start asking for POLLOUT; with older
            // bytes pending, or a connect under way, it asks already.
            wake = connected && !ExeSockPending(socket);
            std::memcpy(socket->output.AddSpace(length - sent), static_cast<const uint8_t*>(data) + sent,
                        length - sent);
        }
    }
    // Waking takes the socket lock, which comes before a socket's own lock, so the latter must be
    // released by now.
    if (wake) ExeSockWake();
    return 1;
}

uint32_t ExePosixSocketSendNotify(ExeSocket* socket, const void* data, uint32_t length, uintptr_t user) {
    if (!ExePosixSocketSend(socket, data, length)) return 0;
    {
        std::lock_guard lock(socket->lock);
        // The record keeps the caller's pointer, which the sent notification hands back. It tells
        // that the bytes were accepted, not that the peer has them.
        socket->events.Add(ExeSockEvent{kSockEventSent, 0, user, data, length});
    }
    // Posted after the record is in the list, so the command finds it. Before the connection
    // completes the command delivers nothing, and the connection check delivers the record later.
    ExeSockPost(kSockCmdSent, socket->id);
    return 1;
}

void ExePosixSocketShutdown(ExeSocket* socket, uint32_t post) {
    ED_ASSERT(socket);
    ExeSockShutdown(socket);
    // Without the post, the close comes when the poll loop next reports the socket readable.
    if (post) ExeSockPost(kSockCmdClose, socket->id);
}

void ExePosixSocketDestroy(ExeSocket* socket) {
    ED_ASSERT(socket);
    {
        // Released before the table lock is taken, to keep the lock order, and before ExeSockFree
        // destroys this mutex.
        std::lock_guard lock(socket->lock);
        ED_ASSERT_MSG(!(socket->flags & (kSockConnected | kSockReported)) || (socket->flags & kSockClosed),
                      "Socket destroyed before its close");
    }
    std::lock_guard lock(g_lock);
    // Searched here because ExeSockUnlink would take the lock already held. Finding nothing is
    // normal: ExeSockClose has unlinked a closed socket.
    for (uint32_t i = 0; i < g_sockTable.Count(); ++i) {
        if (g_sockTable[i].socket == socket) {
            g_sockTable.DeleteUnordered(i);
            break;
        }
    }
    ExeSockFree(socket);
}

uint32_t ExePosixSocketSetDelay(ExeSocket* socket, uint32_t flag) {
    ED_ASSERT(socket);
    // The option is the reverse of the flag: a nonzero flag keeps the system's delay of small
    // sends, zero turns it off.
    const int noDelay = flag ? 0 : 1;
    if (setsockopt(socket->fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) == 0) return 0;
    OsSetLastError(ExeSockError(errno));
    return 0xFFFFFFFFu;
}
