// The loopback test peer's file-server role. FilePeerSession is the server side of the
// file-server protocol over a byte stream: it reads the client's opening and packets,
// answers the hello with server information, echoes the client's sequence advances,
// serves requested files as a header and data packets of any size (holding back the last
// bytes of a file until released, so a download can be seen under way), answers keep-alive and cancel, records window options and
// acknowledgements, and sends scripted faults.
// FilePeer runs one session per accepted TCP connection on 127.0.0.x on its own
// thread. A session belongs to one thread; every FilePeer method is thread-safe.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using FileBytes = std::vector<uint8_t>;

constexpr uint32_t FilePeerProgramFileId = 379402;

struct FilePeerFile {
    uint32_t size;      // after decompression
    uint32_t checksum;
    FileBytes data;     // the transmitted form
};

// A file as a server sends it: the checksum is the CRC-32 of the decompressed bytes
// continued over the 4 bytes of the file id; wrongCrc spoils it by one bit.
FilePeerFile FilePeerMakeFile(uint32_t fileId, const FileBytes& decompressed, const FileBytes& transmitted,
                              bool wrongCrc = false);

struct FilePeerConfig {
    uint32_t exeFileId = FilePeerProgramFileId;  // sent at offset 28; offset 12 holds 1
    uint32_t depFileId = 0x3001;
    uint32_t third = 7;
    bool answerHello = true;     // false: the server information waits for Release
    bool echo = true;            // follow the client's sequence advances
    uint32_t dataChunk = 1024;   // payload bytes per data packet, up to 32768
    std::map<uint32_t, FilePeerFile> files;
    // File id -> bytes at the end of its data that wait for ReleaseHeld.
    std::map<uint32_t, uint32_t> holdLast;
};

struct FilePeerPacket {
    uint8_t sequence;
    uint8_t type;
    FileBytes bytes;  // the whole packet
};

class FilePeerSession {
public:
    explicit FilePeerSession(FilePeerConfig config) : config_(std::move(config)) {}

    // Bytes from the client; what the server writes in answer gathers in Output.
    void Receive(const uint8_t* data, size_t length);
    FileBytes TakeOutput();

    // The server information now (answers a held hello).
    void SendServerInfo();
    // A packet of that type and body with the peer's sequence byte (or the one given).
    void SendPacket(uint8_t type, const FileBytes& body, int sequence = -1);
    void SendRaw(const FileBytes& bytes);
    void SendFile(uint32_t fileId);
    // Sends what was held back, in order.
    void ReleaseHeld();
    bool Holding() const { return !held_.empty(); }

    uint8_t Sequence() const { return sequence_; }
    bool Failed() const { return failed_; }
    const FileBytes& Opening() const { return opening_; }
    const std::vector<FilePeerPacket>& Packets() const { return packets_; }
    std::vector<uint32_t> WindowOptions() const;
    uint32_t AckedBytes() const;
    std::vector<uint32_t> Requested() const;  // file ids, in order
    uint32_t lastHeaderFile = 0;
    FilePeerConfig config_;

private:
    void Handle(const FilePeerPacket& packet);
    FileBytes input_;
    FileBytes output_;
    FileBytes opening_;
    std::vector<FilePeerPacket> packets_;
    std::vector<std::pair<uint8_t, FileBytes>> held_;   // packets not sent yet: type, body
    uint8_t sequence_ = 241;        // ours, as the client checks it
    uint8_t clientSequence_ = 241;  // the client's, as last seen
    bool failed_ = false;
};

// The server's packet bytes, for tests that write them by hand.
FileBytes FilePeerPacketBytes(uint8_t sequence, uint8_t type, const FileBytes& body);
FileBytes FilePeerWords(std::initializer_list<uint32_t> words);

class FilePeer {
public:
    // Listens on 127.0.0.x (host order address) on a free port.
    explicit FilePeer(FilePeerConfig config, uint32_t address = 0x7F000001);
    ~FilePeer();
    FilePeer(const FilePeer&) = delete;
    FilePeer& operator=(const FilePeer&) = delete;

    uint16_t Port() const { return port_; }
    uint32_t Address() const { return address_; }
    // Runs f on the current session (null when none) under the peer's lock, and writes
    // what it made the session send.
    void With(const std::function<void(FilePeerSession*)>& f);
    // Waits until pred holds for the current session; false on timeout.
    bool WaitFor(const std::function<bool(const FilePeerSession&)>& pred, uint32_t timeoutMs = 20000);
    uint32_t Accepted();
    bool PeerClosed();  // the client closed the current or last connection
    void Drop();        // closes the current connection
    // Stops answering: what the client sends is read and recorded, nothing is written.
    void SetSilent(bool silent);
    // From now on (this session and later ones) the last bytes of a file's data wait
    // for ReleaseHeld.
    void Hold(uint32_t fileId, uint32_t bytes);
    void ReleaseHeld();

private:
    void Run();
    void FlushLocked();

    FilePeerConfig config_;
    uint32_t address_;
    int listen_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::unique_ptr<FilePeerSession> session_;
    uint32_t accepted_ = 0;
    bool closed_ = false;
    bool silent_ = false;
    std::thread thread_;
};

// A resolver for the executive's look-ups: "File1".."File12" names (any domain) to
// the addresses given (host order); other names are not found. Records names asked.
void FilePeerResolve(const std::map<uint32_t, std::vector<uint32_t>>& hostAddresses);
std::vector<std::string> FilePeerResolvedNames();
// A held host's look-up waits on the resolver's thread until it is let go.
void FilePeerResolveHold(uint32_t host, bool hold);
void FilePeerResolveReset();
