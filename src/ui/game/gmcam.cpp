/*
 * Keeps one camera pose behind a followed point and hands it to the transform stacks and agent
 * views. Each frame GmCamFollowCharacter picks a position and facing, GmCamFollow eases the
 * heading toward that facing and rebuilds target and eye, and GmCamLoad then loads the result, so
 * a follow must come before a load. Zoom, mode requests and the turn timer only change the shared
 * g_gmCam; a new distance shows at the next follow.
 */
#include "ui/game/gmcam.h"

#include <algorithm>
#include <cmath>

#include "agentview/manager/avmanager.h"
#include "agentview/view/avview.h"
#include "base/core/edassert.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// How fast the heading catches up with the character's (seconds to close about two
// thirds of the gap): slower for half a second after a turn starts, so the turn shows.
constexpr float kCatchUp = 0.12f, kCatchUpTurning = 0.3f, kTurnSettle = 0.5f;
constexpr float kFar = 60000.0f;

struct GmCamState {
    bool posed = false;
    Vec2 heading{0, 1};
    float distance = GmCamBack;
    Vec3 eye{0, 0, 0}, target{0, 0, 0};
    uint32_t requests = 0;
    uint32_t flags = 0;
    float sinceTurn = kTurnSettle;
};
GmCamState g_gmCam;
GmCamGroundFn g_gmCamGround = nullptr;

float Ground(float x, float y) {
    if (g_gmCamGround) return g_gmCamGround(x, y);
    return MapIsLoaded() ? MapQueryAltitudeAt({x, y, 0, 0}, 0.0f) : 0.0f;
}

// The eye `distance` back from the target along the heading, raised by the pitch.
Vec3 EyeBehind(const Vec3& target, const Vec2& heading, float distance) {
    // With the default distance of 400 and pitch 0.224 the eye sits about 390 back and 89 up; the
    // rise is subtracted because z grows downwards.
    const float flat = distance * std::cos(GmCamPitch), rise = distance * std::sin(GmCamPitch);
    return {target.x - heading.x * flat, target.y - heading.y * flat, target.z - rise};
}

// Brings an angle into (-pi, pi] so a turn takes the short way: from 3.0 to -3.0 the raw gap is
// -6.0, wrapped about 0.28.
float Wrap(float a) {
    while (a <= -kPi) a += 2 * kPi;
    while (a > kPi) a -= 2 * kPi;
    return a;
}

}  // namespace

// Works from the fixed GmCamBack, not the zoomed distance, and leaves the camera's own pose alone.
void GmCamEyeForPoint(const Vec2& point, Vec3* eye, const Vec2& heading, Vec3* target) {
    *target = {point.x, point.y, Ground(point.x, point.y) - GmCamLift};
    *eye = EyeBehind(*target, heading, GmCamBack);
}

void GmCamSetGround(GmCamGroundFn ground) { g_gmCamGround = ground; }

void GmCamFollow(const Vec2& point, const Vec2& facing, float step) {
    GmCamState& c = g_gmCam;
    const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
    c.sinceTurn += step;
    if (length > 0) {
        const Vec2 want{facing.x / length, facing.y / length};
        // The first follow snaps to the facing; easing from the default heading would swing the
        // view round.
        if (!c.posed) {
            c.heading = want;
        } else if (step > 0) {
            const float tau = c.sinceTurn < kTurnSettle ? kCatchUpTurning : kCatchUp;
            const float from = std::atan2(c.heading.y, c.heading.x);
            const float gap = Wrap(std::atan2(want.y, want.x) - from);
            // The exponential makes the easing independent of frame rate: a 0.12 s step at the
            // settled rate closes 1 - 1/e, about 63 percent, of the gap.
            const float angle = from + gap * (1.0f - std::exp(-step / tau));
            c.heading = {std::cos(angle), std::sin(angle)};
        }
    }
    c.target = {point.x, point.y, Ground(point.x, point.y) - GmCamLift};
    c.eye = EyeBehind(c.target, c.heading, c.distance);
    // Over a hill behind the character the eye rises above the ground there.
    const float under = Ground(c.eye.x, c.eye.y) - GmCamClearance;
    // Higher means smaller z: with ground at -200 the limit is -224, so an eye at -180 is lifted
    // to -224.
    if (c.eye.z > under) c.eye.z = under;
    c.posed = true;
}

void GmCamFollowCharacter(float step) {
    AgentId agent = AvIsRunning() ? AvGetFocusAgent() : 0;
    if (!agent) agent = ChCliGetControlledAgentId();
    if (!agent || !AgIsIdValid(agent)) return;
    // The view's position is the smoothed one the character is drawn at.
    if (const AgentView* view = AvIsRunning() ? AvGetView(agent) : nullptr) {
        GmCamFollow({view->pos.x, view->pos.y}, {view->dir[0], view->dir[1]}, step);
        return;
    }
    const PathPosition at = AgGetPosition(agent);
    float cx = 0, cy = 0;
    AgGetDirection(agent, &cx, &cy);
    GmCamFollow({at.x, at.y}, {cx, cy}, step);
}

bool GmCamHasPose() { return g_gmCam.posed; }

void GmCamGetPose(Vec3* eye, Vec3* target) {
    *eye = g_gmCam.eye;
    *target = g_gmCam.target;
}

bool GmCamLoad() {
    const GmCamState& c = g_gmCam;
    if (!c.posed) return false;
    const Vec3 up{0, 0, -1};
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, kFar);
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &c.eye, &c.target, &up);
    AvSetCamera(c.eye, c.heading);
    return true;
}

void GmCamZoom(int32_t delta) {
    if (!delta) return;
    // Two notches in from 400 give 400 * 0.85 * 0.85 = 289; a negative delta makes the factor
    // exceed 1.
    const float factor = std::pow(GmCamNotch, float(delta));
    g_gmCam.distance = std::clamp(g_gmCam.distance * factor, GmCamNearest, GmCamFarthest);
}

float GmCamGetDistance() { return g_gmCam.distance; }

void GmCamReset() { g_gmCam = GmCamState{}; }

void GmCamSetRequest(uint32_t request, bool on) {
    ED_ASSERT(request < GmCamRequests);
    if (on)
        g_gmCam.requests |= 1u << request;
    else
        g_gmCam.requests &= ~(1u << request);
}

bool GmCamHasRequest(uint32_t request) { return request < GmCamRequests && (g_gmCam.requests >> request) & 1; }

void GmCamGetViewDir(Vec3* out, uint32_t) {
    const GmCamState& c = g_gmCam;
    // Without a pose eye and target are both zero and their difference has no direction, so the
    // level heading is given instead.
    if (!c.posed) {
        *out = {c.heading.x, c.heading.y, 0};
        return;
    }
    *out = {c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z};
}

bool GmCamIsLookDetached() { return g_gmCam.flags & 1; }

void GmCamRestartTimer() { g_gmCam.sinceTurn = 0; }
