// GmClock: the sweep over a recharging skill, a dark translucent fan covering the part
// of a rectangle whose time has not yet run; it uncovers the rectangle from the middle
// of its y1 side turning toward its x1 side. The owner draws the model SetRect gives.
// Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HGrModel = Handle;
using HGrDynaset = Handle;

// The fan's triangles for the elapsed part of the total: {centre, a, b} as x, y pairs.
// At most five; none once the time has run out.
uint32_t GmClockFan(const float rect[4], float elapsed, float total, float out[5][6]);

class GmClock {
public:
    explicit GmClock(float total);
    ~GmClock();
    GmClock(const GmClock&) = delete;
    GmClock& operator=(const GmClock&) = delete;

    // A new model of the fan (the caller closes it) over the rectangle.
    HGrModel SetRect(const float rect[4]);
    // Adds the time; 1 while some remains.
    uint32_t Advance(float seconds);
    void SetTime(float elapsed, float total);
    float Elapsed() const { return elapsed_; }
    uint32_t TriangleCount() const { return triangles_; }

    // The fan's colour: black, alpha 160.
    static constexpr uint32_t Colour = 0xA0000000;

private:
    void Rebuild();

    HGrDynaset dynaset_ = nullptr;
    float elapsed_ = 0;
    float rect_[4] = {0, 0, 0, 0};
    float total_;
    uint32_t triangles_ = 0;
};
