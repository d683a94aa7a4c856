// A simulated clock on the calling thread while the object lives: the millisecond
// clock and the file time start at the given values and move only by Advance.
#pragma once
#include <cstdint>

struct PropSet;

class SimClock {
public:
    explicit SimClock(uint32_t ms = 5000, uint64_t fileTime = 130000000000000000ull);
    ~SimClock();
    SimClock(const SimClock&) = delete;
    SimClock& operator=(const SimClock&) = delete;
    void Advance(uint32_t ms);

private:
    PropSet* previous_;
    PropSet* set_;
};
