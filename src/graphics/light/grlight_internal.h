// The light and zone records, shared by the light module's files and its tests.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/geom/partition.h"
#include "base/time/handle.h"
#include "graphics/light/grlight.h"
#include "graphics/light/grlightslot.h"

class GrLight : public RefObject {
public:
    GrLightZone* zone = nullptr;
    uint32_t type = GrLightDirectional;
    float diffuse[3]{};  // blue, green, red
    float ambient[3]{};
    float vector[3]{};
    float nearRange;
    float range;
    uint32_t on = 1;
    uint32_t slot = 0;
    bool zoneOwned = false;  // a zone copy's light: the zone owns it, not the reverse
    TLink<GrLight> link;
    PartitionEntry tag;

    GrLight();
    ~GrLight() override;
};

class GrLightZone : public RefObject {
public:
    TList<GrLight> lights{&GrLight::link};  // point lights at the front
    uint32_t flags = 0;
    uint32_t subdivision = 0;
    Partition* partition = nullptr;
    float rect[4]{};
    TArray<GrLight*> owned;  // lights copied into this zone, destroyed with it

    ~GrLightZone() override;
};

GrLightSlotTable* GrLightSlots();
GrLightZone* GrLightDefaultZone();
uint32_t GrLightFrameMax();
