/*
 * Draws the time still to run as a fan of triangles around a rectangle's centre. GmClockFan turns
 * elapsed and total into triangles, and Rebuild copies them into the clock's own vertex set
 * whenever the rectangle or the time changes. All clocks share one material, counted by users.
 */
#include "ui/ctl/gmclock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/core/edassert.h"
#include "graphics/build/grbuild.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kClkVertexFormat = 265;  // position, colour, one texture pair
constexpr uint32_t kClkMaterialFlags = 992;
constexpr float kClkPi = std::numbers::pi_v<float>;

// Written straight into the locked vertex memory, so its size and member order must agree with
// kClkVertexFormat.
struct ClkVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ClkVertex) == 24);

// One stretch of the turn: the angle where it ends, the tangent of that angle, and the side it
// runs along. Angle 0 is the middle of the y1 side.
struct ClkSweepPoint {
    float limit, tangent;
    uint32_t edge;   // 0 the x0 side, 1 the y0 side, 2 the x1 side, 3 the y1 side
};
constexpr ClkSweepPoint kClkSweep[5] = {{kClkPi / 4, 1, 3}, {3 * kClkPi / 4, -1, 2}, {5 * kClkPi / 4, 1, 1},
                                  {7 * kClkPi / 4, -1, 0}, {2 * kClkPi, 0, 3}};

// The first clock creates the material and the last one closes it. The count has no lock, so
// clocks must stay on one thread.
struct ClkShared {
    uint32_t users = 0;
    HGrMaterial material = nullptr;
};
ClkShared g_clkShared;

// Finds where a ray with tangent t meets a side. The x sides divide by t, so the huge tangents
// near a quarter and three quarters of the turn give an offset near zero; the y sides multiply, so
// a tangent of 0 is harmless there.
void ClkEdgePoint(const float r[4], uint32_t edge, float t, float out[2]) {
    const float hw = (r[2] - r[0]) / 2, hh = (r[3] - r[1]) / 2;
    const float cx = r[0] + hw, cy = r[1] + hh;
    switch (edge) {
        case 0: out[0] = r[0], out[1] = cy - hw / t; break;
        case 1: out[0] = cx - hh * t, out[1] = r[1]; break;
        case 2: out[0] = r[2], out[1] = cy + hw / t; break;
        default: out[0] = cx + hh * t, out[1] = r[3]; break;
    }
}

}  // namespace

// For the square 0, 0, 64, 64 at a quarter of the time, the angle is pi/2. The search stops at
// entry 1, the fan starts near (64, 32), and four triangles remain. At elapsed 0 there are five;
// at the full time no limit exceeds the angle and there are none.
uint32_t GmClockFan(const float r[4], float elapsed, float total, float out[5][6]) {
    if (!(total > 0)) return 0;
    const float a = elapsed / total * 2 * kClkPi;
    uint32_t first = 0;
    while (first < 5 && !(kClkSweep[first].limit > a)) ++first;
    if (first == 5) return 0;
    const float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
    float previous[2];
    ClkEdgePoint(r, kClkSweep[first].edge, std::tan(a), previous);
    uint32_t n = 0;
    for (uint32_t i = first; i < 5; ++i, ++n) {
        float point[2];
        ClkEdgePoint(r, kClkSweep[i].edge, kClkSweep[i].tangent, point);
        const float tri[6] = {cx, cy, previous[0], previous[1], point[0], point[1]};
        std::copy(tri, tri + 6, out[n]);
        // Each triangle starts where the last one ended, so the fan has no gaps.
        previous[0] = point[0], previous[1] = point[1];
    }
    return n;
}

GmClock::GmClock(float total) : total_(total) {
    dynaset_ = GrDynasetCreate(kClkVertexFormat, 0);
    if (g_clkShared.users++ == 0) {
        const ArgbColor colour = Colour;
        g_clkShared.material = GrBuildSolidMaterial(&colour, kClkMaterialFlags, 0);
    }
}

GmClock::~GmClock() {
    HandleCloseSafe(dynaset_);
    ED_ASSERT_MSG(g_clkShared.users > 0, "GmClock: the shared material was given back too often");
    if (--g_clkShared.users == 0) {
        HandleCloseSafe(g_clkShared.material);
        g_clkShared.material = nullptr;
    }
}

// The fan is rebuilt for the new rectangle before the model is made on the clock's vertex set.
// Each call creates another model.
HGrModel GmClock::SetRect(const float rect[4]) {
    std::copy(rect, rect + 4, rect_);
    Rebuild();
    HGrMaterial material = g_clkShared.material;
    HGrModel model = GrModelCreate(1, &dynaset_, &material, nullptr, nullptr);
    ED_ASSERT(model);
    GrTransLoadIdentity(2);
    GrModelSetTransform(model, 0);
    GrModelSetLayer(model, 6);
    return model;
}

uint32_t GmClock::Advance(float seconds) {
    // Capped at the total: 9.8 plus 0.5 of 10 becomes 10, and the result is 0.
    elapsed_ = std::min(elapsed_ + seconds, total_);
    Rebuild();
    return elapsed_ < total_ ? 1 : 0;
}

void GmClock::SetTime(float elapsed, float total) {
    ED_ASSERT_MSG(elapsed <= total, "GmClock::SetTime: elapsed beyond the total");
    elapsed_ = elapsed;
    total_ = total;
    Rebuild();
}

// Locks three vertices per triangle, at most 15, and writes none if the lock gives null. The
// bounds passed are those of the full rectangle, however small the fan has become.
void GmClock::Rebuild() {
    float fan[5][6];
    triangles_ = GmClockFan(rect_, elapsed_, total_, fan);
    auto* v = static_cast<ClkVertex*>(GrDynasetLockVertices(dynaset_, 3 * triangles_));
    for (uint32_t i = 0; i < triangles_ && v; ++i)
        for (uint32_t k = 0; k < 3; ++k) *v++ = ClkVertex{fan[i][2 * k], fan[i][2 * k + 1], 0, 0xFFFFFFFF, 0.5f, 0.5f};
    const Vec3 lo{rect_[0], rect_[1], 0}, hi{rect_[2], rect_[3], 0};
    GrDynasetUnlockVertices(dynaset_, &lo, &hi);
}
