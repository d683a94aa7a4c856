// Load progress shared by the map's readers: a stack of ranges inside 0..1; each
// component pushes its share, reports, and pops. The callback (optional) sees code 0,
// the caller's user data and the fraction. One record per load; game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

using MsProgressCallback = void (*)(uint32_t code, uint32_t userData, float fraction);

struct MsProgressRange {
    float start, end;
};

struct MsProgress {
    MsProgressCallback callback = nullptr;
    uint32_t userData = 0;
    float current = 0;
    float base = 0;
    float lastReported = 0;
    TArray<MsProgressRange> ranges{32};
};

// A record with one range (start, end).
void MsProgressInit(MsProgress* p, MsProgressCallback callback, uint32_t userData, float start = 0, float end = 1);
// Pushes (base, base + share x the top range's length); share at most 1.
void MsProgressPushShare(MsProgress* p, float share);
// Current and base become the top range's end, which is removed; then notifies.
void MsProgressPop(MsProgress* p);
void MsProgressNotify(MsProgress* p);
MsProgressRange MsProgressTop(const MsProgress* p);
