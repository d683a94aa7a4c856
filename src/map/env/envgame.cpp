/*
 * Passes the game's fade and override requests to whichever environment the current map holds at
 * the moment of the call.
 */
#include "map/env/envgame.h"

#include "map/current/map.h"
#include "map/env/envmap.h"
#include "map/env/environment.h"

void EnvGameFade(uint32_t destination, uint32_t source, float seconds) {
    if (Environment* env = EnvOfMap(MapGetCurrent())) EnvFade(env, destination, source, seconds);
}

void EnvGameOverride(const char16_t (*names)[3], uint32_t variant) {
    Environment* env = EnvOfMap(MapGetCurrent());
    if (!env) return;
    if (!names) {
        EnvFireworksStop(env);
        // Differing from the stored key makes the next EnvSkyUpdate rebuild the dome's materials.
        env->sky.key = -2;
        return;
    }
    const char16_t* const six[6] = {names[0], names[1], names[2], names[3], names[4], names[5]};
    EnvFireworksStart(env, six, static_cast<int32_t>(variant));
}
