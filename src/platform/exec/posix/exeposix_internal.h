// Shared by the POSIX executive's files: the open-file object, one request, and the
// hand-over between the request queue (exeworker.cpp) and the file I/O (exefile.cpp).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/exec/exe.h"

// One open OS file; one reference for the opener and one per queued request.
struct ExeIoFile {
    std::atomic<int32_t> refs{1};
    std::mutex lock;  // serialises the requests of this file
    // Completions follow queue order too: each request takes a ticket when queued
    // (under the request lock) and calls its procedure when the file's turn reaches it.
    uint64_t ticketsIssued = 0;
    std::mutex turnLock;
    std::condition_variable turnCv;
    uint64_t turn = 0;
    int fd = -1;
    ExeIoCompletionProc proc = nullptr;
    uintptr_t user = 0;
};

struct ExeIoRequest {
    uint32_t kind;    // ExeIoKind
    uint32_t notify;  // call the completion procedure when done
    ExeIoCompletion rec;
};

void ExeFileAddRef(ExeIoFile* file);
// The last reference closes the file.
void ExeFileRelease(ExeIoFile* file);
// A finished request's release: drops its reference and, when the file lives on,
// passes the file's turn to its next request.
void ExeFileReleaseAndAdvance(ExeIoFile* file);
// Runs one request's I/O; the file's lock is held.
void ExeFileRun(ExeIoFile* file, ExeIoRequest* request);

// Queues a request (the queue takes a reference on the file) and returns its id.
uint32_t ExeQueueRequest(ExeIoFile* file, ExeIoRequest* request);

// Word implementations living in exeworker.cpp.
uint32_t ExePosixQuit();
void ExePosixMainWait();
void ExePosixStartWorkers();
void ExePosixStopWorkers(uint32_t limitMs);
uint32_t ExePosixIoWait(ExeIoFile* file, uint32_t id, uint32_t limitMs);

// Word implementations living in exefile.cpp.
ExeIoFile* ExePosixIoOpen(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenRecord* rec);
ExeIoFile* ExePosixIoOpenEx(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenExRecord* rec);
void ExePosixIoClose(ExeIoFile* file, uint64_t truncateAt);
uint32_t ExePosixIoRead(ExeIoFile* file, void* buffer, uint64_t offset, uint32_t length, uint32_t flags,
                        uintptr_t user, ExeIoResult* immediate);
uint32_t ExePosixIoWrite(ExeIoFile* file, const void* buffer, uint64_t offset, uint32_t length,
                         uint32_t flags, uintptr_t user, ExeIoResult* immediate);
uint32_t ExePosixIoFlush(ExeIoFile* file, uint32_t notify, uint64_t truncateAt, uintptr_t user);
uint32_t ExePosixIoMark(ExeIoFile* file, uint32_t notify, uintptr_t user);
uint32_t ExePosixIoSetFileTime(ExeIoFile* file, uint64_t fileTime);
