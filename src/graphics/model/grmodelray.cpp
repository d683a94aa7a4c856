// Picking against a model's parts, and the horizontal extent of a set of models.
#include <cmath>
#include <limits>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel_internal.h"

namespace {

// Tested against a part's stagesFlags, and it matters only when bit 0 of the caller's flags is
// set.
constexpr uint32_t kExcludedFromHits = 0x4000000;

}  // namespace

// With a ray, distance is an input too: the caller sets the farthest distance that counts, since
// it is compared before anything writes it.
bool GrModelIntersectRay(HGrModel model, const Vec3* origin, const Vec3* direction, float slope, float* distance,
                         uint32_t flags) {
    GrModel* m = GrModelFromHandle(model);
    const float length = Vec3LengthSquared(*direction);
    // length is the square, so 0.98 to 1.02 admits real lengths of about 0.99 to 1.01. The negated
    // test also catches NaN.
    if (!(std::fabs(length - 1.0f) <= 0.02f)) {
        LogPrintfA(2, "(%g, %g, %g) magnitude %g", double{direction->x}, double{direction->y}, double{direction->z},
                   std::sqrt(double{length}));
        ED_ASSERT_MSG(false, "Invalid unit vector");
    }
    if (m->dirty) GrModelCombine(m);
    const bool ray = slope == 0.0f || std::isnan(slope);
    bool hit = false;
    for (uint32_t i = m->parts.Count(); i-- > 0;) {
        GrModelPart& p = m->parts[i];
        if (!p.enabled || !p.geoset) continue;
        if ((p.stagesFlags & kExcludedFromHits) && (flags & 1)) continue;
        if (ray ? !(GrBoundRayDistance(&p.bound, origin, direction) < *distance)
                : !GrBoundTouchesCone(&p.bound, origin, direction, slope))
            continue;
        uint32_t count;
        const GrMatrix* matrices = GrModelGetPartMatrices(m, i, &count);
        // There is no early exit: each part that passes the tests above is tried, with the same
        // distance pointer.
        hit |= GrGeosetHitTestParts(p.geoset, matrices, origin, direction, slope, distance);
    }
    return hit;
}

void GrModelsCylinderExtent(uint32_t count, const HGrModel* models, const float centre[2], float* radius,
                            float zRange[2]) {
    *radius = 0;
    // The range starts inverted and stays +infinity to -infinity when no part has a bound of
    // nonzero radius.
    zRange[0] = std::numeric_limits<float>::infinity();
    zRange[1] = -std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < count; ++i) {
        GrModel* m = GrModelFromHandle(models[i]);
        if (m->dirty || !m->dynamicParts.Empty()) GrModelCombine(m);
        for (const GrModelPart& p : m->parts) {
            const GrBound& b = p.bound;
            if (b.radius == 0) continue;
            const float dx = b.centre.x - centre[0], dy = b.centre.y - centre[1];
            // A bound 3 and 4 away in x and y with radius 2 gives d2 = 25, so the extent is at
            // least about 5 + 2 = 7.
            const float d2 = dx * dx + dy * dy;
            *radius = std::fmax(*radius, (d2 > 0 ? FloatSqrtTable(d2) : 0.0f) + b.radius);
            zRange[0] = std::fmin(zRange[0], b.centre.z - b.radius);
            zRange[1] = std::fmax(zRange[1], b.centre.z + b.radius);
        }
    }
}
