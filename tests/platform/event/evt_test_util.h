// Helpers of the event system's tests: a fake executive on simulated time, a call log
// that handlers write to, and a fixture that leaves no context behind.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/time/exetime.h"
#include "platform/event/evt.h"
#include "platform/event/evt_internal.h"

struct FakeExe {
    static inline uint32_t now = 0xFFFF0000u;  // just below the wrap, as the real clock starts
    static inline uint64_t fileTime = 0x01D9000000000000ull;
    static inline ExePeriodicProc periodic = nullptr;
    static inline uint32_t quits = 0;

    static void Add(ExePeriodicProc proc) { periodic = proc; }
    static void Remove(ExePeriodicProc proc) {
        if (periodic == proc) periodic = nullptr;
    }
    static uint32_t Quit() { return ++quits; }
    static uint32_t Ms() { return now; }
    static uint64_t FileTime() { return fileTime; }
    static EvtHost Host() { return {&Add, &Remove, &Quit, &Ms, &FileTime}; }
};

// One handler call as the tests see it.
struct Call {
    uint32_t type;
    uint32_t flags;
    std::vector<uint8_t> payload;
    bool operator==(const Call&) const = default;
};

struct CallLog {
    static inline std::vector<Call> calls;
    static inline EvtContext* context = nullptr;  // set by the start procedure
    static inline std::function<void()> onStart;
    static inline std::function<void(const EvtDispatchInfo*, const void*)> onEvent;

    static void Record(const EvtDispatchInfo* info, const void* payload) {
        const auto* bytes = static_cast<const uint8_t*>(payload);
        calls.push_back({info->type, info->flags, std::vector<uint8_t>(bytes, bytes + info->size)});
    }
    static void Start(const EvtDispatchInfo* info, const void* payload) {
        Record(info, payload);
        context = EvtGetContext();
        if (onStart) onStart();
    }
    static void Handler(const EvtDispatchInfo* info, const void* payload) {
        Record(info, payload);
        if (onEvent) onEvent(info, payload);
    }
    static std::vector<uint32_t> Types() {
        std::vector<uint32_t> types;
        for (const Call& c : calls) types.push_back(c.type);
        return types;
    }
};

class EvtTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = EvtInstallHost(FakeExe::Host());
        FakeExe::now = 0xFFFF0000u;
        FakeExe::periodic = nullptr;
        FakeExe::quits = 0;
        CallLog::calls.clear();
        CallLog::context = nullptr;
        CallLog::onStart = nullptr;
        CallLog::onEvent = nullptr;
        EvtResetForTest();
    }
    void TearDown() override {
        // Whatever a test left running ends here, so the next starts clean.
        for (int i = 0; i < 100 && FakeExe::periodic; ++i) {
            EvtQuit();
            Poll(1);
        }
        EXPECT_EQ(FakeExe::periodic, nullptr) << "a context outlived its test";
        EvtResetForTest();
        EvtInstallHost(previous_);
        CallLog::onStart = nullptr;
        CallLog::onEvent = nullptr;
    }

    // Advances the fake clock and lets worker 1 poll the scheduler.
    static uint32_t Poll(uint32_t advanceMs, uint32_t worker = 1) {
        FakeExe::now += advanceMs;
        return EvtSchedulerPoll(FakeExe::now, worker);
    }
    static bool Running() { return FakeExe::periodic != nullptr; }

    // Dispatches on the test thread as the context's worker would, with its set installed.
    static void DispatchIn(EvtContext* context, uint32_t type, uint32_t size, const void* payload,
                           bool replayed, bool live) {
        ExeSetThreadProps(context->props);
        EvtDispatch(context, type, size, payload, replayed, live);
        ExeSetThreadProps(nullptr);
    }

    // A context whose start procedure registers CallLog::Handler for the given types.
    static void StartContext(std::vector<uint32_t> types, const char16_t* recordFile = nullptr) {
        CallLog::onStart = [types] {
            for (uint32_t type : types) EvtRegisterHandler(type, &CallLog::Handler, 0);
        };
        EvtCreateContext(&CallLog::Start, 0, nullptr, recordFile);
    }

private:
    EvtHost previous_{};
};

inline std::vector<uint8_t> Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

inline uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t w;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}
