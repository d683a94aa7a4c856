// The game thread for tests of the connection layer: an event context run by the test
// thread on a fake executive clock that the test advances, with every posted-message
// event (type 30) recorded; and a host-name resolver that answers from a table of
// 127.0.0.x addresses. One of each at a time; the test thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct EvtContext;

struct PeerEvent {
    uint32_t code;
    uint32_t target;
    std::vector<uint8_t> data;
};

class PeerGameThread {
public:
    PeerGameThread();
    ~PeerGameThread();
    PeerGameThread(const PeerGameThread&) = delete;
    PeerGameThread& operator=(const PeerGameThread&) = delete;

    // Runs f as the context's own code (handlers may be registered, timers added).
    void Run(const std::function<void()>& f);
    // One run of the context after `advanceMs` of simulated time.
    void Poll(uint32_t advanceMs = 1);
    // Polls (1 simulated ms per real ms) until done answers true; false after timeoutMs.
    // The default is generous: a loaded CI machine can take seconds over a connect and
    // its retry, and only a failing test ever waits it out.
    bool PollUntil(const std::function<bool()>& done, uint32_t timeoutMs = 20000);
    // Polls for `ms` real milliseconds.
    void PollFor(uint32_t ms);
    // The simulated clock, in milliseconds.
    uint32_t Now() const;
    // With it set, each poll of the waits above advances the simulated clock by the real
    // time since the poll before (at least 1 ms), whichever call made that one: a poll
    // that draws a frame takes far longer than 1 ms, and the client's clocks would
    // otherwise crawl behind the server's ticks and jump to catch up.
    bool realClock = false;

    std::vector<PeerEvent> events;  // every type-30 event, in dispatch order
    std::vector<uint32_t> Codes() const;
    size_t Count(uint32_t code) const;
    uint32_t TimerCount() const;  // event timers the context holds
    EvtContext* context = nullptr;

private:
    // The simulated milliseconds of a wait's next poll.
    uint32_t WaitStep();
    std::chrono::steady_clock::time_point lastPoll_ = std::chrono::steady_clock::now();
};

// Names -> addresses in host order (127.0.0.x); a name not in the table is not found.
void PeerResolveNames(const std::map<std::string, std::vector<uint32_t>>& names);
uint32_t PeerResolveCount();  // resolutions asked since PeerResolveNames
void PeerResolveHold(bool hold);  // while held, lookups wait before answering
void PeerResolveReset();      // back to the system's resolver
