// POSIX sockets and thread of the bug-report mail. IPv4 only, as the relay is.
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/diag/edmail_internal.h"
#include "base/diag/edreport_os.h"

namespace {

// Milliseconds left to the deadline, as poll takes them; 0 when it has passed.
int Left(uint64_t deadlineMs) {
    const uint64_t now = EdOsMonotonicMs();
    if (now >= deadlineMs) return 0;
    const uint64_t left = deadlineMs - now;
    // Capped because poll takes an int, and a negative timeout would wait forever.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left);
}

// True when the socket is ready before the deadline and the cancel signal.
bool Wait(int32_t s, short events, uint64_t deadlineMs, int32_t cancel) {
    for (;;) {
        pollfd p[2] = {{s, events, 0}, {cancel, POLLIN, 0}};
        // The time left is worked out afresh on each pass, so interruptions by signals don't
        // extend the deadline. Without a cancel descriptor only the socket is polled.
        const int ready = poll(p, cancel >= 0 ? 2 : 1, Left(deadlineMs));
        if (ready < 0 && errno == EINTR) continue;
        // Cancel wins even when the socket is ready too.
        if (ready <= 0 || (cancel >= 0 && p[1].revents)) return false;
        // Errors and hang-ups count as ready; the caller's next socket call then reports them.
        return p[0].revents != 0;
    }
}

void* ThreadBody(void* arg) {
    EdSmtpThread(static_cast<EdMailRequest*>(arg));
    return nullptr;
}

}  // namespace

// Addresses stay in network byte order, the form EdOsMailConnect expects. A failed lookup gives 0.
uint32_t EdOsMailResolve(const char* host, uint32_t* addresses, uint32_t capacity) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) return 0;
    uint32_t count = 0;
    for (addrinfo* a = list; a && count < capacity; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen != sizeof(sockaddr_in)) continue;
        addresses[count++] = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    }
    freeaddrinfo(list);
    return count;
}

int32_t EdOsMailSocket() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The conversation sends each command in pieces and waits for the answer.
    const int on = 1;
    if (s >= 0) setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

// The socket is made non-blocking for the connect alone, so that the wait can obey the deadline
// and the cancel signal. The port is in host byte order.
bool EdOsMailConnect(int32_t s, uint32_t address, uint32_t port, uint64_t deadlineMs, int32_t cancel) {
    if (port > 0xFFFF) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = address;
    const int flags = fcntl(s, F_GETFL);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (rc != 0 && errno == EINPROGRESS) {
        int error = 0;
        socklen_t len = sizeof error;
        // A failed connect makes the socket writable as well, so SO_ERROR has to tell the two
        // apart.
        rc = Wait(s, POLLOUT, deadlineMs, cancel) &&
             getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0 ? 0 : -1;
    }
    // EdOsMailSend counts on blocking mode, as it treats a full send buffer as failure.
    fcntl(s, F_SETFL, flags);
    return rc == 0;
}

bool EdOsMailSend(int32_t s, const void* data, uint32_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes) {
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end
        // the process. A send may take only part of the data, hence the loop.
        const ssize_t n = send(s, p, bytes, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= uint32_t(n);
    }
    return true;
}

// Returns the bytes read, 0 when the peer has closed, and -1 on error, deadline or cancel.
int32_t EdOsMailRecv(int32_t s, void* data, uint32_t capacity, uint64_t deadlineMs, int32_t cancel) {
    for (;;) {
        if (!Wait(s, POLLIN, deadlineMs, cancel)) return -1;
        const ssize_t n = recv(s, data, capacity, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : int32_t(n);
    }
}

int32_t EdOsMailCancelCreate() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// The eventfd is not read back here, so once signalled it stays readable and stops later waits as
// well.
void EdOsMailCancel(int32_t cancel) {
    if (cancel < 0) return;
    const uint64_t one = 1;
    ssize_t ignored = write(cancel, &one, sizeof one);
    (void)ignored;
}

// Wakes a thread blocked on the socket while the descriptor stays valid until EdOsMailClose.
void EdOsMailShutdown(int32_t s) {
    if (s >= 0) shutdown(s, SHUT_RDWR);
}

void EdOsMailClose(int32_t s) {
    if (s >= 0) close(s);
}

// The request must outlive the thread. On success the caller owes one EdOsMailJoin; on failure the
// thread value is left untouched.
bool EdOsMailStartThread(EdMailRequest* request, uint64_t* thread) {
    pthread_t id;
    if (pthread_create(&id, nullptr, &ThreadBody, request) != 0) return false;
    *thread = static_cast<uint64_t>(id);
    return true;
}

void EdOsMailJoin(uint64_t thread) { pthread_join(static_cast<pthread_t>(thread), nullptr); }
