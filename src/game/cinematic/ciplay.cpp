// Playing a script: the start and end steps, scenes onto the tracks and the event
// list, the per-frame advance and interpolation, the camera output, skipping.
#include <cmath>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "game/cinematic/ciscript_internal.h"
#include "game/host/frameops.h"
#include "game/host/sceneops.h"
#include "game/host/viewops.h"
#include "game/mission/mscli.h"

using namespace Cinematic;

namespace {

constexpr float kFovMin = 0.5235988f;
constexpr float kCameraFovMax = 2.3561945f;

uint32_t EaseFlags(uint32_t mode) {
    const uint32_t ease = (mode >> 3) & 3;
    return ease == 0 ? 0 : ease == 1 ? KfEaseIn : KfEaseOut;
}

// Mode 0 is a cut; other modes interpolate. Bits 1 and 2 give the turn (0 leaves it to
// UpdateCamera, 1 down, 2 or 3 up), bits 3 and 4 the easing (1 in, 2 or 3 out). Mode 13 is
// 0b01101: turn 2, yaw up, and easing 1, ease in.
uint32_t CameraFlags(uint32_t mode) {
    if (mode == 0) return 0;
    const uint32_t dir = (mode >> 1) & 3;
    return KfInterp | (dir == 0 ? 0 : dir == 1 ? KfYawDown : KfYawUp) | EaseFlags(mode);
}

uint32_t OtherFlags(uint32_t mode) { return mode == 0 ? 0 : KfInterp | EaseFlags(mode); }

// The game camera's pose; unanswered, the script looks at the origin from one unit
// east so the camera output stays defined.
void TakePose(CiScript& s) {
    CiCameraPoseRequest request{};
    GameFrame().notify(CiNotifyCameraPose, &request);
    float look[3] = {0, 0, 0}, cam[3] = {1, 0, 0};
    if (request.lookAtSet && request.cameraSet) {
        std::memcpy(look, request.lookAt, sizeof look);
        std::memcpy(cam, request.camera, sizeof cam);
    } else {
        LogPrintfA(2, "CiScriptStart: the game camera did not answer the pose request");
    }
    // The pose is kept as distance, yaw and pitch around the look-at point, which CiScriptCamera
    // turns back into a position. With the look-at at the origin and the camera at (3, 0, -4),
    // distance is 5, yaw 0 and pitch asin(0.8), about 0.927.
    const float dx = cam[0] - look[0], dy = cam[1] - look[1], dz = cam[2] - look[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    Camera c;
    c.distance = d;
    if (d > 0) {
        c.yaw = Reduce(std::atan2(dy / d, dx / d));
        // Rounding can push the ratio just past 1, where asin returns NaN, hence the clamp.
        c.pitch = Reduce(std::asin(std::fmax(-1.0f, std::fmin(1.0f, -dz / d))));
    }
    s.initialCamera = s.camera = c;
    std::memcpy(s.lookAt, look, sizeof look);
    std::memcpy(s.lookStart, look, sizeof look);
}

float Ease(float e, uint32_t flags) {
    if (flags & KfEaseIn) return e * e * e;
    if (flags & KfEaseOut) return std::pow(e, 0.333f);
    return e;
}

// The easing comes from the keyframe being approached, not the one left. At t = 3 between keys at
// 2 and 6 the raw progress is 0.25, which ease in lowers to about 0.016.
float Progress(const Keyframe& a, const Keyframe& b, float t) {
    const float e = a.time == b.time ? 1.0f : (t - a.time) / (b.time - a.time);
    return Ease(e, b.flags);
}

float Lerp(float a, float b, float e) { return a + e * (b - a); }

// Advances a track to the script time; false when its cursor lies ahead.
bool Advance(std::deque<Keyframe>& track, float t) {
    // On success the front is the latest keyframe due and the second, if there is one, lies ahead:
    // keys at 0, 2 and 5 with t = 3 leave 2 and 5. The last keyframe is not dropped, so its value
    // holds. Keyframes must be in rising time order.
    if (track.empty() || track.front().time > t) return false;
    while (track.size() > 1 && track[1].time <= t) track.pop_front();
    return true;
}

Camera CameraOf(const CiScript& s, const Keyframe& k) { return k.opcode == 24 ? s.initialCamera : k.camera; }

void UpdateCamera(CiScript& s) {
    if (!Advance(s.cameraTrack, s.time)) return;
    const Camera a = CameraOf(s, s.cameraTrack.front());
    s.camera = a;
    if (s.cameraTrack.size() < 2 || !(s.cameraTrack[1].flags & KfInterp)) return;
    Keyframe& next = s.cameraTrack[1];
    Camera b = CameraOf(s, next);
    const float ya = Reduce(a.yaw);
    float yb = Reduce(b.yaw);
    // With no turn given, the shorter way is taken and stored in the keyframe, so it stays the
    // same for the whole move. From 170 to -170 degrees diff is -340, so the turn goes up; the
    // target becomes 190 and halfway is 180. An exact half turn goes without crossing pi.
    if (!(next.flags & (KfYawDown | KfYawUp))) {
        const float diff = yb - ya;
        const bool up = diff == kPi || diff == -kPi ? yb > ya
                        : diff > 0                  ? diff < kPi
                                                    : -diff > kPi;
        next.flags |= up ? KfYawUp : KfYawDown;
    }
    if ((next.flags & KfYawUp) && yb < ya) yb += 2 * kPi;
    else if ((next.flags & KfYawDown) && yb > ya) yb -= 2 * kPi;
    const float e = Progress(s.cameraTrack.front(), next, s.time);
    s.camera.distance = Lerp(a.distance, b.distance, e);
    s.camera.yaw = Lerp(ya, yb, e);
    s.camera.pitch = Lerp(a.pitch, b.pitch, e);
}

float FovOf(const CiScript& s, const Keyframe& k) { return k.opcode == 26 ? s.fovStart : k.fov; }

void UpdateFov(CiScript& s) {
    if (!Advance(s.fovTrack, s.time)) return;
    float v = FovOf(s, s.fovTrack.front());
    if (s.fovTrack.size() > 1 && (s.fovTrack[1].flags & KfInterp))
        v = Lerp(v, FovOf(s, s.fovTrack[1]), Progress(s.fovTrack.front(), s.fovTrack[1], s.time));
    s.fov = v < kFovMin || v > kPi ? kFovStart : v;
}

void Resolve(CiScript& s, Keyframe& k) {
    // Starting from the current look-at means that a missing token or an invalid agent leaves the
    // view where it is.
    std::memcpy(k.target, s.lookAt, sizeof k.target);
    uint32_t agent = 0;
    switch (k.opcode) {
    case 29:
    case 33:
        if (!TokenAgent(s, k.token, &agent)) {
            LogPrintfA(2, "Character token %d unavailable for resolution", int(k.token));
        } else if (GameViews().isAgentValid(agent)) {
            GameViews().agentPosition(agent, &k.target[0], &k.target[1], &k.target[2]);
            k.target[2] -= 0.75f * GameViews().agentHeight(agent);
        }
        break;
    case 30:
    case 31: {
        const auto p = s.posTokens.find(k.token);
        if (p == s.posTokens.end()) {
            LogPrintfA(2, "Position token %d unavailable for resolution", int(k.token));
            break;
        }
        k.target[0] = p->second.x;
        k.target[1] = p->second.y;
        k.target[2] = p->second.z;
        if (k.opcode == 31) {
            if (!TokenAgent(s, k.relative, &agent))
                LogPrintfA(2, "Relative token %d unavailable for resolution", int(k.relative));
            else
                k.target[2] -= GameViews().agentHeight(agent);
        }
        break;
    }
    case 32: std::memcpy(k.target, s.lookStart, sizeof k.target); break;
    default: break;
    }
    // Set even when the lookup failed, so a missing token is not looked up and logged again each
    // frame unless KfReresolve asks for it.
    k.flags |= KfResolved;
}

// An approached target with KfReresolve is refreshed on each update, so opcode 29 tracks a moving
// agent during the move and freezes once it is the current keyframe. Opcode 33 also has KfFollow
// and keeps refreshing as the current one.
bool NeedsResolve(const Keyframe& k, bool next) {
    if (!(k.flags & KfResolved)) return true;
    return next ? (k.flags & KfReresolve) != 0 : (k.flags & (KfFollow | KfReresolve)) == (KfFollow | KfReresolve);
}

void UpdateLook(CiScript& s) {
    if (!Advance(s.lookTrack, s.time)) return;
    Keyframe& a = s.lookTrack.front();
    if (NeedsResolve(a, false)) Resolve(s, a);
    // Done before the next keyframe is resolved, because Resolve falls back to s.lookAt.
    std::memcpy(s.lookAt, a.target, sizeof s.lookAt);
    s.flags &= ~CiScriptFlagLookMoving;
    if (s.lookTrack.size() < 2 || !(s.lookTrack[1].flags & KfInterp) || (a.flags & KfFollow)) return;
    Keyframe& b = s.lookTrack[1];
    if (NeedsResolve(b, true)) Resolve(s, b);
    const float e = Progress(a, b, s.time);
    for (int k = 0; k < 3; ++k) s.lookAt[k] = Lerp(a.target[k], b.target[k], e);
    s.flags |= CiScriptFlagLookMoving;
}

// Gives the three tracks a keyframe with the present time and values, so the scene's first
// interpolated keyframe has something to start from. It must run before the scene's keyframes are
// appended. The look-at is marked resolved because its target is filled in here and no token
// stands behind it.
void SeedTracks(CiScript& s) {
    Keyframe cam;
    cam.time = s.time;
    cam.opcode = 23;
    cam.camera = s.camera;
    s.cameraTrack.push_back(cam);
    Keyframe fov;
    fov.time = s.time;
    fov.opcode = 25;
    fov.fov = s.fov;
    s.fovTrack.push_back(fov);
    Keyframe look;
    look.time = s.time;
    look.opcode = 30;
    look.flags = KfResolved;
    std::memcpy(look.target, s.lookAt, sizeof look.target);
    s.lookTrack.push_back(look);
}

// Must agree with RunEvent: an opcode missing here goes to the keyframe switch in Schedule, which
// drops what it does not know.
bool IsEvent(uint32_t op) {
    return op == 1 || (op >= 10 && op <= 22) || op == 27 || op == 28 || op == 34 || op == 37 || op == 40 ||
           op == 41 || op == 44 || (op >= 50 && op <= 58) || op == 76 || (op >= 82 && op <= 86) || op == 89 ||
           op == 90;
}

void Schedule(CiScript& s, const Command& c) {
    // Command times count from the start of the scene: 1.5 s in a scene played at 10 s is due at
    // 11.5 s.
    const float t = s.time + c.time;
    if (IsEvent(c.opcode)) {
        InsertEvent(s, c, t);
        return;
    }
    Keyframe k;
    k.time = t;
    k.opcode = c.opcode;
    switch (c.opcode) {
    case 23:
    case 24:
        k.flags = CameraFlags(c.w[3]);
        k.camera = {c.F(0), c.F(1), c.F(2), c.w[3]};
        s.cameraTrack.push_back(k);
        break;
    case 25:
    case 26:
        k.flags = OtherFlags(c.w[1]);
        k.fov = c.F(0);
        s.fovTrack.push_back(k);
        break;
    case 29: case 30: case 31: case 32: case 33:
        k.token = c.w[0];
        k.mode = c.w[1];
        k.relative = c.w[2];
        // Opcode 33 gets no KfInterp, so the view cuts to the followed character.
        k.flags = c.opcode == 33 ? KfFollow | KfReresolve : OtherFlags(c.w[1]) | (c.opcode == 29 ? KfReresolve : 0);
        if (s.lookTrack.size() >= CiScriptMaxEvents) return;
        s.lookTrack.push_back(k);
        break;
    default: break;
    }
}

}  // namespace

namespace Cinematic {

bool TokenAgent(const CiScript& s, uint32_t token, uint32_t* agent) {
    const auto it = s.charTokens.find(token);
    if (it == s.charTokens.end()) return false;
    *agent = it->second.agent;
    return true;
}

}  // namespace Cinematic

// name must be zero-terminated; its copy goes into the pool. Binding a known token again replaces
// its agent and name and is allowed even at the token limit.
void CiScriptBindToken(CiScript* s, uint32_t tokenId, uint32_t agentId, const char16_t* name) {
    size_t units = 0;
    while (name[units]) ++units;
    if (s->pool.size() + units + 1 > CiScriptMaxPool ||
        (s->charTokens.size() >= CiScriptMaxTokens && !s->charTokens.count(tokenId))) {
        LogPrintfA(2, "CiScriptBindToken: token %u dropped, the script holds too many", tokenId);
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(s->pool.size());
    s->pool.insert(s->pool.end(), name, name + units + 1);
    s->charTokens[tokenId] = {agentId, offset};
    s->bound.push_back(tokenId);
}

void CiScriptPlayScene(CiScript* s, uint32_t n) {
    if (n >= s->scenes.size()) return;
    // Scene 1 restarts the clock and takes the game camera's pose again; this must come before
    // SeedTracks and Schedule, which build on them. Later scenes go on from the current time and
    // pose, and scene 0 seeds no tracks.
    if (n == 1) {
        s->time = 0;
        TakePose(*s);
        s->fov = kFovStart;
        s->flags |= CiScriptFlagCamera;
    }
    if (n >= 1) SeedTracks(*s);
    const Scene scene = s->scenes[n];
    for (uint32_t k = 0; k < scene.count; ++k) Schedule(*s, s->commands[scene.first + k]);
}

void CiScriptUpdate(CiScript* s, float step) {
    s->time += step;
    UpdateCamera(*s);
    UpdateFov(*s);
    UpdateLook(*s);
    // Repeats may add due events: a frame runs a bounded number of them.
    for (uint32_t run = 0; run < CiScriptMaxEventsPerUpdate && !s->events.empty() && s->events.begin()->first <= s->time;
         ++run) {
        const auto first = s->events.begin();
        // Copied and erased before it runs, since a repeat inserts into the same list.
        const Command c = first->second.command;
        const float t = first->first;
        s->events.erase(first);
        RunEvent(*s, c, t);
    }
}

// Turns the pose back into a point. Looking at the origin from distance 10 with yaw pi/2 and pitch
// 0 gives about (0, 10, 0); a height offset of 20 makes z -20.
void CiScriptCamera(CiScript* s, float position[3], float lookAt[3], float* fov) {
    const Camera& c = s->camera;
    if (c.distance == 0) {
        LogPrintfA(2,
                   "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
                   "lookAtStart=(%g,%g,%g), flags=%x",
                   int(MsCliGetMapId()), double(s->time), double(s->lookAt[0]), double(s->lookAt[1]),
                   double(s->lookAt[2]), double(c.distance), double(c.yaw), int(c.word), double(s->lookStart[0]),
                   double(s->lookStart[1]), double(s->lookStart[2]), s->flags);
    }
    for (int k = 0; k < 3; ++k) lookAt[k] = s->lookAt[k];
    // The position is a sum, so a distance of 0 puts the camera on the look-at point.
    position[0] = s->lookAt[0] + c.distance * std::cos(c.pitch) * std::cos(c.yaw);
    position[1] = s->lookAt[1] + c.distance * std::cos(c.pitch) * std::sin(c.yaw);
    position[2] = s->lookAt[2] - c.distance * std::sin(c.pitch) - s->heightOffset;
    *fov = s->fov < kFovMin || s->fov > kCameraFovMax ? kFovStart : s->fov;
}

// Drops what has not run yet and goes back to the saved starting pose. With the tracks empty,
// later updates leave that pose in place.
void CiScriptSkip(CiScript* s) {
    s->flags |= CiScriptFlagEndRequested;
    s->cameraTrack.clear();
    s->fovTrack.clear();
    s->lookTrack.clear();
    s->events.clear();
    s->camera = s->initialCamera;
    s->fov = s->fovStart;
    std::memcpy(s->lookAt, s->lookStart, sizeof s->lookAt);
}

// The volumes are saved before an event can change them, for CiScriptEnd. The pose taken here
// gives CiScriptCamera defined output before scene 1 takes it again.
void CiScriptStart(CiScript* s) {
    s->flags |= CiScriptFlagStarted;
    for (uint32_t g = 0; g < SndVolumeGroupCount; ++g) {
        s->savedVolumes[g] = GameSound().getVolume(g);
        GameSound().fadeVolume(g, 0, 1.0f);
    }
    TakePose(*s);
    s->fov = s->fovStart = kFovStart;
}

void CiScriptEnd(CiScript* s) {
    if (!(s->flags & CiScriptFlagVolumes)) return;
    for (uint32_t g = 0; g < SndVolumeGroupCount; ++g) {
        GameSound().setVolume(g, s->savedVolumes[g]);
        GameSound().fadeVolume(g, 0, 1.0f);
    }
}

// Accepts null. Sounds are detached from their agents and then stopped, and the handler is
// unregistered before the delete because it was given this pointer. Bound characters return to
// full opacity, undoing fades of event 37.
void CiScriptDestroy(CiScript* s) {
    if (!s) return;
    for (uint32_t agent : s->soundAgents) GameViews().detachSound(agent);
    for (GameSoundId sound : s->sounds) GameSound().stop(sound, 500);
    GameScene().soundOption(0x302FD00D, 0);
    if (s->handlerRegistered) GameSound().unregisterEventHandler(&SpeechHandler);
    for (uint32_t token : s->bound) {
        uint32_t agent;
        if (TokenAgent(*s, token, &agent)) GameViews().fadeOpacity(agent, 0, 1.0f);
    }
    s->pendingSpeech = nullptr;
    GameScene().postFadeOut(0);
    for (uint32_t g = 0; g < SndVolumeGroupCount; ++g) GameSound().fadeVolume(g, 250, 1.0f);
    delete s;
}

uint32_t CiScriptFlags(const CiScript* s) { return s->flags; }
void CiScriptRequestEnd(CiScript* s) { s->flags |= CiScriptFlagEndRequested; }
// Covers timed events; keyframes may still lie ahead in the tracks.
bool CiScriptEventsEmpty(const CiScript* s) { return s->events.empty(); }
uint32_t CiScriptCommandCount(const CiScript* s) { return uint32_t(s->commands.size()); }
uint32_t CiScriptSceneCount(const CiScript* s) { return uint32_t(s->scenes.size()); }
uint32_t CiScriptEventCount(const CiScript* s) { return uint32_t(s->events.size()); }
float CiScriptTime(const CiScript* s) { return s->time; }
