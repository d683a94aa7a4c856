// Helpers shared by the route search and the direction walk.
#pragma once
#include <cstdint>

#include "path/pathmap/pathmap.h"

namespace pathwalk {

inline uint32_t Word(const PathTrapezoid* t) { return t ? t->id + 1 : 0; }

inline bool PlaneDisabled(const PathComponent* path, uint32_t plane) {
    return plane >= path->planeWords.Count() || (path->planeWords[plane] & 1);
}

// The portal a side index names on a plane, or null when the data has none there.
inline const PathPortal* SidePortal(const PathComponent* path, uint32_t plane, uint16_t index) {
    if (index == kPathNoPortal || plane >= path->data->planes.Count()) return nullptr;
    const PathPlane& p = path->data->planes[plane];
    return index < p.portals.Count() ? &p.portals[index] : nullptr;
}

// The map id for messages; 0 out of a loaded map (tools, tests).
uint32_t MessageMapId();
// True when messages may be written (not during event playback).
bool MessagesOn();

}  // namespace pathwalk
