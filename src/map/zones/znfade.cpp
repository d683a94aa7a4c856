/*
 * Steps an occlusion fade by one frame through the caller's alpha and timer; the same timer runs
 * down the grace time while hiding and runs up the return delay while not.
 */
#include "map/zones/znfade.h"

#include <algorithm>
#include <cmath>

bool OcclusionFadeStep(float* alpha, float* timer, bool hiding, float dt) {
    const float before = *alpha;
    if (hiding) {
        if (*timer != 0.0f) {
            *timer = std::max(*timer - dt, 0.0f);
        } else if (*alpha > kFadeFloor) {
            *alpha -= 2.0f * dt;
            // At 2 per second the fall from 1 to 0.2 takes 0.4 s; the negated test also catches a
            // NaN.
            if (!(*alpha > kFadeFloor)) *alpha = kFadeFloor;
        }
    } else if (*timer < kFadeReturnDelay) {
        *timer = std::min(*timer + dt, kFadeReturnDelay);
    } else if (*alpha < 1.0f) {
        *alpha += 4.0f * dt;
        if (*alpha >= 1.0f) {
            *alpha = 1.0f;
            *timer = kFadeGrace;
        }
    } else {
        // Back at full opacity with the return delay spent: the grace time starts again.
        *timer = kFadeGrace;
    }
    return *alpha != before;
}

unsigned char OcclusionFadeByte(float alpha) {
    if (!(alpha > 0.0f)) return 0;
    if (alpha >= 1.0f) return 255;
    return static_cast<unsigned char>(std::lround(alpha * 255.0f));
}
