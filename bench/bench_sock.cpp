// Receiving a stream over loopback TCP through the executive's socket thread, in bytes
// per second, beside a plain blocking recv loop with the same 2920-byte buffer.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/exec/exe.h"
#include "platform/exec/exesock.h"

namespace {

// Measures how fast 8 MiB arrive over loopback, once through an ExeSocket and once through plain
// recv calls. In each pass a new Sender listens, and its thread writes the stream and closes the
// connection, which is how the receiver learns that the stream has ended. The ExeSocket side
// counts bytes in SinkProc and wakes the benchmark through a Sink; the plain side counts them in
// its own loop. Connecting and tearing down are timed in both.
constexpr size_t StreamBytes = 8 << 20;

// Accepts one connection and writes the stream into it.
class Sender {
public:
    Sender() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0, so the system picks a free one and getsockname reads it back.
        // Address and port stay in network byte order when copied to addr_.
        bind(listen_, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
        listen(listen_, 1);
        socklen_t size = sizeof sin;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&sin), &size);
        addr_.family = ExeAddrFamilyInet;
        addr_.address = sin.sin_addr.s_addr;
        addr_.port = sin.sin_port;
        // Listening has already begun, so a client can connect before this thread reaches accept.
        thread_ = std::thread([this] {
            const int fd = accept(listen_, nullptr, nullptr);
            std::vector<uint8_t> block(65536, 0x5A);
            for (size_t sent = 0; sent < StreamBytes;) {
                // send may take less than it is offered, so sent advances by its result.
                // MSG_NOSIGNAL turns a connection closed by the receiver into an error return
                // instead of a SIGPIPE that would end the process.
                const ssize_t n = send(fd, block.data(), std::min(block.size(), StreamBytes - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(fd);
        });
    }
    ~Sender() {
        // Joined before the listening socket is closed, because the thread uses it in accept. A
        // client must have connected, or the join does not return.
        thread_.join();
        close(listen_);
    }
    const ExeNetAddr& Addr() const { return addr_; }

private:
    int listen_;
    ExeNetAddr addr_{};
    std::thread thread_;
};

// The lock guards the other fields, which SinkProc writes while the benchmark waits.
struct Sink {
    std::mutex lock;
    std::condition_variable cv;
    size_t received = 0;
    ExeSocket* socket = nullptr;
    bool closed = false;
};

uint32_t SinkProc(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord) {
    // The connect notice carries the Sink's address as given to ExeSocketConnect; storing it in
    // the user word lets later notices find the same Sink.
    if (kind == ExeSockConnected) *userWord = static_cast<ExeSockConnectRecord*>(record)->user;
    if (kind == ExeSockFailed) return 0;
    auto* sink = reinterpret_cast<Sink*>(*userWord);
    std::lock_guard lock(sink->lock);
    if (kind == ExeSockConnected) sink->socket = socket;
    if (kind == ExeSockData) {
        auto* data = static_cast<ExeSockDataRecord*>(record);
        sink->received += data->length;
        data->consumed = data->length;
    }
    if (kind == ExeSockClosed) {
        sink->closed = true;
        // Notified with the lock held, so the waiting benchmark cannot go on and destroy the Sink
        // during the call.
        sink->cv.notify_all();
    }
    return 1;
}

void BM_ExeSocketReceive(benchmark::State& state) {
    for (auto _ : state) {
        Sender sender;
        Sink sink;
        uint32_t id;
        ExeSocketConnect(&id, &sender.Addr(), &SinkProc, reinterpret_cast<uintptr_t>(&sink), nullptr, 0, 65535,
                         65535);
        std::unique_lock lock(sink.lock);
        // The predicate also covers a stream that ended before the wait began.
        sink.cv.wait(lock, [&] { return sink.closed; });
        if (sink.received != StreamBytes) state.SkipWithError("stream cut short");
        ExeSocketDestroy(sink.socket);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(StreamBytes));
}
// Wall-clock time, since this thread mostly sleeps while others do the work.
BENCHMARK(BM_ExeSocketReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRecvLoop(benchmark::State& state) {
    for (auto _ : state) {
        Sender sender;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const int size = 65535;
        // Set before connect, because TCP settles its window scaling during the handshake.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        // The record is passed as it stands, so its first 16 bytes must be laid out like a
        // sockaddr_in.
        connect(fd, reinterpret_cast<const sockaddr*>(&sender.Addr()), 16);
        uint8_t buffer[ExeSockReceiveBytes];
        size_t received = 0;
        // Both the end of the stream (0) and an error (-1) stop the loop; the byte count below
        // tells them apart.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) received += size_t(n);
        close(fd);
        if (received != StreamBytes) state.SkipWithError("stream cut short");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(StreamBytes));
}
BENCHMARK(BM_PlainRecvLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
