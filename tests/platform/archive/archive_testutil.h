// An in-memory disk behind the archive's hooks: asynchronous requests queue in
// issue order and run when pumped, as the executive runs one file's requests;
// a write budget drops every write after the Nth, as a crash would.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "support/loglines.h"
#include "platform/archive/archive.h"

class MemDisk {
public:
    std::vector<uint8_t> bytes;
    DataArchive* archive = nullptr;
    uint64_t writesSeen = 0;
    uint64_t writeBudget = UINT64_MAX;  // writes beyond it are lost
    uint64_t bytesRead = 0;             // by every read, synchronous or not
    std::vector<std::string> trace;     // "w <pos> <size>", "f", "m" in issue order

    ArchiveIo Io(bool writable = true) {
        ArchiveIo io;
        io.user = this;
        io.readAsync = &ReadAsync;
        io.readSync = &ReadSync;
        if (writable) {
            io.flushRequest = &FlushRequest;
            io.markerRequest = &MarkerRequest;
            io.writeAsync = &WriteAsync;
            io.writeSync = &WriteSync;
        }
        return io;
    }

    DataArchive* Open(bool create, bool writable = true, ArchiveProgress progress = nullptr) {
        archive = ArchiveCreate(create, Io(writable), bytes.size(), progress);
        Pump();
        return archive;
    }
    // Closes like an owner: waits for the requests, then cuts the file at the end.
    void Close(bool truncate = true) {
        Pump();
        const uint64_t end = ArchiveClose(archive);
        archive = nullptr;
        if (truncate && end < bytes.size()) bytes.resize(end);
    }
    void Crash() {  // requests in flight are lost with the process
        queue_.clear();
        ArchiveClose(archive);
        archive = nullptr;
    }
    void Pump() {
        while (Step()) {
        }
    }
    // Runs the oldest request; its letter ('w', 'r', 'f', 'm'), or 0 when none is queued.
    char Step() {
        if (queue_.empty()) return 0;
        Request r = std::move(queue_.front());
        queue_.pop_front();
        switch (r.kind) {
        case Kind::Write: Store(r.position, r.data.data(), uint32_t(r.data.size())); return 'w';
        case Kind::Read: Load(r.buffer, r.position, uint32_t(r.data.size())); return 'r';
        case Kind::Flush: if (archive) ArchiveIoDone(archive, kArchiveIoFlushDone); return 'f';
        case Kind::Marker: if (archive) ArchiveIoDone(archive, kArchiveIoMarkerDone); return 'm';
        }
        return 0;
    }
    // Runs requests up to and including the next one of this letter.
    void StepThrough(char kind) {
        for (char c = Step(); c && c != kind; c = Step()) {
        }
    }
    uint32_t DiskFlags() const { return U32(28); }
    size_t Queued() const { return queue_.size(); }

    // The stored bytes of (id, stream), read through the archive; false when absent.
    bool Read(uint32_t id, uint8_t stream, std::string* out) {
        ArchiveStreamDesc desc;
        if (!ArchiveStreamInfo(archive, id, stream, &desc)) return false;
        out->assign(desc.size, '\0');
        if (desc.size) {
            ArchiveReadStream(archive, desc.index, out->data());
            Pump();
        }
        return true;
    }
    // Every id with its streams, as the archive shows them.
    std::map<uint32_t, std::map<int, std::string>> Contents() {
        std::map<uint32_t, std::map<int, std::string>> all;
        TArray<ArchiveStreamRecord> records;
        ArchiveListStreams(archive, &records);
        for (const ArchiveStreamRecord& r : records) {
            for (uint32_t id : {r.smallestId, r.largestId}) {
                std::string data;
                if (Read(id, r.stream, &data)) all[id][r.stream] = data;
            }
        }
        return all;
    }

    uint32_t U32(uint64_t at) const { uint32_t v; std::memcpy(&v, &bytes[at], 4); return v; }
    uint64_t U64(uint64_t at) const { uint64_t v; std::memcpy(&v, &bytes[at], 8); return v; }
    void PutU32(uint64_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    void PutU64(uint64_t at, uint64_t v) { std::memcpy(&bytes[at], &v, 8); }

private:
    enum class Kind { Write, Read, Flush, Marker };
    struct Request {
        Kind kind;
        uint64_t position = 0;
        std::vector<uint8_t> data;
        void* buffer = nullptr;
    };
    std::deque<Request> queue_;

    static MemDisk* Self(void* user) { return static_cast<MemDisk*>(user); }
    bool Allowed() { return ++writesSeen <= writeBudget; }
    void Store(uint64_t position, const void* data, uint32_t size) {
        if (!Allowed()) return;
        if (bytes.size() < position + size) bytes.resize(position + size);
        std::memcpy(&bytes[position], data, size);
    }
    uint32_t Load(void* buffer, uint64_t position, uint32_t size) {
        bytesRead += size;
        std::memset(buffer, 0, size);
        if (position >= bytes.size()) return 0;
        const uint32_t n = uint32_t(std::min<uint64_t>(size, bytes.size() - position));
        std::memcpy(buffer, &bytes[position], n);
        return n;
    }
    static void FlushRequest(void* user) {
        Self(user)->queue_.push_back({Kind::Flush, 0, {}, nullptr});
        Self(user)->trace.push_back("f");
    }
    static void MarkerRequest(void* user) {
        Self(user)->queue_.push_back({Kind::Marker, 0, {}, nullptr});
        Self(user)->trace.push_back("m");
    }
    static void ReadAsync(void* user, void* buffer, uint64_t position, uint32_t size) {
        Request r{Kind::Read, position, std::vector<uint8_t>(size), buffer};
        Self(user)->queue_.push_back(std::move(r));
    }
    static uint32_t ReadSync(void* user, void* buffer, uint64_t position, uint32_t size) {
        return Self(user)->Load(buffer, position, size);
    }
    static void WriteAsync(void* user, const void* data, uint64_t position, uint32_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        Self(user)->queue_.push_back({Kind::Write, position, std::vector<uint8_t>(p, p + size), nullptr});
        Self(user)->trace.push_back("w " + std::to_string(position) + " " + std::to_string(size));
    }
    static uint32_t WriteSync(void* user, const void* data, uint64_t position, uint32_t size) {
        Self(user)->Store(position, data, size);
        Self(user)->trace.push_back("W " + std::to_string(position) + " " + std::to_string(size));
        return size;
    }
};

