/*
 * Tracks which agent is selected, which is the automatic candidate and which is hovered, and finds
 * agents by screen ray or by cycling. Changes of selection and candidate go through AvSelect,
 * which moves the view marks and notifies listeners; suspending and view removal also clear state
 * directly, because AvSelect does nothing while selection is disabled. AvSelectUpdate re-evaluates
 * the candidate, and the cycler keeps its own list of visited views. AvSelectInit must run first:
 * it opens the ring textures and installs the ring table and the selection hooks.
 */
#include "agentview/select/avselect.h"

#include <algorithm>
#include <cmath>

#include "agentview/fetch/avfetch.h"
#include "agentview/ghost/avghost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/view/avview.h"
#include "base/containers/list.h"
#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kAvTextureFlags = 32;
constexpr uint32_t kAvUnselectable = 0x10000;
constexpr float kAvPickReach = 5000.0f;
// A view already picked is tested with the wider tolerance and a new one with the narrower, so a
// pick does not flicker at the edge.
constexpr float kAvPickKeep = 0.125f, kAvPickAdd = 0.025f;
constexpr float kAvCycleMax = 4500.0f;
constexpr float kSelPi = 3.14159265358979f;

// Zero stands for no agent in all the ids. The saved pair holds the ids across a suspension, and
// reselect holds a removed character to be selected again when its view returns.
struct AvSelState {
    AgentId selected = 0, candidate = 0, hovered = 0, reselect = 0;
    bool inView = false, nearest = false;
    float timer = 0.0f;
    int32_t countdown = 0;
    AgentId savedSelected = 0, savedHovered = 0;
    HGrTexture texA = nullptr, texB = nullptr;
    // The rings' art as asked of the file servers: the textures load once it is in.
    FcRequestHandle art = DnNoRequest;
    AvGhost* marker = nullptr;
    // The cycler.
    AgentView* current = nullptr;
    uint32_t mask = 0;
    Vec2 origin{0, 0};
    float originAngle = 0.0f;
    // Views already stepped through, in cycling order. The link lives inside AgentView, so a view
    // must leave this list before it goes away.
    TList<AgentView> visits{&AgentView::cycleLink};
};

AvSelState& Sel() {
    static AvSelState state;
    return state;
}

void AvRingPlace(HMapOverlay ring, const Vec3& at, uint32_t plane, const float facing[2]) {
    AvMap().overlayUpdate(ring, {at.x, at.y, plane, 0}, Vec2{facing[0], facing[1]});
}
void AvRingColour(HMapOverlay ring, uint32_t argb) { AvMap().overlaySetColor(ring, argb); }
void AvRingClose(HMapOverlay ring) {
    if (ring) AvMap().overlayClose(ring);
}
const AvRingOps kAvSelectRings{&AvSelectCreateRing, &AvRingPlace, &AvRingColour, &AvRingClose};

void AvHookSave() { AvSelectSuspend(true); }
void AvHookRestore() { AvSelectSuspend(false); }
void AvHookRemoved(AgentId id, bool character) {
    // The cycler goes first, while the view can still be found by its id and still has its place
    // in the list.
    if (AgentView* view = AvGetView(id))
        if (view->cycleLink.IsLinked()) AvCycleOnViewRemoved(view);
    AvSelectOnViewRemoved(id, character);
}
const AvSelectionHooks kAvSelectHooks{&AvHookSave, &AvHookRestore, &AvHookRemoved};

HGrTexture AvOpenRingTexture(uint32_t file) {
    char16_t name[3];
    FileIdToName(file, name);
    return GrTextureOpen(name, kAvTextureFlags);
}

// The agent acted on: the selection wins, and the candidate stands in when nothing is selected.
AgentId AvEffective(AgentId s, AgentId c) { return s ? s : c; }

// The client state forgets an agent before its view goes: a gone one is asked nothing.
uint32_t AvClientAllegiance(AgentId id) { return AgIsIdValid(id) ? uint32_t(ChCliGetAgentAllegiance(id)) : 7u; }
AvAllegianceFn g_avAllegiance = &AvClientAllegiance;

// The view test comes first, so the allegiance is asked only for agents that have a character
// view.
bool AvIsEnemyChar(AgentId id) { return AvGetCharView(id) && g_avAllegiance(id) == ChCliAllegianceEnemy; }

AgentId AvShown(AgentId s, AgentId c) {
    // With nothing selected the candidate is already marked as the effective target, so it gets no
    // second mark. A selected enemy hides the candidate mark as well.
    if (!s) return 0;
    return AvIsEnemyChar(s) ? 0 : c;
}

void AvMark(AgentId id, void (*set)(AgentView*, bool), bool on) {
    // An id of 0 or one whose view is gone is passed over, so callers need not test it.
    if (AgentView* view = AvGetView(id)) set(view, on);
}

// Rates a view by closeness and by how well it lines up with the camera, ignoring height. The
// closeness part g acts within 168 units; the part in front starts 60 degrees off the look
// direction and grows with the cube. A view at the focus itself scores about 1, one 1000 units
// straight ahead about 0.77, and one 1000 units behind 0.
float AvScoreInView(const Vec3& focus, const Vec2& look, AgentView* view) {
    const float dx = view->pos.x - focus.x, dy = view->pos.y - focus.y;
    const float f = std::sqrt(dx * dx + dy * dy);
    const float g = std::max(0.0f, (168.0f - f) / 168.0f);
    const float u = f > 0.0f ? (dx * look.x + dy * look.y) / f : 0.0f;
    const float h = std::max(0.0f, (12499.997f - f) * 0.00008000002f);
    float w = 0.0f;
    if (u > 0.5f) {
        const float e = (u - 0.5f) * 2.0f;
        w = e * e * e;
    }
    return ((1.0f - (1.0f - g) * (1.0f - g)) * 0.2f + g + w * (h - g)) * 0.8333333f;
}

AgentId AvBestInView() {
    AvSelState& s = Sel();
    TArray<AgentId> ids{16};
    AvCollectAgents(AvInViewMask, &ids);
    const Vec3& focus = AvGetFocusPosition();
    const Vec2& look = AvGetCameraLook();
    // Just after a change the timer is high and favours the current candidate; the advantage fades
    // to none at zero. A timer of 1 gives a factor of 1.5.
    const float k = 1.0f + 0.5f * s.timer;
    AgentId best = 0;
    float bestScore = 0.0f;
    for (AgentId id : ids) {
        AgentView* view = AvGetView(id);
        const float dx = view->pos.x - focus.x, dy = view->pos.y - focus.y;
        // The limit is 1250 units, squared.
        if (dx * dx + dy * dy > 1562500.0f) continue;
        const float score = AvScoreInView(focus, look, view);
        float threshold = bestScore;
        // The candidate passes with a score k times smaller than the best so far, and once it
        // leads, a rival must beat it k times over. Both tests are needed because the candidate
        // may come before or after its rivals in the list.
        if (id == s.candidate) threshold /= k;
        if (best == s.candidate) threshold *= k;
        if (score > threshold) {
            best = id;
            bestScore = score;
        }
    }
    return best;
}

AgentId AvNearest() {
    TArray<AgentId> ids{16};
    AvCollectAgents(AvNearestMask, &ids);
    const Vec3& focus = AvGetFocusPosition();
    AgentId best = 0;
    // The limit is 200 units, squared, and here height counts too. The found flag lets an agent at
    // exactly that distance qualify.
    float bestSq = 40000.0f;
    bool found = false;
    for (AgentId id : ids) {
        const Vec3& p = AvGetView(id)->pos;
        const float dx = p.x - focus.x, dy = p.y - focus.y, dz = p.z - focus.z;
        const float sq = dx * dx + dy * dy + dz * dz;
        if (sq > 40000.0f) continue;
        if (!found || sq < bestSq) {
            best = id;
            bestSq = sq;
            found = true;
        }
    }
    return best;
}

// ---- the cycler ----

bool AvCycleOrigin() {
    AvSelState& s = Sel();
    AgentView* focus = AvGetView(AvGetFocusAgent());
    if (!focus) return false;
    // A snapshot of the focus position and facing, from which AvCycleScore measures. Refresh it
    // before any scoring, as the focus moves between steps.
    s.origin = {focus->pos.x, focus->pos.y};
    s.originAngle = focus->angle;
    return true;
}

void AvCycleRestart(uint32_t mask) {
    AvSelState& s = Sel();
    s.current = nullptr;
    // The visits belong to one mask, so a new mask starts with an empty list.
    s.visits.UnlinkAll();
    s.mask = mask;
}

bool AvEligible(AgentView* view, float* score = nullptr) {
    float value = 0;
    const bool ok = AvCycleScore(view, Sel().mask, &value);
    if (score) *score = value;
    return ok;
}

// Walks from a view (exclusive) in one direction, dropping views no longer eligible.
AgentView* AvWalk(AgentView* from, bool forward) {
    TList<AgentView>& list = Sel().visits;
    AgentView* v = from ? (forward ? list.Next(from) : list.Prev(from)) : (forward ? list.First() : list.Last());
    while (v) {
        // Taken before the view may be unlinked, since unlinking loses its neighbours.
        AgentView* next = forward ? list.Next(v) : list.Prev(v);
        if (AvEligible(v)) return v;
        list.Unlink(v);
        v = next;
    }
    return nullptr;
}

// The unvisited eligible view with the smallest (or largest) score.
AgentView* AvUnvisited(bool smallest) {
    AgentView* best = nullptr;
    float bestScore = 0.0f;
    for (uint32_t id = 0; id < AvViewTableCount(); ++id) {
        AgentView* view = AvGetView(id);
        float score = 0;
        if (!view || view->cycleLink.IsLinked() || !AvEligible(view, &score)) continue;
        // On equal scores the smallest search keeps the lower id and the largest search takes the
        // higher.
        if (!best || (smallest ? score < bestScore : score >= bestScore)) {
            best = view;
            bestScore = score;
        }
    }
    return best;
}

// Moves the selection one step: first along the visited list, then to an unvisited view, and last
// around to the other end of the list. With scores 100, 200 and 300, next gives 100, previous then
// gives 300, and two further nexts give 100 and 200.
AgentId AvCycleStep(uint32_t mask, bool forward) {
    AvSelState& s = Sel();
    if (!AvCycleOrigin()) {
        AvSelectAgent(0);
        return 0;
    }
    if (mask != s.mask) AvCycleRestart(mask);
    AgentView* found = s.current ? AvWalk(s.current, forward) : nullptr;
    if (!found) {
        // Forward takes the smallest score and appends it at the tail, backward takes the largest
        // and puts it at the head, so walking back retraces the steps.
        found = AvUnvisited(forward);
        if (found) {
            if (forward)
                s.visits.LinkTail(found);
            else
                s.visits.LinkHead(found);
        } else if (s.current && s.visits.First()) {
            // Every eligible view has been visited, so start again from the far end of the list.
            found = AvWalk(nullptr, forward);
        }
    }
    if (found) s.current = found;
    // When nothing is eligible the id is 0 and the selection is cleared, not left as it was.
    const AgentId id = found ? found->agent : 0;
    AvSelectAgent(id);
    return id;
}

}  // namespace

void AvSetAllegianceQuery(AvAllegianceFn query) { g_avAllegiance = query ? query : &AvClientAllegiance; }

void AvSelectInit() {
    AvSelState& s = Sel();
    s.selected = s.candidate = s.hovered = s.reselect = 0;
    s.savedSelected = s.savedHovered = 0;
    s.inView = s.nearest = false;
    s.timer = 0.0f;
    s.countdown = 0;
    AvCycleRestart(0);
    // A repeated start closes the textures of the one before; the same goes for the art request
    // cancelled below.
    HandleCloseSafe(s.texA);
    HandleCloseSafe(s.texB);
    s.texA = AvOpenRingTexture(AvRingTextureA);
    s.texB = AvOpenRingTexture(AvRingTextureB);
    AvFetchCancel(&s.art);
    const uint32_t art[2] = {AvRingTextureA, AvRingTextureB};
    s.art = AvFetchFiles(art, 2);
    AvSetRingOps(&kAvSelectRings);
    AvSetSelectionHooks(&kAvSelectHooks);
}

void AvSelectShutdown() {
    AvSelState& s = Sel();
    HandleCloseSafe(s.texA);
    HandleCloseSafe(s.texB);
    s.texA = s.texB = nullptr;
    AvFetchCancel(&s.art);
    s.marker = nullptr;
    AvCycleRestart(0);
}

// Moves the marks for the effective target and for the shown candidate separately, and touches
// each only when it changes. With candidate 7 and nothing selected, selecting 7 leaves the
// effective target at 7, so that mark stays put while the selection itself is reported as changed.
void AvSelect(AgentId selected, AgentId candidate) {
    AvSelState& s = Sel();
    ED_ASSERT_MSG(!selected || AvGetView(selected), "AvSelect: the selected agent has no view");
    ED_ASSERT_MSG(!candidate || AvGetView(candidate), "AvSelect: the candidate has no view");
    // Placed before the enabled test, so a chosen agent cancels a pending reselect even while
    // selection is disabled.
    if (selected) s.reselect = 0;
    if (!AvIsSelectionEnabled()) return;
    if (selected == s.selected && candidate == s.candidate) return;
    const AgentId effBefore = AvEffective(s.selected, s.candidate), effAfter = AvEffective(selected, candidate);
    if (effBefore != effAfter) {
        AvMark(effBefore, &AvViewSetSelected, false);
        AvMark(effAfter, &AvViewSetSelected, true);
    }
    const AgentId shownBefore = AvShown(s.selected, s.candidate), shownAfter = AvShown(selected, candidate);
    if (shownBefore != shownAfter) {
        AvMark(shownBefore, &AvViewSetCandidate, false);
        AvMark(shownAfter, &AvViewSetCandidate, true);
    }
    // Three pairs of id and changed flag: effective target, candidate, selection. They must be
    // built before the state is overwritten, as the flags compare against the old ids.
    const uintptr_t words[6] = {effAfter,  effAfter != effBefore, candidate, candidate != s.candidate,
                                selected, selected != s.selected};
    // Stored before the notification, so that a listener calling the getters reads the new ids.
    s.selected = selected;
    s.candidate = candidate;
    AvNotify(AvNotifySelection, words, 6);
}

void AvSelectAgent(AgentId id) { AvSelect(id, Sel().candidate); }
AgentId AvGetSelectedAgent() { return Sel().selected; }
AgentId AvGetCandidate() { return Sel().candidate; }
AgentId AvGetHovered() { return Sel().hovered; }
AgentId AvGetTarget() { return AvEffective(Sel().selected, Sel().candidate); }
float AvSelectStickiness() { return Sel().timer; }

void AvSetHovered(AgentId id) {
    AvSelState& s = Sel();
    ED_ASSERT_MSG(!id || AvGetView(id), "AvSetHovered: the agent has no view");
    if (!AvIsSelectionEnabled() || id == s.hovered) return;
    // The old mark goes before the new one is set. Hovering sends no notification.
    AvMark(s.hovered, &AvViewSetHovered, false);
    AvMark(id, &AvViewSetHovered, true);
    s.hovered = id;
}

void AvSetAutoTargetInView(bool on) {
    if (Sel().inView == on) return;
    Sel().inView = on;
    // Evaluated at once, so that switching off the last mode drops the candidate without waiting
    // for an update.
    AvSelectEvaluate();
}

void AvSetAutoTargetNearest(bool on) {
    if (Sel().nearest == on) return;
    Sel().nearest = on;
    AvSelectEvaluate();
}

void AvSelectEvaluate() {
    AvSelState& s = Sel();
    if (!AvIsSelectionEnabled()) return;
    AgentId result = 0;
    if (s.inView) result = AvBestInView();
    // The nearest agent is a fallback, tried when the view search is off or finds nobody.
    if (!result && s.nearest) result = AvNearest();
    if (result == s.candidate) return;
    // Refilled only when the candidate changes; AvSelectUpdate runs it down from there.
    s.timer = AvStickiness;
    AvSelect(s.selected, result);
}

void AvSelectUpdate(float dt) {
    AvSelState& s = Sel();
    AvFetchPoll(&s.art);
    s.timer = std::max(0.0f, s.timer - dt);
    // Evaluates on every second call. The countdown starts at zero, so the first update evaluates
    // straight away.
    if (--s.countdown <= 0) {
        AvSelectEvaluate();
        s.countdown = 2;
    }
}

void AvSelectSuspend(bool on) {
    AvSelState& s = Sel();
    if (on) {
        // The candidate is not saved: it is worked out again by AvSelectEvaluate once selection is
        // enabled.
        s.savedSelected = s.selected;
        s.savedHovered = s.hovered;
        // The manager's counter has already turned: clear as if still enabled.
        const AgentId selected = s.selected, candidate = s.candidate, hovered = s.hovered;
        if (selected || candidate) {
            AvMark(AvEffective(selected, candidate), &AvViewSetSelected, false);
            AvMark(AvShown(selected, candidate), &AvViewSetCandidate, false);
            // The layout matches the words of AvSelect with all three ids zero, so each flag
            // simply says whether there was something to clear.
            const uintptr_t words[6] = {0, AvEffective(selected, candidate) != 0, 0, candidate != 0, 0,
                                        selected != 0};
            s.selected = s.candidate = 0;
            AvNotify(AvNotifySelection, words, 6);
        }
        if (hovered) {
            AvMark(hovered, &AvViewSetHovered, false);
            s.hovered = 0;
        }
        return;
    }
    const AgentId selected = s.savedSelected, hovered = s.savedHovered;
    // The saved ids are taken and cleared first, so they are used for one restore at most.
    s.savedSelected = s.savedHovered = 0;
    // The agent may have lost its view or become unselectable meanwhile. The test also meets
    // AvSelect's demand that a selected agent has a view.
    if (selected && AvIsSelectable(selected)) AvSelect(selected, 0);
    if (hovered && AvIsSelectable(hovered)) AvSetHovered(hovered);
}

bool AvIsSelectable(AgentId id) {
    if (AvGetInstanceType() == 0) return false;
    AgentView* view = AvGetView(id);
    if (!view) return false;
    if (view->kind == AvKindCharacter) {
        const ChCliAppearance* a = ChCliGetAgentAppearance(id);
        // A character without an appearance record counts as selectable; only the flag in a record
        // that exists refuses it.
        if (a && (a->words[4] & kAvUnselectable)) return false;
    }
    return true;
}

void AvSelectOnViewCreated(AgentId id) {
    ED_ASSERT_MSG(id != 0, "AvSelectOnViewCreated: agent 0");
    // AvSelect clears reselect here because the id is not zero, so the return of a view selects it
    // once.
    if (id == Sel().reselect && AvIsSelectable(id)) AvSelect(id, Sel().candidate);
}

void AvSelectOnViewRemoved(AgentId id, bool character) {
    AvSelState& s = Sel();
    if (id == s.candidate || id == s.selected) {
        const bool wasSelected = id == s.selected;
        // Only the id that is going becomes zero; the other one keeps its value and its marks are
        // worked out anew.
        AvSelect(wasSelected ? 0 : s.selected, id == s.candidate ? 0 : s.candidate);
        // While suspended AvSelect keeps the ids: forget the view's id all the same.
        if (s.selected == id) s.selected = 0;
        if (s.candidate == id) s.candidate = 0;
        // Kept for characters alone: AvSelectOnViewCreated selects this id again if its view comes
        // back before another agent is chosen.
        if (wasSelected && character) s.reselect = id;
    }
    if (s.savedSelected == id) s.savedSelected = 0;
    if (s.savedHovered == id) s.savedHovered = 0;
    if (id == s.hovered) {
        // Cleared directly and not through AvSetHovered, which does nothing while selection is
        // disabled.
        AvMark(id, &AvViewSetHovered, false);
        s.hovered = 0;
    }
}

// Takes the id out of each role and puts it back, because setting an unchanged id returns early.
// Listeners therefore get a notification for the removal and another for the return.
void AvSelectRefresh(AgentId id) {
    AvSelState& s = Sel();
    if (id && id == s.candidate) {
        AvSelect(s.selected, 0);
        AvSelect(s.selected, id);
    }
    if (id && id == s.selected) {
        AvSelect(0, s.candidate);
        AvSelect(id, s.candidate);
    }
    if (id && id == s.hovered) {
        AvSetHovered(0);
        AvSetHovered(id);
    }
}

HMapOverlay AvSelectCreateRing(uint32_t kind, float radius) {
    ED_ASSERT_MSG(kind <= 2, "AvSelectCreateRing: ring kind above 2");
    const AvSelState& s = Sel();
    const AvMapOps& map = AvMap();
    switch (kind) {
    case 0: {
        const HGrTexture tex[1] = {s.texB};
        const uint32_t layers[1] = {18};
        HMapOverlay ring = map.overlayCreate(1, tex, radius, layers);
        const float v[3] = {0.0f, 6.0f, 0.7853982f};
        // The neutral map makes no overlays, so a null ring has to be expected here and by the
        // caller.
        if (ring) map.overlaySetVertex(ring, 1, v);
        return ring;
    }
    case 1: {
        const HGrTexture tex[2] = {s.texA, s.texA};
        const uint32_t layers[2] = {6, 6};
        HMapOverlay ring = map.overlayCreate(2, tex, radius, layers);
        const float v[3] = {0.0f, 3.0f, 0.25f};
        if (ring) map.overlaySetVertex(ring, 5, v);
        return ring;
    }
    default: {
        const HGrTexture tex[1] = {s.texA};
        const uint32_t layers[1] = {2};
        return map.overlayCreate(1, tex, radius, layers);
    }
    }
}

// ---- picking ----

AgentId AvPickAgent(uint32_t mask, float x, float y) {
    // The screen point is unprojected at depth 0 and at depth 1; the line between the two is the
    // picking ray.
    Vec3 nearP{}, farP{};
    GrTransUnproject(&nearP, 0, x, y);
    GrTransUnproject(&farP, 1, x, y);
    Vec3 d{farP.x - nearP.x, farP.y - nearP.y, farP.z - nearP.z};
    if (!Vec3NormalizeInPlace(&d)) return 0;
    return AvPickAgentRay(mask, nearP, d);
}

// Finds the agent under a ray and rebuilds the pick list on the way. A cylinder hit beats any
// model hit, and the return value is 0 when neither is found. The direction must have unit length
// for the distances to hold.
AgentId AvPickAgentRay(uint32_t mask, const Vec3& o, const Vec3& d) {
    // A vertical ray has no horizontal reach to test the views against.
    if (d.x == 0.0f && d.y == 0.0f) return 0;
    float reach = kAvPickReach;
    // Terrain in the way shortens the reach, so agents behind a hill are not picked.
    AvMap().intersectTerrain(o, d, &reach);
    const float T = reach;
    float minimum = 500.0f;
    if (AgentView* focus = AvGetView(AvGetFocusAgent())) {
        const float fx = focus->pos.x - o.x, fy = focus->pos.y - o.y, fz = focus->pos.z - o.z;
        // Cylinders closer than nine tenths of the way to the focus agent are ignored: with the
        // focus 800 units off, the minimum is 720. Without a focus view it is 500.
        minimum = 0.9f * std::sqrt(fx * fx + fy * fy + fz * fz);
    }
    const bool enabled = AvIsSelectionEnabled();
    TArray<AgentView*>& picks = AvPickList();
    // First the old picks are tested again with the wider tolerance, and those that fail lose
    // their flag. The list is then emptied and refilled by the loop below, which adds the views
    // still flagged and any new ones. With selection disabled every old pick is dropped.
    for (AgentView* view : picks) {
        uint32_t word = 0;
        const bool keep = AvViewInView(view) && view->Match(mask, &word) && enabled &&
                          AvViewPickRay(view, o, d, T, kAvPickKeep);
        if (!keep) AvViewSetFlags(view, AvViewPicked, false);
    }
    picks.Truncate(0);

    const TArray<HGrModel>& models = AvFrameModels();
    AgentView *cylinder = nullptr, *modelPick = nullptr;
    float bestCylinder = T, bestModel = T;
    for (uint32_t id = 0; id < AvViewTableCount(); ++id) {
        AgentView* view = AvGetView(id);
        uint32_t penalty = 0;
        if (!view || !AvViewInView(view) || !view->Match(mask, &penalty)) continue;
        if (enabled) {
            if (view->flags & AvViewPicked) {
                picks.Add(view);
            } else if (AvViewPickRay(view, o, d, T, kAvPickAdd)) {
                picks.Add(view);
                AvViewSetFlags(view, AvViewPicked, true);
            }
        }
        float t = T;
        if (view->HitTest(o, d, &t)) {
            // Each point of penalty counts as 200 more units, capped at the reach: a hit at 600
            // with penalty 1 ranks as 800.
            const float w = std::min(T, 200.0f * float(penalty) + t);
            if (w > minimum && w <= bestCylinder) {
                cylinder = view;
                bestCylinder = w;
            }
        }
        // Models matter only while no cylinder has been hit, so their costlier test is skipped
        // from then on.
        if (cylinder) continue;
        float hit = T;
        bool any = false;
        // The view's range is cut to the length of the frame's model list, so that indexing stays
        // inside it.
        const uint32_t end = std::min<uint32_t>(view->drawFirst + view->drawCount, models.Count());
        for (uint32_t i = view->drawFirst; i < end; ++i)
            any = AvViewPickModels(view, *models.AtConst(i), o, d, &hit) || any;
        if (any) {
            const float w = std::min(T, 200.0f * float(penalty) + hit);
            if (w > 20.0f && w <= bestModel) {
                modelPick = view;
                bestModel = w;
            }
        }
    }
    if (cylinder) return cylinder->agent;
    return modelPick ? modelPick->agent : 0;
}

// ---- cycling ----

bool AvCycleScore(AgentView* view, uint32_t mask, float* score) {
    uint32_t penalty = 0;
    if (!view->Match(mask, &penalty)) return false;
    const AvSelState& s = Sel();
    const float dx = view->pos.x - s.origin.x, dy = view->pos.y - s.origin.y;
    float a = std::fabs(s.originAngle - std::atan2(dy, dx));
    // The difference of two angles can exceed half a turn. It is brought within one turn and then
    // folded, so 270 degrees apart becomes 90.
    a = std::fmod(a, 2.0f * kSelPi);
    if (a > kSelPi) a = 2.0f * kSelPi - a;
    // The angle adds at most 10, for a view straight behind, so it mainly separates views at
    // similar distances. A view 90 degrees off at 1000 units with penalty 1 scores 5 + 750 + 1000
    // = 1755.
    const float value = a * 3.1830988f + 750.0f * float(penalty) + std::sqrt(dx * dx + dy * dy);
    if (score) *score = value;
    // The limit applies to the whole score, so each point of penalty shortens the distance at
    // which a view stays eligible by 750.
    return value <= kAvCycleMax;
}

AgentId AvCycleNearest(uint32_t mask) {
    AvSelState& s = Sel();
    if (!AvCycleOrigin()) {
        AvSelectAgent(0);
        return 0;
    }
    // Starting afresh makes the nearest view the first visit, from which next and previous
    // continue.
    AvCycleRestart(mask);
    AgentView* best = AvUnvisited(true);
    if (best) {
        s.current = best;
        s.visits.LinkTail(best);
    }
    const AgentId id = best ? best->agent : 0;
    AvSelectAgent(id);
    return id;
}

AgentId AvCycleNext(uint32_t mask) { return AvCycleStep(mask, true); }
AgentId AvCyclePrevious(uint32_t mask) { return AvCycleStep(mask, false); }

void AvCycleOnViewRemoved(AgentView* view) {
    AvSelState& s = Sel();
    ED_ASSERT_MSG(view->cycleLink.IsLinked(), "AvCycleOnViewRemoved: the view is not on the cycle");
    if (s.current == view) {
        // Eligibility depends on the distance from the origin, so it is refreshed before walking.
        // If there is no focus view, the last origin stays in use.
        AvCycleOrigin();
        // The view must still be linked here, because the walk starts from its neighbour.
        AgentView* next = AvWalk(view, true);
        if (!next) {
            // From the start, skipping the leaving view itself.
            view->cycleLink.Unlink();
            next = AvWalk(nullptr, true);
        }
        // Null when no visited view is eligible; the next step then goes straight to the unvisited
        // ones. The selection is not changed here.
        s.current = next;
    }
    view->cycleLink.Unlink();
}

AgentView* AvCycleCurrent() { return Sel().current; }

void AvShowPointMarker(const PathPosition& at) {
    AvSelState& s = Sel();
    // An old marker goes before the enabled test, so asking for a marker while selection is
    // disabled still removes the one on show.
    if (s.marker) {
        AvGhostDestroy(s.marker);
        s.marker = nullptr;
    }
    if (!AvIsSelectionEnabled()) return;
    // The marker stands on the ground under the point, since a path position carries a plane and
    // no height.
    float ground = 0.0f;
    AvMap().altitude(at, 1.0f, &ground, nullptr);
    char16_t name[3];
    FileIdToName(AvPointMarkerFile, name);
    AvGhost* ghost = AvGhostCreateFromFile(name, 0, 0.0f, {at.x, at.y, ground}, 0);
    // A marker file that is not there yet shows nothing this time.
    if (!ghost) return;
    s.marker = ghost;
    // When the ghost ends by itself the pointer must go with it, or the next call would destroy a
    // ghost that no longer exists.
    ghost->endHook = [](AvGhost* g) {
        ED_ASSERT_MSG(Sel().marker == g, "AvShowPointMarker: a marker that is not the current one ended");
        Sel().marker = nullptr;
    };
}
