// Lights and light zones: directional and point lights, each in one zone, the set
// of lights that may shine on the models carrying it. While the render queue
// builds draw batches it asks, model by model, which lights touch the model; the
// answer is a mask of the 32 device light slots, and a light is sent to the back
// end (SetLight) only when its slot does not already hold its current state.
// Bounded point lights of a partitioned zone are found through a 2-D partition.
// Game thread only; lights and zones live while handles or holders reference them.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"
#include "base/time/handle.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/geom/grbound.h"

using HGrLight = Handle;
using HGrLightZone = Handle;
class GrLightZone;

enum GrLightType : uint32_t {
    GrLightDirectional = 0,
    GrLightPoint = 1,
};

// 29 SetLight, 60: +8 slot, +12 type, +16 diffuse b, g, r, +28 ambient b, g, r,
// +40 direction or position, +52 near range (+infinity: unbounded), +56 range.
struct GrLightSetLightCmd {
    DdiCmdHeader header;
    uint32_t slot;
    uint32_t type;
    float diffuse[3];
    float ambient[3];
    float vector[3];
    float nearRange;
    float range;
};
static_assert(sizeof(GrLightSetLightCmd) == 60 && alignof(GrLightSetLightCmd) == 4);

// Null for a type of 2 or more (or a zone that does not resolve).
HGrLight GrLightCreate(uint32_t type, const ArgbColor* colour, float intensity);
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const ArgbColor* colour, float intensity);
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
void GrLightSetDiffuse(HGrLight light, const ArgbColor* colour, float intensity);
void GrLightSetAmbient(HGrLight light, const ArgbColor* colour, float intensity);
// Directional lights only; rotated by stack 2's top when transform is set, then normalised.
void GrLightSetDirection(HGrLight light, const float dir[3], uint32_t transform);
// Point lights only; transformed by stack 2's top when transform is set.
void GrLightSetPosition(HGrLight light, const float pos[3], uint32_t transform);
void GrLightSetRange(HGrLight light, float nearRange, float range);

// flags bit 0: exclusive (no default-zone lights for its models).
HGrLightZone GrLightZoneCreate(uint32_t flags);
void GrLightZoneSetCurrent(HGrLightZone zone);
void GrLightZoneResetCurrent();
GrLightZone* GrLightZoneGetCurrent();
// Null zone: the default zone. rect: x0, y0, x1, y1.
void GrLightZoneSetPartition(HGrLightZone zone, const float rect[4], uint32_t subdivision);

// Engine side.
GrLightZone* GrLightZoneFromHandle(HGrLightZone zone);  // null handle: null
void GrLightZoneAddRef(GrLightZone* zone);
void GrLightZoneRelease(GrLightZone* zone);
GrLightZone* GrLightZoneClone(GrLightZone* zone);  // one reference for the caller
// Sets *modelMask to the slots of the lights chosen and ORs them into *batchMask;
// 0 when no slot was free (the caller starts a new batch).
uint32_t GrLightSelect(uint32_t deviceId, GrLightZone* zone, GrLightZone* ownZone, const GrBound* bound,
                       uint32_t pointLights, uint32_t* modelMask, uint32_t* batchMask, uint32_t* spare);
void GrLightEndScene();
void GrLightEndFrameStats();
// Always 0; inline, as every draw batch reads it.
inline uint32_t GrLightGetBatchValue() { return 0; }
