/*
 * Passes the loopback rate and render requests straight on to the engine's free functions.
 */
#include "oslayer/openal/alrender.h"

#include "oslayer/openal/alengine_internal.h"

void AlLoopbackSet(uint32_t rate) { AlEngineSetLoopback(rate); }

bool AlLoopbackRender(int16_t* out, uint32_t frames) {
    return AlEngineRenderLoopback(out, frames);
}
