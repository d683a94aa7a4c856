/*
 * Turns presses, keys and the wheel into walking and camera movement. UiWalkStart installs the
 * camera loader and the walk operations, with UiWalkGroundAt as their ground test; UiWalkStep then
 * advances demo, walking and camera in that order. A press goes through the same ground test and
 * becomes a move order for the controlled character. UiWalkStop takes the camera loader and the
 * operations out again.
 */
#include "ui/pregame/uiwalk.h"

#include <cmath>

#include "agentview/manager/avmanager.h"
#include "agentview/view/avview.h"
#include "base/diag/log.h"
#include "client/pref/pref.h"
#include "game/agent/agent.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "game/mission/mscli.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/terrain/trnview.h"
#include "ui/game/gmcam.h"
#include "ui/game/gmwalk.h"
#include "ui/pregame/uiagentviews.h"
#include "ui/pregame/uiwalkdemo.h"

namespace {

bool UiWalkGround(float x, float y, Vec3* hit) { return UiWalkGroundAt(x, y, hit); }

// Before the preferences exist (no player yet) the defaults hold.
bool UiWalkFlag(uint32_t index, bool byDefault) { return PrefIsLoaded() ? PrefGetFlag(index) != 0 : byDefault; }

}  // namespace

void UiWalkStart(FrameId input) {
    GmWalkShutdown();
    GmCamReset();
    TrnViewSetCamera(&GmCamLoad);
    GmWalkOps ops = GmWalkRealOps();
    ops.groundAt = &UiWalkGround;
    GmWalkSetOps(&ops);
    GmWalkRegisterKeys(input);
    // Both switches are read once here; later changes come through UiWalkPrefFlagChanged.
    GmWalkSetDoubleTap(UiWalkFlag(UiWalkFlagDoubleTap, false));
    AvSetSkillTextPref(UiWalkFlag(UiWalkFlagSkillText, false));
    UiWalkDemoStart();
}

bool UiWalkKey(uint32_t code, bool down) { return down ? GmWalkOnKeyDown(code) : GmWalkOnKeyUp(code); }

void UiWalkPress(float x, float y) {
    if (UiAgentViewsClick(x, y)) return;
    // Read at each press: the account's switches arrive with the login.
    if (!UiWalkFlag(UiWalkFlagClickWalk, true)) return;
    // The ground is tested before the walk state is touched, so a press that misses it leaves
    // walking by keys as it was.
    Vec3 hit;
    if (!UiWalkGroundAt(x, y, &hit)) return;
    GmWalkMouseDown(x, y);
    // The click takes over from the keys until the next walking key.
    GmWalkSuspend();
    const AgentId own = ChCliGetControlledAgentId();
    // Without a valid controlled agent the order carries plane 0.
    const uint32_t plane = own && AgIsIdValid(own) ? AgGetPosition(own).plane : 0;
    ChCliMoveToPoint({hit.x, hit.y, plane, 0});
    LogPrintfA(1, "Walking: to (%.0f, %.0f)", double(hit.x), double(hit.y));
}

void UiWalkRelease() { GmWalkMouseUp(); }

void UiWalkWheel(int32_t delta) {
    // The window reports 120 a notch.
    const int32_t notches = delta / 120;
    // The division drops part notches: 240 gives 2, while 60 gives 0 and falls back to the sign,
    // so a finer wheel still zooms by 1.
    GmCamZoom(notches ? notches : delta > 0 ? 1 : delta < 0 ? -1 : 0);
}

void UiWalkStep(float step) {
    GmWalkBindPlayer(ChCliGetControlledAgentId() ? MsCliGetPlayerNumber() : 0);
    UiWalkDemoStep(step);
    GmWalkUpdate(step);
    GmCamFollowCharacter(step);
}

bool UiWalkGroundAt(float x, float y, Vec3* hit) {
    if (!GmCamLoad()) return false;
    Vec3 near, far;
    // The same point unprojected at depths 0 and 1 gives the two ends of the ray.
    GrTransUnproject(&near, 0, x, y);
    GrTransUnproject(&far, 1, x, y);
    Vec3 dir{far.x - near.x, far.y - near.y, far.z - near.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length <= 0) return false;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    uint32_t plane = 0;
    if (MapIsLoaded() && MapRayIntersect(near, dir, hit, &plane)) return true;
    // Flat ground (no terrain): the level under the character; z grows downwards.
    Vec3 eye, target;
    GmCamGetPose(&eye, &target);
    const float level = target.z + GmCamLift;
    // A ray running level or upwards cannot reach the ground ahead. Otherwise near.z -100, level 0
    // and dir.z 0.5 give t = 200.
    if (dir.z <= 0) return false;
    const float t = (level - near.z) / dir.z;
    if (t < 0) return false;
    *hit = {near.x + dir.x * t, near.y + dir.y * t, level};
    return true;
}

bool UiWalkView(float eye[3], float look[3]) {
    if (!GmCamHasPose()) return false;
    Vec3 e, t;
    GmCamGetPose(&e, &t);
    const Vec3 d{t.x - e.x, t.y - e.y, t.z - e.z};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Put this way round, the test also rejects a NaN length; on failure eye and look stay
    // unwritten.
    if (!(l > 0)) return false;
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
    look[0] = d.x / l, look[1] = d.y / l, look[2] = d.z / l;
    return true;
}

// The click-walk switch needs no case here, since UiWalkPress reads it afresh.
void UiWalkPrefFlagChanged(uint32_t index, int32_t value) {
    if (index == UiWalkFlagDoubleTap) GmWalkSetDoubleTap(value != 0);
    else if (index == UiWalkFlagSkillText) AvSetSkillTextPref(value != 0);
}

void UiWalkStop() {
    TrnViewSetCamera(nullptr);
    GmWalkShutdown();
    GmWalkSetOps(nullptr);
    GmCamReset();
}
