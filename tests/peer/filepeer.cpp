/*
 * Works a file-server conversation for tests without a real server. FilePeerSession does no socket
 * work: Receive cuts the input into packets, Handle picks the answers, and the Send methods append
 * to output_. FilePeer wraps it in one listening socket and a thread that polls, feeds received
 * bytes in and flushes output_, under the same lock_ its public methods take. The resolver at the
 * end is separate process-wide state with its own mutex: FilePeerResolve installs it,
 * FilePeerResolveReset takes it out, and look-up threads may block inside it in between.
 */
#include "peer/filepeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/geom/crc.h"
#include "platform/exec/exelookup_internal.h"

namespace {

// An offset too near the end gives 0 instead of reading past the buffer, so a packet cut short
// reads as zero words.
uint32_t WordAt(const FileBytes& b, size_t offset) {
    uint32_t v = 0;
    if (offset + 4 <= b.size()) std::memcpy(&v, b.data() + offset, 4);
    return v;
}

}  // namespace

// Nothing is compressed here: size comes from the decompressed bytes and data from the transmitted
// ones, so the caller must pass a matching pair.
FilePeerFile FilePeerMakeFile(uint32_t fileId, const FileBytes& decompressed, const FileBytes& transmitted,
                              bool wrongCrc) {
    uint32_t crc = CrcCalc(0, decompressed.data(), uint32_t(decompressed.size()));
    crc = CrcCalc(crc, &fileId, 4);
    return {uint32_t(decompressed.size()), wrongCrc ? crc ^ 1u : crc, transmitted};
}

FileBytes FilePeerWords(std::initializer_list<uint32_t> words) {
    FileBytes out(words.size() * 4);
    size_t at = 0;
    for (uint32_t w : words) std::memcpy(out.data() + 4 * at++, &w, 4);
    return out;
}

FileBytes FilePeerPacketBytes(uint8_t sequence, uint8_t type, const FileBytes& body) {
    // The length counts the 4-byte header and goes out low byte first: a 300-byte body gives 304 =
    // 0x130, stored as 0x30 0x01. Being 16 bits wide, it limits a body to 65531 bytes.
    const uint16_t length = uint16_t(4 + body.size());
    FileBytes out(4 + body.size());
    out[0] = sequence;
    out[1] = type;
    out[2] = uint8_t(length);
    out[3] = uint8_t(length >> 8);
    if (!body.empty()) std::memcpy(out.data() + 4, body.data(), body.size());
    return out;
}

void FilePeerSession::Receive(const uint8_t* data, size_t length) {
    input_.insert(input_.end(), data, data + length);
    // The first five bytes belong to the opening, not to a packet, and may come in pieces: after 3
    // bytes, a second call with 4 takes 2 of them and leaves 2 for the packet loop.
    if (opening_.size() < 5) {
        const size_t take = std::min<size_t>(5 - opening_.size(), input_.size());
        opening_.insert(opening_.end(), input_.begin(), input_.begin() + take);
        input_.erase(input_.begin(), input_.begin() + take);
    }
    while (!failed_ && input_.size() >= 4) {
        const uint16_t len = uint16_t(input_[2] | input_[3] << 8);
        // A length below the header size cannot be skipped over: 0 would erase nothing and loop
        // forever. The session stops parsing for good instead.
        if (len < 4) {
            failed_ = true;
            return;
        }
        // An incomplete packet stays in input_ until a later call brings the rest.
        if (input_.size() < len) return;
        FilePeerPacket packet{input_[0], input_[1], FileBytes(input_.begin(), input_.begin() + len)};
        input_.erase(input_.begin(), input_.begin() + len);
        packets_.push_back(packet);
        Handle(packet);
    }
}

// A client advance is the last seen byte plus one, modulo 256: 242 follows 241, and 0 follows 255.
// A packet with another byte changes neither sequence but is still answered by its type.
void FilePeerSession::Handle(const FilePeerPacket& packet) {
    // The client advanced its byte: switch ours, which tells it the round trip ended.
    if (packet.sequence == uint8_t(clientSequence_ + 1)) {
        clientSequence_ = packet.sequence;
        // Done before the switch, so the answer to this very packet already carries the new byte.
        if (config_.echo) sequence_ = clientSequence_;
    }
    switch (packet.type) {
        case 0:
            if (config_.answerHello) SendServerInfo();
            break;
        case 3:
            // Requests are 8-byte entries whose first word is the file id; the second is not
            // looked at. A 20-byte packet yields entries at 4 and 12, and a tail shorter than 8
            // bytes is ignored.
            for (size_t at = 4; at + 8 <= packet.bytes.size(); at += 8) SendFile(WordAt(packet.bytes, at));
            break;
        case 8: SendPacket(9, {}); break;
        case 15: SendPacket(15, FilePeerWords({lastHeaderFile})); break;
        default: break;
    }
}

void FilePeerSession::SendServerInfo() {
    // Behind the 4-byte header, the fixed 1 is word 2, at 4 + 2 * 4 = 12, and the last id is word
    // 6, at 4 + 6 * 4 = 28. Adding or moving a word shifts these offsets.
    FileBytes body = FilePeerWords({config_.third, config_.depFileId, 1, 0, 0, 0, config_.exeFileId});
    SendPacket(2, body);
}

void FilePeerSession::SendPacket(uint8_t type, const FileBytes& body, int sequence) {
    // An explicit sequence marks this one packet and leaves sequence_ as it was.
    SendRaw(FilePeerPacketBytes(sequence < 0 ? sequence_ : uint8_t(sequence), type, body));
}

void FilePeerSession::SendRaw(const FileBytes& bytes) { output_.insert(output_.end(), bytes.begin(), bytes.end()); }

// An id without a configured file gets no answer at all, not even a header.
void FilePeerSession::SendFile(uint32_t fileId) {
    const auto it = config_.files.find(fileId);
    if (it == config_.files.end()) return;
    const FilePeerFile& file = it->second;
    lastHeaderFile = fileId;
    // Behind held data, a later file waits as well: the stream keeps its order.
    const auto queue = [&](uint8_t type, FileBytes body, bool hold) {
        if (hold || !held_.empty()) held_.emplace_back(type, std::move(body));
        else SendPacket(type, body);
    };
    // The header is never held for its own file, yet it queues behind data that an earlier file
    // still holds.
    queue(5, FilePeerWords({fileId, file.size, uint32_t(file.data.size()), file.checksum}), false);
    // At least 1, since a chunk of 0 would keep the loop below from advancing.
    const size_t chunk = std::max<uint32_t>(1, std::min<uint32_t>(config_.dataChunk, 32768));
    const auto hold = config_.holdLast.find(fileId);
    // With 2500 bytes and 300 held, sent is 2200: packets of 1024, 1024 and 152 go out and one of
    // 300 waits. The inner min keeps a hold larger than the file from wrapping below zero; then
    // all the data waits.
    const size_t sent = file.data.size() - (hold == config_.holdLast.end() ? 0 : std::min<size_t>(hold->second, file.data.size()));
    for (size_t at = 0; at < file.data.size();) {
        // A packet never straddles the point where the data is held.
        const size_t n = std::min(chunk, (at < sent ? sent : file.data.size()) - at);
        queue(6, FileBytes(file.data.begin() + at, file.data.begin() + at + n), at >= sent);
        at += n;
    }
}

// Emptying held_ lets later files go out directly again. The sequence byte is chosen now, at
// release, not when the packet was queued.
void FilePeerSession::ReleaseHeld() {
    std::vector<std::pair<uint8_t, FileBytes>> held;
    held.swap(held_);
    for (const auto& [type, body] : held) SendPacket(type, body);
}

FileBytes FilePeerSession::TakeOutput() {
    FileBytes out;
    out.swap(output_);
    return out;
}

std::vector<uint32_t> FilePeerSession::WindowOptions() const {
    std::vector<uint32_t> out;
    for (const FilePeerPacket& p : packets_)
        if (p.type == 16) out.push_back(WordAt(p.bytes, 8));
    return out;
}

uint32_t FilePeerSession::AckedBytes() const {
    uint32_t n = 0;
    for (const FilePeerPacket& p : packets_)
        if (p.type == 7) n += WordAt(p.bytes, 4);
    return n;
}

// Walks the entries as Handle does, but also lists ids for which no file was served.
std::vector<uint32_t> FilePeerSession::Requested() const {
    std::vector<uint32_t> out;
    for (const FilePeerPacket& p : packets_)
        if (p.type == 3)
            for (size_t at = 4; at + 8 <= p.bytes.size(); at += 8) out.push_back(WordAt(p.bytes, at));
    return out;
}

// ---- over TCP ----

FilePeer::FilePeer(FilePeerConfig config, uint32_t address) : config_(std::move(config)), address_(address) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    // sin_port is still 0, so the system picks a free port, which getsockname reads back below.
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_, 4);
    socklen_t size = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    // Started last, because Run uses the listening socket at once.
    thread_ = std::thread([this] { Run(); });
}

FilePeer::~FilePeer() {
    stop_ = true;
    // Run sees stop_ after at most one 5 ms poll timeout when idle. The sockets are closed after
    // the join, so it never polls a closed one.
    thread_.join();
    if (fd_ >= 0) close(fd_);
    close(listen_);
}

// The caller holds lock_. Output is taken even while silent, so what was made during the silence
// is discarded and does not go out later.
void FilePeer::FlushLocked() {
    if (!session_ || fd_ < 0) return;
    FileBytes out = session_->TakeOutput();
    if (silent_) return;
    size_t at = 0;
    while (at < out.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process.
        const ssize_t n = send(fd_, out.data() + at, out.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += size_t(n);
    }
}

void FilePeer::Run() {
    uint8_t buffer[65536];
    while (!stop_) {
        pollfd p{};
        {
            std::lock_guard hold(lock_);
            // One connection is served at a time: while it is open the listener is not polled, and
            // further clients wait in the backlog. The lock is let go before poll so that other
            // methods can run meanwhile.
            p.fd = fd_ >= 0 ? fd_ : listen_;
        }
        p.events = POLLIN;
        if (poll(&p, 1, 5) <= 0) continue;
        std::lock_guard hold(lock_);
        if (fd_ < 0) {
            fd_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd_ >= 0) {
                ++accepted_;
                closed_ = false;
                // A fresh session starts again at sequence 241 with no recorded packets, replacing
                // the last connection's.
                session_ = std::make_unique<FilePeerSession>(config_);
            }
        } else {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            // End of stream and errors both end the connection, but session_ stays, so a test can
            // still read what was recorded.
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                closed_ = true;
            } else {
                session_->Receive(buffer, size_t(n));
                FlushLocked();
            }
        }
        changed_.notify_all();
    }
}

// f runs with lock_ held, and the mutex is not recursive: calling another locking method of this
// FilePeer from f would deadlock.
void FilePeer::With(const std::function<void(FilePeerSession*)>& f) {
    std::lock_guard hold(lock_);
    f(session_.get());
    FlushLocked();
}

bool FilePeer::WaitFor(const std::function<bool(const FilePeerSession&)>& pred, uint32_t timeoutMs) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return session_ && pred(*session_); });
}

uint32_t FilePeer::Accepted() {
    std::lock_guard hold(lock_);
    return accepted_;
}

bool FilePeer::PeerClosed() {
    std::lock_guard hold(lock_);
    return closed_;
}

void FilePeer::Drop() {
    std::lock_guard hold(lock_);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    closed_ = true;
}

void FilePeer::SetSilent(bool silent) {
    std::lock_guard hold(lock_);
    silent_ = silent;
}

// The session has its own copy of the configuration, so both are changed. A file whose data was
// already queued is not affected.
void FilePeer::Hold(uint32_t fileId, uint32_t bytes) {
    std::lock_guard hold(lock_);
    config_.holdLast[fileId] = bytes;
    if (session_) session_->config_.holdLast[fileId] = bytes;
}

void FilePeer::ReleaseHeld() {
    std::lock_guard hold(lock_);
    if (session_) session_->ReleaseHeld();
    FlushLocked();
}

// ---- the resolver ----

namespace {

struct Resolver {
    std::mutex lock;
    std::map<uint32_t, std::vector<uint32_t>> hosts;
    std::vector<std::string> asked;
    std::condition_variable released;
    std::map<uint32_t, bool> held;
};
// A look-up thread may still be answering while the process exits: the resolver's
// state is never destroyed.
Resolver& R() {
    static Resolver* resolver = new Resolver;
    return *resolver;
}

uint32_t ResolveFileHost(const char* name, uint32_t* addrs, uint32_t capacity, uint32_t* count) {
    std::unique_lock hold(R().lock);
    // Recorded before parsing and waiting, so a test can see that a held look-up has begun.
    R().asked.push_back(name);
    *count = 0;
    uint32_t host = 0;
    char rest[128] = "";
    if (std::sscanf(name, "File%u%127s", &host, rest) != 2 || rest[0] != '.') return 11001;
    // The wait gives up the lock, so names can be read and holds changed while this look-up is
    // blocked.
    R().released.wait(hold, [host] { return !R().held[host]; });
    const auto it = R().hosts.find(host);
    if (it == R().hosts.end() || it->second.empty()) return 11001;
    // Addresses beyond the capacity are left out, and the look-up still succeeds.
    for (uint32_t address : it->second)
        if (*count < capacity) addrs[(*count)++] = htonl(address);
    return 0;
}

}  // namespace

void FilePeerResolve(const std::map<uint32_t, std::vector<uint32_t>>& hostAddresses) {
    {
        // The table is in place before the resolver is installed, so the first look-up finds it.
        // Existing holds are kept.
        std::lock_guard hold(R().lock);
        R().hosts = hostAddresses;
        R().asked.clear();
    }
    ExeSetResolverForTest(&ResolveFileHost);
}

std::vector<std::string> FilePeerResolvedNames() {
    std::lock_guard hold(R().lock);
    return R().asked;
}

void FilePeerResolveHold(uint32_t host, bool hold) {
    {
        std::lock_guard guard(R().lock);
        R().held[host] = hold;
    }
    R().released.notify_all();
}

void FilePeerResolveReset() {
    {
        std::lock_guard guard(R().lock);
        // Clearing the holds before notifying lets every blocked look-up finish; otherwise its
        // thread would wait on.
        R().held.clear();
    }
    R().released.notify_all();
    ExeSetResolverForTest(nullptr);
}
