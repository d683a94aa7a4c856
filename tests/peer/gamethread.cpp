/*
 * Drives the event system from the calling thread on a fake host whose clock moves only when
 * polled. The constructor installs the host and creates a context, whose start function registers
 * a recorder; each poll then lets posted events reach the events list. The callbacks are plain
 * functions, so they find the object through a global, which allows one such object at a time. The
 * resolver below is separate: it answers name lookups from a table and can hold them back.
 */
#include "peer/gamethread.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "platform/event/evt.h"
#include "platform/event/evt_internal.h"
#include "platform/exec/exelookup_internal.h"

namespace {

struct FakeHost {
    // Static, so the clock runs on from one PeerGameThread to the next instead of starting again.
    static inline std::atomic<uint32_t> now{0x10000};
    static inline std::atomic<ExePeriodicProc> periodic{nullptr};
    static void Add(ExePeriodicProc proc) { periodic = proc; }
    static void Remove(ExePeriodicProc proc) {
        // A null periodic is what the destructor waits for as the sign that the scheduler has
        // stopped.
        if (periodic == proc) periodic = nullptr;
    }
    static uint32_t Quit() { return 1; }
    static uint32_t Ms() { return now; }
    static uint64_t FileTime() { return 0x01D9000000000000ull; }
};

PeerGameThread* g_current = nullptr;
EvtHost g_previous{};

void Record(const EvtDispatchInfo* info, const void* payload) {
    if (!g_current || info->size < sizeof(EvtPostHead)) return;
    EvtPostHead head;
    // Copied out, since the payload pointer promises no alignment; the event's own bytes follow
    // the head and are copied too, so they outlive the dispatch.
    std::memcpy(&head, payload, sizeof head);
    const auto* bytes = static_cast<const uint8_t*>(payload) + sizeof head;
    g_current->events.push_back({head.code, head.target, std::vector<uint8_t>(bytes, bytes + head.size)});
}

void Start(const EvtDispatchInfo*, const void*) {
    g_current->context = EvtGetContext();
    EvtRegisterHandler(EvtTypePost, &Record, 1000);
}

// Guards g_names and g_hold; the lookup counter is atomic instead.
std::mutex g_namesLock;
std::map<std::string, std::vector<uint32_t>> g_names;
std::atomic<uint32_t> g_resolves{0};
std::condition_variable g_holdChanged;
bool g_hold = false;

uint32_t Resolve(const char* name, uint32_t* addrs, uint32_t capacity, uint32_t* count) {
    // Counted before the wait, so a test can see a lookup that is still being held.
    ++g_resolves;
    std::unique_lock hold(g_namesLock);
    g_holdChanged.wait(hold, [] { return !g_hold; });
    *count = 0;
    auto it = g_names.find(name);
    if (it == g_names.end() || it->second.empty()) return 11001;
    // The table holds addresses in host order, and the caller gets network order: 0x7F000001
    // becomes the bytes 127, 0, 0, 1. Addresses beyond capacity are dropped.
    for (uint32_t address : it->second)
        if (*count < capacity) addrs[(*count)++] = htonl(address);
    return 0;
}

}  // namespace

PeerGameThread::PeerGameThread() {
    // Set before any poll, because Start writes the context through it.
    g_current = this;
    g_previous = EvtInstallHost({&FakeHost::Add, &FakeHost::Remove, &FakeHost::Quit, &FakeHost::Ms,
                                 &FakeHost::FileTime});
    EvtResetForTest();
    EvtCreateContext(&Start, 0, nullptr, nullptr);
    // Start runs during a poll, so poll until it has stored the context, at most 10 times.
    for (int k = 0; k < 10 && !context; ++k) Poll();
}

PeerGameThread::~PeerGameThread() {
    // Quitting takes several polls; the host must stay installed until the scheduler has removed
    // its periodic procedure, or 100 rounds have passed.
    for (int k = 0; k < 100 && FakeHost::periodic.load(); ++k) {
        EvtQuit();
        Poll();
    }
    EvtResetForTest();
    EvtInstallHost(g_previous);
    g_current = nullptr;
}

void PeerGameThread::Run(const std::function<void()>& f) {
    // Gives the calling thread the context's properties while f runs; they are cleared afterwards,
    // so calls that need them belong inside f.
    ExeSetThreadProps(context->props);
    f();
    ExeSetThreadProps(nullptr);
}

void PeerGameThread::Poll(uint32_t advanceMs) {
    FakeHost::now += advanceMs;
    EvtSchedulerPoll(FakeHost::now, 1);
}

uint32_t PeerGameThread::Now() const { return FakeHost::now; }

uint32_t PeerGameThread::WaitStep() {
    // The fake milliseconds for one poll: 1, or with realClock the real time since the last
    // counted poll, so a 7 ms stall advances the clock by 7.
    if (!realClock) return 1;
    const auto now = std::chrono::steady_clock::now();
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPoll_).count();
    if (passed < 1) return 1;
    lastPoll_ = now;
    return static_cast<uint32_t>(passed);
}

bool PeerGameThread::PollUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    // The timeout is real time, whatever the fake clock does. The condition is tested before the
    // deadline, so one that already holds succeeds even with a timeout of 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Poll(WaitStep());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PeerGameThread::PollFor(uint32_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        Poll(WaitStep());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<uint32_t> PeerGameThread::Codes() const {
    std::vector<uint32_t> codes;
    for (const PeerEvent& e : events) codes.push_back(e.code);
    return codes;
}

size_t PeerGameThread::Count(uint32_t code) const {
    size_t n = 0;
    for (const PeerEvent& e : events) n += e.code == code;
    return n;
}

uint32_t PeerGameThread::TimerCount() const { return context->timers.Count(); }

void PeerResolveNames(const std::map<std::string, std::vector<uint32_t>>& names) {
    {
        std::lock_guard hold(g_namesLock);
        g_names = names;
    }
    // Each new table starts its lookup count at zero.
    g_resolves = 0;
    ExeSetResolverForTest(&Resolve);
}

uint32_t PeerResolveCount() { return g_resolves; }

void PeerResolveHold(bool holdAnswers) {
    {
        // Waiting lookups release this lock, so the hold can be lifted while they are blocked.
        std::lock_guard hold(g_namesLock);
        g_hold = holdAnswers;
    }
    g_holdChanged.notify_all();
}

void PeerResolveReset() {
    // Lift the hold first, or lookups already blocked in Resolve would stay there.
    PeerResolveHold(false);
    ExeSetResolverForTest(nullptr);
}
