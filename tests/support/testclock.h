// For tests: the executive's millisecond clock (and so TimeGetMs outside playback)
// stands still until the test moves it, for code that measures time by the clock while
// the test drives its frames. One at a time; the system's clock is back once it goes.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>

#include "base/time/exetime_internal.h"

class TestClock {
public:
    TestClock() {
        Micros().store(0);
        ExeTimeSetRawSourceForTest(&Raw);
    }
    ~TestClock() { ExeTimeSetRawSourceForTest(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void Advance(double seconds) { Micros() += uint64_t(std::llround(seconds * 1e6)); }
    // Seconds moved since the clock was made.
    double Seconds() const { return double(Micros().load()) * 1e-6; }

private:
    static std::atomic<uint64_t>& Micros() {
        static std::atomic<uint64_t> micros{0};
        return micros;
    }
    // Any start will do: the executive's offset puts the clock just before a wrap.
    static uint32_t Raw() { return 40000u + uint32_t(Micros().load() / 1000u); }
};
