// Segment tests against props, for picking and the camera: a cheap test against a
// prop's bounding cylinder, an exact one against the graphics models it drew in the
// latest render pass, the nearest walk plane among the visible props, and the
// altitude of a prop's walk plane. A segment is an origin, a unit direction and an
// in/out distance that a hit shortens, so tests run one after another keep the
// nearest hit. Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "path/props/props.h"

bool PrIntersectPropBounds(const PropsComponent* props, uint32_t index, const Vec3& origin, const Vec3& direction,
                           float* distance);
bool PrIntersectPropModel(const PropsComponent* props, uint32_t index, const Vec3& origin, const Vec3& direction,
                          float* distance);
// On a hit *index is the prop and *plane its 1-based walk plane; both 0 without one.
bool PrIntersectVisible(const PropsComponent* props, const Vec3& origin, const Vec3& direction, float* distance,
                        uint32_t* index, uint32_t* plane);
// subPlane is 0-based; false (altitude 0) without a model or a plane under the point.
bool PrGetPlaneAltitude(const PropsComponent* props, uint32_t index, uint32_t subPlane, const Vec3& point,
                        float radius, float* altitude);
