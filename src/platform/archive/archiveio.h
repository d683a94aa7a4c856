// The seam through which a DataArchive reaches its file: hooks supplied by the
// archive's owner, each called with the owner's user data under the owner's lock.
// Asynchronous requests of one file complete in the order they were issued; the
// owner reports flush and marker completions back through ArchiveIoDone.
#pragma once
#include <cstdint>

struct ArchiveIo {
    void* user = nullptr;
    // Asynchronous: make every earlier write durable / tell when every earlier
    // request has run. Absent (null) when the archive is open read-only.
    void (*flushRequest)(void* user) = nullptr;
    void (*markerRequest)(void* user) = nullptr;
    // Asynchronous read of a stream's stored bytes into the owner's stream buffer.
    void (*readAsync)(void* user, void* buffer, uint64_t position, uint32_t size) = nullptr;
    // Immediate read; bytes past the end of the file read as zero. Returns the
    // count of bytes that came from the file.
    uint32_t (*readSync)(void* user, void* buffer, uint64_t position, uint32_t size) = nullptr;
    // Asynchronous write. Unless `data` is the owner's own stream buffer, the owner
    // copies it: the archive may change its bytes once the hook returns. Absent
    // when read-only.
    void (*writeAsync)(void* user, const void* data, uint64_t position, uint32_t size) = nullptr;
    // Immediate write; returns the count of bytes written. Absent when read-only.
    uint32_t (*writeSync)(void* user, const void* data, uint64_t position, uint32_t size) = nullptr;
    // Optional: a stream's bytes to space no live stream or table uses, whenever the
    // owner likes before the next flush request (which must make them durable);
    // the caller's bytes may change once it returns. Absent: writeAsync.
    void (*writeData)(void* user, const void* data, uint64_t position, uint32_t size) = nullptr;

    bool Writable() const { return writeAsync != nullptr; }
};

// Completion kinds given to ArchiveIoDone; the executive's request kinds.
constexpr uint32_t kArchiveIoFlushDone = 0;
constexpr uint32_t kArchiveIoMarkerDone = 2;
