// The model clock and the recorded view: ticks since start shared by every instance
// (wrapping i32, compared by differences), the cache clock that purges expired shared
// records every 10 s, the stack of view records (eye and billboard rotations), and the
// impostor-suspension, full-detail and wind settings. Game thread only; process-wide.
#pragma once
#include <cstdint>

#include "base/geom/math.h"

struct ModelView {
    Vec3 eye;
    float spherical[3][4];
    float cylindrical[3][4];
};

// Once per frame: the clock advances by the step, expired records are purged every
// 10 s of model time and material sets are trimmed.
void ModelAdvanceClock(float dt);
int32_t ModelGetClock();
// Sets the clock (tests, and a restart of the process-wide state).
void ModelSetClock(int32_t ticks);
// How many 10 s purges have run.
uint32_t ModelClockPurgeCount();

// A view direction without horizontal part leaves the record unchanged.
void ModelViewChanged(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ);
void ModelViewPush();
void ModelViewPop();
const ModelView* ModelViewTop();
uint32_t ModelViewDepth();

void ModelSuspendImpostors(bool push);
void ModelForceFullDetail(bool push);
bool ModelFullDetailForced();
bool ModelImpostorsSuspended();
void ModelSetWind(const Vec3* force);
const Vec3* ModelGetWind();
