// The props component of a map: one record per placed prop with its model built on
// first sight, a key table for the game's world objects, a spatial partition that
// selects the props near the eye each frame, the Bloated data reader and the bloat
// writer (with the collision derivation in propcoll.h), and the path source data the
// path build reads. Map data is untrusted: every refusal is logged at level 2 and
// the import returns null or the bloat false. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/host/mapops.h"
#include "path/pathbuild/pathsource.h"

struct PropsComponent;
struct MsProgress;
using HModel = Handle;
using HGrTexture = Handle;
using HGrModel = Handle;

constexpr uint32_t kPropsMagic = 0x39583392u;
constexpr uint8_t kPropsVersion = 17;
constexpr uint8_t kPropsVersionAlt = 18;

enum PropFlag : uint32_t {
    PropFlagNoOutline = 0x01,      // the model's outlines stay out of the path data
    PropFlagAlwaysVisible = 0x02,  // kept out of the partition; never an impostor
    PropFlagKeepUnkeyed = 0x04,    // a keyed prop does not get PropFlagKeyed
    PropFlagModel40 = 0x08,        // the model is made with creation flag 0x40
    PropFlagKeyed = 0x10,          // set by the import for keyed props; never an impostor
    PropFlagCubeTexture = 0x20,    // blit slot 4 gets the map's cube texture
    PropFlagPostProc = 0x40,       // blit slot 5 gets post-processing texture 3
    PropFlagDisplay80 = 0x80,
};

// What the props ask of the map and the graphics engine. Members left null: every
// cell within the view range is visible, no cube texture, no post-processing texture.
struct PrHostOps {
    // The visibility grid of layer 0 (normal) or 1 (shadow) at a level, or null.
    const uint32_t* (*visBits)(uint32_t layer, uint32_t level);
    // A new reference to the cube texture nearest a point, or null.
    HGrTexture (*cubeTexture)(const Vec3& at);
    // The post-processing texture of a slot (not a counted reference), or null.
    HGrTexture (*postProcTexture)(uint32_t slot);
};
void PrSetHostOps(const PrHostOps* ops);  // null: the neutral table

struct PropPlacementInfo {
    const char16_t* modelFile;  // the component's own string
    Vec3 position, forward, up;
    float scale;
    uint32_t key;  // 0xFFFFFFFF: none
    uint32_t flags;
};

using PrTextureHookFn = void (*)(HGrTexture texture, uint32_t key, uint32_t skin);

// ---- registry operations ----
PropsComponent* PrCreate(const MapRect& rect);
// deps: zero-terminated names ended by an empty one (null: none).
PropsComponent* PrImport(const MapRect& rect, const void* data, uint32_t size, const char16_t* deps,
                         uint32_t keepPathData);
void PrDestroy(PropsComponent* props);
// Appends the Bloated data made from Stripped source; false (output trimmed) on a refusal.
bool PrBloat(const void* data, uint32_t size, const char16_t* deps, MsProgress* progress, TArray<uint8_t>* out);

// ---- per frame ----
void PrUpdateView(PropsComponent* props, const Vec3& eye, const Vec3& target, float farDistance);
void PrRender(PropsComponent* props, uint32_t shadowPass, float frameTime, uint32_t viewStamp,
              TArray<HGrModel>* drawList, TArray<HGrModel>* secondList);
void PrSetUpdates(PropsComponent* props, uint32_t enabled);
// Process-wide; 0 counts as 1. Components created afterwards see it.
void PrSetViewRange(uint32_t multiplier);

// ---- by key and by prop index ----
int32_t PrFindByKey(const PropsComponent* props, uint32_t key);
void PrResetPropTexture(PropsComponent* props, uint32_t index, uint32_t blitId);
void PrPlayPropSequence(PropsComponent* props, uint32_t index, uint32_t id, uint32_t flags);
void PrSetPropColor(PropsComponent* props, uint32_t index, const float values[5]);
void PrSetPropTextureHook(PropsComponent* props, uint32_t index, uint32_t key, PrTextureHookFn callback);

// ---- queries ----
uint32_t PrGetCount(const PropsComponent* props);
// A new handle the caller closes, or null.
HModel PrGetPropModel(const PropsComponent* props, uint32_t index);
void PrGetPlacements(const PropsComponent* props, TArray<PropPlacementInfo>* out);
const uint16_t* PrGetPlaneOwners(const PropsComponent* props, uint32_t* count);
// Appends the kept path source points and the portal lines ({x, y} pairs).
void PrGetPathSource(const PropsComponent* props, TArray<PathSourcePoint>* points, TArray<float>* lines);
