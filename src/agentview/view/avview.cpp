/*
 * Keeps the drawn state of an agent in step with the agent itself. Update turns and moves the
 * view; AvViewGetAltitude supplies a cached ground height and normal, from which AvViewOrient
 * builds the model's axes. Flag changes that can affect the name plate go through AvViewSetFlags,
 * which posts a show, change or hide, while selection and hover also swap the view's one ring.
 * Notifications leave through AvNotify as arrays of words. Upward is negative z, so the top of a
 * view is pos.z - Height().
 */
#include "agentview/view/avview.h"

#include <cmath>

#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "game/agent/agent.h"
#include "graphics/model/grmodel.h"
#include "model/instance/mdlinstance.h"

namespace {

constexpr float kAvOneDegree = 0.017453292f;
constexpr float kAvTurnGain = 6.3661976f;  // 20 / pi per second
constexpr float kAvTurnMin = 5.0f;
constexpr uint32_t kAvModelFollowsGround = 0x100;
constexpr uint32_t kAvHoverEffect = 5;

AvRingOps g_avRings{};

// Stores the new ring over v->ring without closing an old one, so callers must drop that first.
// The style gets its default before the virtual call, for an override that leaves it alone.
void AvRingMake(AgentView* v, bool selected) {
    if (!AvIsSelectionEnabled() || !g_avRings.create) return;
    AvRingStyle style{0, 2};
    v->GetRingStyle(selected, &style);
    v->ring = g_avRings.create(style.kind, v->Radius());
    if (!v->ring) return;
    if (g_avRings.place) g_avRings.place(v->ring, v->pos, v->plane, v->dir);
    if (g_avRings.colour) g_avRings.colour(v->ring, style.colour);
}

void AvRingDrop(AgentView* v) {
    if (!v->ring) return;
    if (g_avRings.close)
        g_avRings.close(v->ring);
    else
        HandleClose(v->ring);
    v->ring = nullptr;
}

float AvDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Only through the preference path: the flags that always show the plate are clear.
bool AvOnPreferencePath(uint32_t f) {
    return AvViewPlateVisible(f) && !(f & (AvViewKeyName | AvViewCandidate | AvViewSelected | AvViewHovered |
                                           AvViewPicked));
}

int32_t AvPlateLayer(uint32_t f) { return (f & AvViewHovered) ? -4 : (f & AvViewSelected) ? -5 : -6; }

// Posts at most one notification for a change of flag word: hide on losing the plate, show on
// gaining it, change when the layer or the preference path differs while it stays visible. With
// force the change goes out even if both words are equal, as AvViewRefreshNamePlate needs.
void AvPlateChanged(AgentView* v, uint32_t before, uint32_t after, bool force = false) {
    const bool was = AvViewPlateVisible(before), is = AvViewPlateVisible(after);
    if (was && !is) {
        const uintptr_t words[1] = {v->agent};
        AvNotify(AvNotifyPlateHide, words, 1);
        return;
    }
    // A plate that stays hidden has nothing to change.
    if (!is) return;
    const bool prefBefore = AvOnPreferencePath(before), prefAfter = AvOnPreferencePath(after);
    if (!force && was && AvPlateLayer(before) == AvPlateLayer(after) && prefBefore == prefAfter) return;
    AvNamePlate plate{};
    AvNameDetail detail{}, unused{};
    const bool hovered = (after & AvViewHovered) != 0;
    v->GetNamePlate(&plate, hovered ? &detail : &unused);
    if (!plate.name) return;
    const bool selected = (after & AvViewSelected) != 0;
    const uintptr_t emphasis = (plate.emphasis || !prefAfter || selected) ? 1 : 0;
    // The layer is cast through intptr_t so that -4, -5 and -6 keep their sign in the word. The
    // last three words stay 0 unless the view is hovered, because the details otherwise go to
    // unused.
    const uintptr_t words[11] = {v->agent,
                                 emphasis,
                                 emphasis,
                                 reinterpret_cast<uintptr_t>(plate.name),
                                 static_cast<uintptr_t>(static_cast<intptr_t>(AvPlateLayer(after))),
                                 (!prefAfter || selected) ? plate.colour1 : plate.colour2,
                                 plate.word,
                                 hovered ? 256u : 0u,
                                 detail.words[0],
                                 detail.words[2],
                                 detail.words[4]};
    AvNotify(was ? AvNotifyPlateChange : AvNotifyPlateShow, words, 11);
}

// Axes from the facing, the ground normal and the model's wish to follow the ground.
void AvViewOrient(AgentView* v) {
    const float c = v->dir[0], s = v->dir[1];
    v->forward = {c, s, 0.0f};
    v->up = {0.0f, 0.0f, -1.0f};
    const bool follows = v->model && (ModelGetFileFlags(v->model) & kAvModelFollowsGround);
    if ((v->flags & AvViewGroundAlign) || follows) {
        if (v->flags & AvViewGroundAlign) {
            v->up = v->normal;
        } else {
            // k is the normal's share along the facing, so the model pitches but does not roll.
            // Facing (1, 0) with normal (0.6, 0, -0.8) gives k = 0.6 and that same up; normal (0,
            // 0.6, -0.8) gives k = 0 and the model stays upright. The max guards the root against
            // rounding.
            const float k = c * v->normal.x + s * v->normal.y;
            v->up = {k * c, k * s, -std::sqrt(std::max(0.0f, 1.0f - k * k))};
        }
        // Perpendicular to up while still heading along the facing: up (0.6, 0, -0.8) gives (0.8,
        // 0, 0.6). If normalising fails, the flat forward set above stays.
        Vec3 f{-v->up.z * c, -v->up.z * s, c * v->up.x + s * v->up.y};
        if (Vec3NormalizeInPlace(&f)) v->forward = f;
    }
    if (v->model) ModelSetPosition(v->model, &v->pos, &v->forward, &v->up);
}

bool g_avSkillTextPref = false;
AvNotifyFn g_avNotifySink = nullptr;

bool AvTextsAllowed(const AgentView* v) {
    return AvIsSelectionEnabled() && v->limit >= 2 && AvDistance(AvGetCameraEye(), v->pos) <= AvFadeEnd;
}

}  // namespace

void AvSetRingOps(const AvRingOps* ops) { g_avRings = ops ? *ops : AvRingOps{}; }

void AvSetNotifySink(AvNotifyFn sink) { g_avNotifySink = sink; }

// The sink replaces the frame engine rather than adding to it. Senders here pass local arrays, so
// a receiver must copy the words it needs before returning.
void AvNotify(uint32_t code, const uintptr_t* words, uint32_t count) {
    if (g_avNotifySink) {
        g_avNotifySink(code, words, count);
        return;
    }
    AvNotifyFrames(code, words, count);
}

void AvViewRefreshNamePlate(AgentView* v) { AvPlateChanged(v, v->flags, v->flags, true); }

// Suspension beats everything, then one strong flag is enough. PrefName with Near (0x1020) shows
// the plate, PlateOff added (0x1820) hides it, and Hovered on top (0x1830) shows it again.
bool AvViewPlateVisible(uint32_t f) {
    if (f & AvViewSuspended) return false;
    if (f & (AvViewKeyName | AvViewCandidate | AvViewSelected | AvViewHovered | AvViewPicked)) return true;
    return (f & AvViewPrefName) && (f & AvViewNear) && !(f & AvViewPlateOff);
}

// ---- virtual operations ----

void AgentView::GetRingStyle(bool, AvRingStyle* out) { *out = {0, 2}; }

void AgentView::GetNamePlate(AvNamePlate* plate, AvNameDetail* detail) {
    *plate = {};
    *detail = {};
}

AgentView::~AgentView() {
    ED_ASSERT_MSG(!cycleLink.IsLinked(), "AvViewDestruct: the view is still on the cycling list");
    HandleCloseSafe(model);
    model = nullptr;
    AvRingDrop(this);
    if (AvViewPlateVisible(flags)) {
        const uintptr_t words[1] = {agent};
        AvNotify(AvNotifyPlateHide, words, 1);
    }
    managerLink.Unlink();
    dependents.UnlinkAll();
    // Queued triggers stay queued and fire into nothing once the view is gone.
    triggers.UnlinkAll();
}

void AgentView::Update(float dt) {
    if (!AgIsIdValid(agent)) return;
    // Turning towards the agent's facing.
    float c = 0, s = 0;
    AgGetDirection(agent, &c, &s);
    if (c == 0.0f && s == 0.0f) c = 1.0f;
    bool turned = false;
    uint32_t turnFlags = 0;
    if (c != dir[0] || s != dir[1]) {
        const float target = std::atan2(s, c);
        const float diff = AvNormalizeAngle(target - angle);
        // Within one degree the view snaps to the exact facing, so the comparison above comes out
        // equal until the agent turns again.
        if (std::fabs(diff) >= kAvOneDegree) {
            // The rate shrinks with the angle left, down to a floor of 5 radians a second: 1.0
            // left turns at about 6.37, 0.3 left at the floor. The clamp below stops a long dt
            // from overshooting: at dt 0.1 the floor would step 0.5 where only 0.3 is left.
            float rate = diff * kAvTurnGain;
            if (std::fabs(rate) < kAvTurnMin) rate = diff > 0 ? kAvTurnMin : -kAvTurnMin;
            float step = rate * dt;
            if (std::fabs(step) > std::fabs(diff)) step = diff;
            angle = AvNormalizeAngle(angle + step);
            dir[0] = std::cos(angle);
            dir[1] = std::sin(angle);
        } else {
            angle = target;
            dir[0] = c;
            dir[1] = s;
        }
        turnFlags = diff > 0 ? AvViewTurnPos : AvViewTurnNeg;
        turned = true;
    }
    AvViewSetFlags(this, AvViewTurnPos | AvViewTurnNeg, false);
    if (turnFlags) AvViewSetFlags(this, turnFlags, true);

    // Following the agent's position.
    const PathPosition at = AgGetPosition(agent);
    bool moved = false;
    if (PathPositionIsSet(at)) {
        if (at.x != pos.x || at.y != pos.y) {
            float vx = 0, vy = 0;
            AgGetVelocity(agent, &vx, &vy);
            // Averaging with the last value smooths the speed: from rest, a steady 100 reads 50,
            // then 75, then 87.5.
            vel[0] = (vx + vel[0]) / 2;
            vel[1] = (vy + vel[1]) / 2;
            moved = true;
        } else if (vel[0] != 0 || vel[1] != 0 || vspeed != 0 || at.plane != 0) {
            vel[0] = vel[1] = vspeed = 0;
            moved = true;
        }
    }
    if (moved) {
        pos.x = at.x;
        pos.y = at.y;
        plane = at.plane;
        pos.z = AvViewGetAltitude(this, at, nullptr);
    }
    // Must follow the altitude call, which refreshes the normal that the axes are built from.
    if ((turned || moved) && model) AvViewOrient(this);

    const Vec3& focus = AvGetFocusPosition();
    const float dx = pos.x - focus.x, dy = pos.y - focus.y, dz = pos.z - focus.z;
    // Squared distances are compared, 2250000 being 1500 squared. Crossing that range can show or
    // hide a plate that depends on the name preference.
    AvViewSetFlags(this, AvViewNear, dx * dx + dy * dy + dz * dz < AvNearSq);
    if (ring && g_avRings.place) g_avRings.place(ring, pos, plane, dir);
}

bool AgentView::HitTest(const Vec3& origin, const Vec3& direction, float* distance) {
    if (opacity == 0) return false;
    // The cylinder runs from pos.z - Height() at the top to pos.z at the bottom, and *distance
    // limits how far a hit may lie.
    AvCylinderRay ray{Radius(), pos.z - Height(), pos.z, direction, *distance};
    if (!AvRayHitsCylinder({pos.x, pos.y}, origin, &ray)) return false;
    *distance = ray.distance;
    return true;
}

uint32_t AgentView::Match(uint32_t mask, uint32_t* out) {
    if (out) *out = 0;
    // A kind can hold several bits: 219 is 0xDB, so mask 0x10 returns 0x10. Test the result
    // against zero, not against the kind.
    return mask & kind;
}

// ---- construction and state ----

void AvViewConstruct(AgentView* view, AgentId agent, uint32_t kind) {
    view->kind = kind;
    view->agent = agent;
    if (!agent) return;
    const PathPosition at = AgGetPosition(agent);
    if (PathPositionIsSet(at)) {
        view->pos = {at.x, at.y, 0.0f};
        view->plane = at.plane;
    }
    AgGetVelocity(agent, &view->vel[0], &view->vel[1]);
    float c = 0, s = 0;
    AgGetDirection(agent, &c, &s);
    if (c == 0.0f && s == 0.0f) {
        view->dir[0] = 1.0f;
        view->dir[1] = 0.0f;
        view->angle = 0.0f;
    } else {
        view->dir[0] = c;
        view->dir[1] = s;
        view->angle = std::atan2(s, c);
    }
    view->forward = {view->dir[0], view->dir[1], 0.0f};
    view->up = view->normal = {0.0f, 0.0f, -1.0f};
    view->cache = PathPositionNone();
    view->opacity = view->limit = 255;
    view->scale = 1.0f;
    if (!AvIsSelectionEnabled()) view->flags |= AvViewSuspended;
}

void AvViewSetFlags(AgentView* view, uint32_t mask, bool on) {
    const uint32_t before = view->flags;
    const uint32_t after = on ? before | mask : before & ~mask;
    if (after == before) return;
    // Stored before the plate is handled, so a GetNamePlate override already sees the new flags.
    view->flags = after;
    AvPlateChanged(view, before, after);
}

void AvViewSetModel(AgentView* view, HModel model) {
    HandleCloseSafe(view->model);
    view->model = model ? HandleDuplicate(model) : nullptr;
    // The three bound records of the model file (the models' own query serves two).
    const CModelInstance* m = view->model ? ModelFromHandle(view->model) : nullptr;
    for (uint32_t i = 0; i < 3; ++i) {
        const ModelBoundTriple b = m && m->anim ? m->anim->bounds[i] : ModelBoundTriple{0, 0, 0};
        view->bounds[i] = {b.radius * view->scale, (b.top - b.bottom) * view->scale};
    }
    // The ground query depends on the radius, which has just changed, so the cached height no
    // longer holds.
    view->cache = PathPositionNone();
    view->pos.z = AvViewGetAltitude(view, {view->pos.x, view->pos.y, view->plane, 0}, nullptr);
    AvViewOrient(view);
    if (view->model && view->opacity != 255) ModelSetOpacity(view->model, view->opacity);
}

void AvViewReleaseModel(AgentView* view) {
    ED_ASSERT_MSG(view->model, "AvViewReleaseModel: the view has no model");
    // The handle now belongs to the release queue; clearing it here keeps the destructor from
    // closing it as well.
    AvQueueModelRelease(view->model);
    view->model = nullptr;
}

void AvViewSetScale(AgentView* view, float scale, bool apply) {
    if (scale == 0.0f) scale = 1.0f;
    // The bounds already contain the old scale, so only the ratio is applied: going from 2 to 3
    // takes a height of 80 to 120. Replacing 0 by 1 above keeps the next call's division valid.
    const float ratio = scale / view->scale;
    for (AvBoundPair& b : view->bounds) {
        b.first *= ratio;
        b.height *= ratio;
    }
    view->scale = scale;
    if (apply && view->model) ModelSetScale(view->model, scale);
}

void AvViewSetGroundAlign(AgentView* view, bool on) {
    if (((view->flags & AvViewGroundAlign) != 0) == on) return;
    AvViewSetFlags(view, AvViewGroundAlign, on);
    view->cache = PathPositionNone();
    view->pos.z = AvViewGetAltitude(view, {view->pos.x, view->pos.y, view->plane, 0}, nullptr);
    AvViewOrient(view);
}

void AvViewSetHidden(AgentView* view, bool on) { AvViewSetFlags(view, AvViewHidden, on); }

void AvViewSetAlphaLimit(AgentView* view, uint8_t limit) { view->limit = limit; }

void AvViewSetSelected(AgentView* view, bool on) {
    if (((view->flags & AvViewSelected) != 0) == on) return;
    if (on) {
        // A view has one ring, so the hover ring goes before the selection ring is made.
        // Deselecting works the other way and brings the hover ring back if the view is still
        // hovered.
        if (view->flags & AvViewHovered) AvRingDrop(view);
        AvRingMake(view, true);
        AvViewSetFlags(view, AvViewSelected, true);
    } else {
        AvViewSetFlags(view, AvViewSelected, false);
        AvRingDrop(view);
        if (view->flags & AvViewHovered) AvRingMake(view, false);
    }
}

void AvViewSetCandidate(AgentView* view, bool on) { AvViewSetFlags(view, AvViewCandidate, on); }

void AvViewSetHovered(AgentView* view, bool on) {
    if (((view->flags & AvViewHovered) != 0) == on) return;
    if (view->model && view->agent != AvGetFocusAgent()) {
        if (on)
            ModelAddEffect(view->model, kAvHoverEffect);
        else
            ModelRemoveEffect(view->model, kAvHoverEffect);
    }
    if (!(view->flags & AvViewSelected)) {
        if (on)
            AvRingMake(view, false);
        else
            AvRingDrop(view);
    }
    AvViewSetFlags(view, AvViewHovered, on);
}

void AvViewGetPoint(AgentView* view, uint32_t linkId, Vec3* out) {
    // Link positions count only for a drawn model; otherwise, or when the lookup fails, the point
    // lies half way up the view.
    if ((view->flags & AvViewDrawn) && view->model && AvGetLinkPosition(view->model, linkId, out)) return;
    *out = {view->pos.x, view->pos.y, view->pos.z - view->Height() / 2};
}

void AvViewGetMotion(AgentView* view, Vec3* out) {
    const float before = view->pos.z;
    view->cache = PathPositionNone();
    const float now = AvViewGetAltitude(view, {view->pos.x, view->pos.y, view->plane, 0}, nullptr);
    // Positive means rising, because z falls upward: a height going from -100 to -103 gives 30.
    // The view's pos.z itself is not changed here.
    view->vspeed = 10.0f * (before - now);
    *out = {view->vel[0], view->vel[1], view->vspeed};
}

float AvViewGetAltitude(AgentView* view, const PathPosition& at, Vec3* normal) {
    const PathPosition& c = view->cache;
    // The cache answers for an unchanged place, except that a failed query on a nonzero plane is
    // tried again. On failure the old height and normal are kept and returned.
    if (at.x != c.x || at.y != c.y || at.plane != c.plane || (at.plane && (view->flags & AvViewNoGround))) {
        float ground = 0;
        Vec3 n{0, 0, -1};
        if (AvMap().altitude(at, view->Radius() / 4, &ground, &n)) {
            view->cache = at;
            view->altitude = ground - 1.0f;
            view->normal = n;
            view->flags &= ~AvViewNoGround;
        } else {
            view->flags |= AvViewNoGround;
        }
    }
    if (normal) *normal = view->normal;
    return view->altitude;
}

void AvViewFade(AgentView* view) {
    const float d = AvDistance(AvGetCameraEye(), view->pos);
    uint32_t target = 0;
    if (d > AvFadeEnd) {
        target = 0;
    } else {
        // Cinematic mode overrides the limit, except for hidden views, which keep theirs.
        target = (AvTestManagerFlags(AvManagerCinematic) && !(view->flags & AvViewHidden)) ? 255u : view->limit;
        if (d > AvFadeStart) {
            // Falls linearly from the full target at 4750 to 0 at 5000, 0.004 being 1/250: at 4800
            // with target 255 the cut is 51, leaving 204.
            const long cut = std::lround((double(d) - AvFadeStart) * target * 0.004);
            target = cut >= long(target) ? 0u : target - uint32_t(cut);
        }
    }
    if (target == view->opacity) return;
    view->opacity = static_cast<uint8_t>(target);
    if (view->model) ModelSetOpacity(view->model, view->opacity);
}

bool AvViewPickRay(AgentView* view, const Vec3& origin, const Vec3& direction, float length, float tolerance) {
    if (view->opacity == 0) return false;
    const float h2 = direction.x * direction.x + direction.y * direction.y;
    ED_ASSERT_MSG(h2 > 0.0f, "AvViewPickRay: a vertical pick direction");
    // The ray parameter of the point nearest the view's upright axis.
    const float t = ((view->pos.x - origin.x) * direction.x + (view->pos.y - origin.y) * direction.y) / h2;
    // The tolerance widens along the ray like a cone: t = 1000 at 0.02 adds 20 to the radius and
    // to both ends of the height.
    const float s = t * tolerance;
    if (t > length) return false;
    const float px = origin.x + t * direction.x - view->pos.x, py = origin.y + t * direction.y - view->pos.y;
    if (std::sqrt(px * px + py * py) > view->Radius() + s) return false;
    const float z = origin.z + t * direction.z;
    return z >= view->pos.z - view->Height() - s && z <= view->pos.z + s;
}

bool AvViewPickModels(AgentView* view, HGrModel model, const Vec3& origin, const Vec3& direction, float* distance) {
    if (view->opacity == 0 || !(view->flags & AvViewDrawn)) return false;
    // The graphics test reports only hits nearer than the distance it starts from.
    float hit = *distance;
    // Since *distance is written only on a hit, a caller can pass the same variable from view to
    // view and end with the nearest.
    if (!(hit > 0.0f) || !GrModelIntersectRay(model, &origin, &direction, 0.01f, &hit, 0)) return false;
    *distance = hit;
    return true;
}

// ---- floating texts ----

void AvSetSkillTextPref(bool on) { g_avSkillTextPref = on; }

void AvViewPostText(AgentView* view, uint32_t style, const char16_t* text, uint32_t colour, uint32_t size,
                    uint32_t flag) {
    if (!AvTextsAllowed(view)) return;
    const uintptr_t words[6] = {view->agent, style, reinterpret_cast<uintptr_t>(text), colour, size, flag};
    AvNotify(AvNotifyText, words, 6);
}

// Words the record leaves unwritten hold 0.
void AvViewPostNumber(AgentView* view, uint32_t a, uint32_t b, uint32_t c) {
    if (!AvTextsAllowed(view)) return;
    const uintptr_t words[11] = {view->agent, c, 0, 0, 0, 0, 0, 0, b, a, 0};
    AvNotify(AvNotifyNumber, words, 11);
}

void AvViewPostSkillName(AgentView* view, uint32_t skill, uint32_t a, uint32_t b, uint32_t c) {
    if (!AvTextsAllowed(view)) return;
    // An unknown skill still posts, with 0 in the name's word. The preference is read at posting
    // time and puts 2 or 1 in the eighth word.
    const uintptr_t words[11] = {view->agent, c, reinterpret_cast<uintptr_t>(AvSkillName(skill)), 0, 7, 0, skill,
                                 g_avSkillTextPref ? 2u : 1u, b, a, 0};
    AvNotify(AvNotifyNumber, words, 11);
}

void AvViewPostEffectText(AgentView* view, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (!AvTextsAllowed(view)) return;
    const uintptr_t words[10] = {view->agent, d, a, b, c, 0, 0, 0, 0, 0};
    AvNotify(AvNotifyEffectText, words, 10);
}
