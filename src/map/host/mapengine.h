// What the map asks of the models, the graphics engine and sound, layers that land
// beside or above it: two tables the program installs (MapSetEngineOps,
// MapSetSoundOps). Members left null keep the neutral behaviour written beside each:
// nothing is drawn or heard, the model counters only count. Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"

struct MapEngineOps {
    // ModelSetLightMode: models lit per map parameter version (neutral: remembered).
    void (*setLightMode)(bool on);
    // ModelViewChanged: the camera the models are drawn from (neutral: nothing).
    void (*viewChanged)(const Vec3& eye, const Vec3& direction);
    // ModelForceFullDetail / ModelSuspendImpostors / ModelSuspendTextureWait raised
    // (+1) and lowered (-1) (neutral: counted).
    void (*forceFullDetail)(int32_t delta);
    void (*suspendImpostors)(int32_t delta);
    void (*suspendTextureWait)(int32_t delta);
    // GrDevRestore on the default device (neutral: nothing).
    void (*devRestore)();
    // PostProcRender of a model list with the water flag and colour (neutral: nothing).
    void (*postProcRender)(uint32_t count, void* const* models, bool water, uint32_t argb);
    // GrLightCreate type 1 (point): a handle or null (neutral: null, no light).
    void* (*lightCreate)(uint32_t argb, float intensity);
    // Colour, intensity, position and range of a light (neutral: nothing).
    void (*lightApply)(void* light, uint32_t argb, float intensity, const Vec3& at, float start, float end);
    void (*lightClose)(void* light);
};

struct MapSoundOps {
    void (*stopAll)(uint32_t fadeMs);                            // SndStopAll
    void (*setListener)(const Vec3& at, const Vec3& direction);  // SndSetListener
    void (*update)();                                            // SndUpdate
    // SndCreate of an archive file-id name: an HSound handle or null (neutral: null,
    // nothing is heard). The handle is the caller's until `release` (HandleClose).
    void* (*create)(const char16_t* name, uint32_t flags);
    void (*setVolume)(void* sound, float volume);  // SndSetSoundVolume, 0..1
    void (*stop)(void* sound, uint32_t fadeMs);    // SndStop
    void (*release)(void* sound);                  // HandleClose
};

// Null restores the neutral table whole; the table must outlive its use.
void MapSetEngineOps(const MapEngineOps* ops);
void MapSetSoundOps(const MapSoundOps* ops);
const MapEngineOps& MapEngine();
const MapSoundOps& MapSound();

// The neutral behaviour's own record: the light mode last set and the counters.
struct MapEngineNeutralState {
    bool lightMode;
    int32_t fullDetail, impostorsSuspended, textureWaitSuspended;
};
const MapEngineNeutralState& MapEngineNeutral();
void MapEngineNeutralReset();
