// Weapon streaks: the translucent ribbon behind a swung weapon or a flying projectile.
// A streak samples the two ends of the model's streak link each frame, lays a band of
// quads through the samples along a smooth curve and fades each quad until the whole
// ribbon has gone. The manager updates and draws all streaks once per frame. Game
// thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

using HModel = Handle;
using HGrModel = Handle;
using HGrDynaset = Handle;
using HStreak = Handle;

constexpr uint32_t AvStreakLink = 1568802404;
constexpr uint32_t AvStreakFormat = 265;  // position, colour, one texture pair
constexpr uint32_t StreakNoHandle = 0x1;
constexpr uint32_t AvStreakSolidColour = 0xFF4040C0;  // R 64, G 64, B 192, A 255

struct AvStreakVertex {
    float x, y, z;
    uint32_t colour;  // only the alpha byte is written
    float u, v;
};
static_assert(sizeof(AvStreakVertex) == 24);

class AvStreak : public RefObject {
public:
    ~AvStreak() override;

    float age = 0.0f;
    uint32_t kind = 0;
    uint32_t maxSegments = 0;
    uint8_t startAlpha = 0;
    float segmentRate = 0.0f;
    HGrDynaset band = nullptr;
    float fadeRate = 0.0f;
    float fadeTime = 0.0f;
    HGrModel gmodel = nullptr;
    Vec3 older[2] = {}, newer[2] = {};  // end A, end B
    int32_t lastSlot = -1;
    Vec3 boxMax{0, 0, 0}, boxMin{0, 0, 0};
    uint32_t slotCount = 0;
    HModel weapon = nullptr;
    uint32_t emitted = 0;
    TLink<AvStreak> link;
    std::vector<AvStreakVertex> vertices;  // 6 a slot
    std::vector<uint8_t> used;
    TArray<uint32_t> freeSlots{16};
};

// Null when the model is null, the duration is not positive (or 60 s and more), the
// kind is outside 1..11, or the model lacks the two finite streak-link points.
HStreak StreakCreate(uint32_t kind, HModel weapon, float duration, uint32_t flags);
AvStreak* StreakFromHandle(HStreak streak);
// One frame of a streak; true when it has finished.
bool StreakUpdate(AvStreak* streak, float dt);
void StreakUpdateAll(TArray<HGrModel>* drawList, float dt);
void StreakShutdown();
uint32_t StreakActiveCount();
// The hue angle of a row's hue byte.
float StreakHue(int8_t h);
