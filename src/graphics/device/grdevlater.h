// The steps of the device's life and frame that belong to engine modules landing
// after the device: one table, whose default entries do nothing until the module
// that owns a step points its entry at the real function. Tests install a table
// that records the calls. Game thread only.
#pragma once
#include <cstdint>

class RefObject;

struct GrDevLaterOps {
    void (*modelUnqueueAll)(uint32_t deviceId);   // render queue: release the device's queued models
    void (*fontFrameUpkeep)();                    // fonts: per-frame page upkeep
    void (*lightEndScene)();                      // lights: the scene's light state
    void (*lightFrameRoll)();                     // lights: the frame's largest light count
    void (*textureResetBudget)();                 // 2D textures: the per-frame budget
    void (*materialPollFiles)();                  // materials: changed material files
    void (*textureUpkeep)();                      // 2D textures: deferred work and streaming
    void (*texCubeUpkeep)();                      // cube textures
    void (*fntColorExpire)(uint32_t force);       // glyph colour ramps
    void (*viewShutdown)();                       // view records, when the last device goes
    void (*textureFlushDirty)();                  // 2D textures: changed rectangles, at each submission
    // Debug objects may override a clear's flags and colour.
    void (*debugClearHook)(RefObject* debugObject, uint32_t* flags, uint32_t* colour);
};

const GrDevLaterOps& GrDevLater();
// Null puts the default table back.
void GrDevSetLaterOps(const GrDevLaterOps* ops);
