// Helpers of the file-layer tests: a recording executive that notes every write and
// flush as it is issued (files on disk through support/tempdir.h).
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/exec/exe_test_util.h"
#include "platform/exec/exe.h"

// Installs itself over the real executive, noting "w <offset> <length>", "f" (flush)
// and "t <offset>" (truncating flush) for every request queued.
class IoRecorder {
public:
    IoRecorder() {
        real_ = ExeCurrentOps();
        ExeOpTable ops = real_;
        ops.ioWrite = &Write;
        ops.ioFlush = &Flush;
        self_ = this;
        ExeInstallOps(ops);
    }
    ~IoRecorder() {
        ExeInstallOps(real_);
        self_ = nullptr;
    }
    std::vector<std::string> Trace() {
        std::lock_guard lock(mutex_);
        return trace_;
    }

private:
    static uint32_t Write(ExeIoFile* file, const void* buffer, uint64_t offset, uint32_t length, uint32_t flags,
                          uintptr_t user, ExeIoResult* immediate) {
        if (!(flags & ExeIoImmediate)) self_->Note("w " + std::to_string(offset) + " " + std::to_string(length));
        return self_->real_.ioWrite(file, buffer, offset, length, flags, user, immediate);
    }
    static uint32_t Flush(ExeIoFile* file, uint32_t notify, uint64_t truncateAt, uintptr_t user) {
        self_->Note(truncateAt == ExeNoTruncate ? "f" : "t " + std::to_string(truncateAt));
        return self_->real_.ioFlush(file, notify, truncateAt, user);
    }
    void Note(std::string text) {
        std::lock_guard lock(mutex_);
        trace_.push_back(std::move(text));
    }

    static inline IoRecorder* self_ = nullptr;
    ExeOpTable real_;
    std::mutex mutex_;
    std::vector<std::string> trace_;
};
