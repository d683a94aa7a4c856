/*
 * Finds where a segment meets a prop and how high a walk plane lies at a point. The model test
 * relies on what PrRenderPass left behind: the component's draw list and each prop's run in it,
 * stamped with the pass number. The walk-plane queries ask the prop's model instance instead and
 * do not use the draw list. An empty slot in the prop array counts as a miss, while an index out
 * of range trips an assertion except in the altitude query.
 */
#include "path/props/propray.h"

#include "base/core/edassert.h"
#include "graphics/model/grmodel.h"
#include "model/collision/mdlcollision.h"
#include "path/props/props_internal.h"

namespace {
const IProps::Prop* PropAt(const PropsComponent* props, uint32_t index) {
    ED_ASSERT(props && index < props->props.Count());
    return props->props[index];
}

// A model's walk planes are its collision meshes, tested in their order, each against
// the distance as it was before the call.
bool IntersectPlanes(HModel model, const Vec3& origin, const Vec3& direction, float* distance, uint32_t* plane) {
    *plane = 0;
    if (!(*distance > 0.0f)) return false;
    const Vec3 end{origin.x + direction.x * *distance, origin.y + direction.y * *distance,
                   origin.z + direction.z * *distance};
    // t is a fraction of the whole segment, so a result of 0.25 shortens a distance of 40 to 10.
    float t = 1.0f;
    if (!ModelIntersectCollision(model, &origin, &end, 0, &t, plane)) return false;
    *distance *= t;
    return true;
}
}  // namespace

bool PrIntersectPropBounds(const PropsComponent* props, uint32_t index, const Vec3& origin, const Vec3& direction,
                           float* distance) {
    ED_ASSERT(distance);
    const IProps::Prop* prop = PropAt(props, index);
    if (!prop || !(*distance >= 0.1f)) return false;
    const PropModelFile* file = prop->file;
    const float r = file->radius * prop->scale;
    // z grows downwards, so z1 is the upper end: at z -100 with scale 2, top 50 and bottom 0, the
    // cylinder spans -200 to -100.
    const float z1 = prop->position.z - prop->scale * file->top;
    const float z2 = prop->position.z - prop->scale * file->bottom;
    const Vec3 v{direction.x * *distance, direction.y * *distance, direction.z * *distance};
    float t1, t2;
    if (v.x == 0.0f && v.y == 0.0f) {
        // A vertical segment has no roots against the circle: it is inside or outside whole.
        const float dx = origin.x - prop->position.x, dy = origin.y - prop->position.y;
        if (!(dx * dx + dy * dy <= r * r)) return false;
        t1 = 0.0f, t2 = 1.0f;
    } else if (!SegmentCircleIntersect({prop->position.x, prop->position.y, r}, {origin.x, origin.y}, {v.x, v.y},
                                       &t1, &t2)) {
        return false;
    }
    // Only the part inside the circle counts: the prop is missed when both ends of that part lie
    // above the cylinder or both below.
    const float za = origin.z + v.z * t1, zb = origin.z + v.z * t2;
    if (za <= z1 && zb <= z1) return false;
    if (za >= z2 && zb >= z2) return false;
    const float dx = v.x * t1, dy = v.y * t1;
    *distance = FloatSqrtTable(dx * dx + dy * dy);
    return true;
}

bool PrIntersectPropModel(const PropsComponent* props, uint32_t index, const Vec3& origin, const Vec3& direction,
                          float* distance) {
    ED_ASSERT(distance);
    const IProps::Prop* prop = PropAt(props, index);
    // drawStart and drawCount index the list of one render pass, so with an old stamp the run may
    // now belong to other props.
    if (!prop || !prop->model || !prop->drawCount || prop->renderPass != props->renderPass) return false;
    ED_ASSERT(prop->drawStart + prop->drawCount <= props->drawList.Count());
    bool hit = false;
    // The loop goes on after a hit, since a later model can shorten the distance further.
    for (uint32_t k = 0; k < prop->drawCount; ++k)
        hit |= GrModelIntersectRay(props->drawList[prop->drawStart + k], &origin, &direction, 0.0f, distance, 0);
    return hit;
}

bool PrIntersectVisible(const PropsComponent* props, const Vec3& origin, const Vec3& direction, float* distance,
                        uint32_t* index, uint32_t* plane) {
    ED_ASSERT(props && distance && index && plane);
    *index = 0;
    *plane = 0;
    bool hit = false;
    for (const IProps::Prop* prop : props->visibleList) {
        // Kept apart from *plane because a miss sets it to 0, which would wipe out the plane of an
        // earlier hit.
        uint32_t number = 0;
        if (!prop->model || !IntersectPlanes(prop->model, origin, direction, distance, &number)) continue;
        *index = prop->index;
        *plane = number;
        hit = true;
    }
    return hit;
}

bool PrGetPlaneAltitude(const PropsComponent* props, uint32_t index, uint32_t subPlane, const Vec3& point, float,
                        float* altitude) {
    ED_ASSERT(props && altitude);
    *altitude = 0;
    if (index >= props->props.Count()) return false;
    const IProps::Prop* prop = props->props[index];
    if (!prop || !prop->model) return false;
    // subPlane + 1 would wrap to 0 for this value.
    if (subPlane == 0xFFFFFFFFu) return false;
    return ModelQueryCollisionHeight(prop->model, &point, subPlane + 1, 0, altitude);
}
