/*
 * Owns the agent views of the running map in a table indexed by agent id and drives the other view
 * modules around it. AvUpdate steps the agents, then updates each view and re-files it in the
 * partition. AvRender collects and stamps the visible cells around the camera eye, then lets the
 * views append models to one frame array that is copied to the draw list. Characters are kept in
 * their own list because they draw first, inside saved transforms. All of it shares the single
 * state behind M(). Views may be added only once AvInitialize has finished, and AvShutdown removes
 * those still left.
 */
#include "agentview/manager/avmanager.h"

#include <algorithm>
#include <cmath>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsapi.h"
#include "agentview/footprint/avfootprint.h"
#include "agentview/gadget/avgadget.h"
#include "agentview/ghost/avghost.h"
#include "agentview/item/avitem.h"
#include "agentview/mannequin/avmannequin.h"
#include "agentview/music/avmusic.h"
#include "agentview/mapops/avmapops.h"
#include "agentview/projectile/avprojectile.h"
#include "agentview/select/avselect.h"
#include "agentview/shadow/avshadow.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/streak/avstreak.h"
#include "agentview/trigger/avtrigger.h"
#include "agentview/util/avflags.h"
#include "agentview/util/avutil.h"
#include "agentview/view/avview.h"
#include "base/containers/list.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/geom/partition.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "game/chprogress/chprogress.h"
#include "game/mission/mscli.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/model/grmodel.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "text/mission/constmission.h"

namespace {

// A partition may hold at most 255 cells a side.
constexpr float kAvMaxSide = 255.0f * 96.0f * AvPartitionSubdivision;

// The views table owns its entries, and AvManagerRemoveView deletes them. A view hangs in either
// chars or others, never both, because the two lists link through the same managerLink.
struct AvManagerState {
    bool running = false;
    TArray<AgentView*> views{64};
    TList<AgentView> chars{&AgentView::managerLink}, others{&AgentView::managerLink};
    Partition partition;
    TArray<HGrModel> frameModels{64};
    TArray<HModel> releases{64};
    // Holds views that carry AvViewPicked. Removal searches it only when that flag is set, so list
    // and flag must change together.
    TArray<AgentView*> pickList{64};
    TArray<AgentView*> query{64};
    AgentId focus = 0;
    uint32_t namedPoint = 0;
    Vec3 focusPos{0, 0, 0};
    uint32_t flags = 0;
    // 0 means selection is enabled. Each open suspension takes one off, so two nested ones give
    // -2.
    int32_t suspend = 0;
    uint32_t combat = 0;
    uint32_t keyMask = 0, prefMask = 0;
    Vec3 eye{0, 0, 0};
    Vec2 look{0, 1};
    uint32_t mapId = MsCliMapNone, instanceType = InstanceNone, mapType = 0, mapParam = 0;
    AvSelectionHooks hooks{};
    TArray<const char*> steps{16};
};

AvManagerState& M() {
    static AvManagerState state;
    return state;
}

// Stores the pointer, not a copy, so a name must outlive the list; the callers here pass literals.
void AvStep(const char* name) { M().steps.Add(name); }

// The map's rectangle, cut to what a partition holds; the neutral square without one.
WorldRect AvMapRect() {
    // The size tests are negated comparisons, so a NaN edge falls back to the neutral rectangle
    // just as an empty or reversed one does.
    MapRect r{};
    // The installed table stays: it answers for the next map.
    if (!AvMap().rect(&r) || !(r.maxX > r.minX) || !(r.maxY > r.minY)) AvNeutralMapOps().rect(&r);
    // The limit is 255 * 96 * 8 = 195840 units. A map 200000 wide loses 4160 at maxX, and one too
    // tall loses its excess at minY, so the corner at minX and maxY stays fixed.
    if (r.maxX - r.minX > kAvMaxSide) r.maxX = r.minX + kAvMaxSide;
    if (r.maxY - r.minY > kAvMaxSide) r.minY = r.maxY - kAvMaxSide;
    return {r.minX, r.minY, r.maxX, r.maxY};
}

// Leaves the camera and the selection hooks as they were, so hooks installed once carry over from
// map to map.
void AvManagerInit() {
    AvManagerState& m = M();
    PartitionSetEntry(&m.partition, &AgentView::entry);
    PartitionInit(&m.partition, AvMapRect(), AvPartitionSubdivision);
    // 5000 / (96 * 8) is about 6.5, rounded up to 7 so that the range in cells covers the whole
    // draw distance.
    m.partition.viewRange =
        static_cast<uint32_t>(std::ceil(AvDrawDistance / (96.0f * float(AvPartitionSubdivision))));
    m.partition.visLevel = AvVisLevel;
    m.focus = 0;
    m.namedPoint = 0;
    m.keyMask = m.prefMask = 0;
    m.combat = 0;
    m.flags = 0;
    m.suspend = 0;
    m.focusPos = {0, 0, 0};
}

void AvMapInit() {
    AvManagerState& m = M();
    m.mapId = MsCliGetMapId();
    m.instanceType = MsCliGetInstanceType();
    m.mapType = m.mapParam = 0;
    // Without a valid map id there is no row to read, and type and parameter stay 0.
    if (m.mapId < MsCliMapNone) {
        const MapRow* row = ConstGetMission(m.mapId);
        m.mapType = row->loadingPicture;  // word 2
        m.mapParam = row->flags;          // word 4
    }
}

void AvMapShutdown() {
    AvManagerState& m = M();
    m.mapId = MsCliMapNone;
    m.instanceType = InstanceNone;
    m.mapType = m.mapParam = 0;
}

void AvPlaceInPartition(AgentView* view) {
    // A view without a model yet still stands in the cell under it.
    const float half = std::max(view->Radius(), 0.5f);
    PartitionUpdateSquare(&M().partition, view, view->pos.x, view->pos.y, half);
}

void AvDrawOne(AgentView* view, float dt) {
    AvManagerState& m = M();
    const uint32_t frame = m.partition.frame;
    // A view is visible if either stamp carries the current partition frame. Culled views still
    // get their Draw call, with culled set.
    const bool culled = view->entry.stamp[0] != frame && view->entry.stamp[1] != frame;
    const uint32_t before = m.frameModels.Count();
    if (view->Draw(culled, dt, &m.frameModels)) {
        // The range indexes frameModels: with 12 models already there and 3 added, drawFirst is 12
        // and drawCount 3. Both are clamped to 0xFFFF to fit their 16 bits.
        view->drawFirst = static_cast<uint16_t>(std::min<uint32_t>(before, 0xFFFF));
        view->drawCount = static_cast<uint16_t>(std::min<uint32_t>(m.frameModels.Count() - before, 0xFFFF));
        view->flags |= AvViewDrawn;
    } else {
        view->drawFirst = view->drawCount = 0;
        view->flags &= ~AvViewDrawn;
    }
}

AgentView* AvViewOfKind(AgentId id, uint32_t kind) {
    AgentView* view = AvGetView(id);
    return view && view->kind == kind ? view : nullptr;
}

// A zero mask clears the flag without asking the view. The word Match writes is not used here.
void AvApplyMask(uint32_t mask, uint32_t flag, AgentView* view) {
    uint32_t word = 0;
    AvViewSetFlags(view, flag, mask != 0 && view->Match(mask, &word) != 0);
}

}  // namespace

// ---- module life ----

void AvInitialize() {
    AvManagerState& m = M();
    m.steps.Truncate(0);
    AvStep("manager");
    AvManagerInit();
    AvStep("map information");
    AvMapInit();
    AvStep("footprints");
    AvFootprintStartup();
    AvStep("shadows");
    AvShadowStartup();
    AvStep("character views");
    AvCharInitialize();
    AvStep("selection");
    AvSelectInit();
    AvStep("agent sounds");
    AvSoundInit();
    AvStep("combat music");
    AvMusicInit();
    AvItemInit();
    AvInstallItemViewOps();
    AvStep("trigger clock");
    AvTriggerResetClock();
    // Set last, and AvManagerAddView asserts on it, so the startup steps above must not create
    // views.
    m.running = true;
}

void AvShutdown() {
    AvManagerState& m = M();
    m.steps.Truncate(0);
    // Only this agent step depends on running; the module shutdowns below are called either way.
    if (m.running) {
        AvStep("agent step");
        AgStep(0);
    }
    AvStep("utilities");
    AvUtilShutdown();
    AvStep("ghosts");
    AvGhostShutdown();
    AvStep("streaks");
    StreakShutdown();
    AvStep("projectiles");
    AvProjectilesShutdown();
    AvStep("combat music");
    AvMusicShutdown();
    AvStep("agent sounds");
    AvSoundShutdown();
    AvStep("triggers");
    AvTriggerShutdown();
    AvStep("selection");
    AvSelectShutdown();
    AvStep("world flags");
    AvFlagsShutdown();
    AvStep("item keys");
    AvItemShutdown();
    AvStep("character views");
    AvCharShutdown();
    AvStep("mannequins");
    AvMannequinClearAll();
    AvStep("animation tables");
    CharAnimSetClearAll();
    AvStep("gadget items");
    AvGadgetShutdown();
    AvStep("shadows");
    AvShadowShutdown();
    AvStep("footprints");
    AvFootprintShutdown();
    AvStep("map information");
    AvMapShutdown();
    AvStep("views");
    // Each removal can cut empty slots off the end of the table, hence the second count check.
    // With views 3 and 9, removing 9 shrinks the table to 4 slots, so ids 8 to 4 are skipped
    // before 3 is reached.
    for (uint32_t id = m.views.Count(); id-- > 0;)
        if (id < m.views.Count() && m.views[id]) AvManagerRemoveView(m.views[id]);
    AvStep("model releases");
    // Has to follow the removal of the views: handles queued up to that point would otherwise wait
    // for an AvManagerUpdate that no longer comes.
    AvFlushModelReleases();
    m.frameModels.SetCapacity(0, 0);
    m.releases.SetCapacity(0, 0);
    m.pickList.SetCapacity(0, 0);
    m.query.SetCapacity(0, 0);
    m.views.SetCapacity(0, 0);
    AvStep("partition");
    PartitionConstruct(&m.partition);
    m.running = false;
}

bool AvIsRunning() { return M().running; }

const TArray<const char*>& AvLastModuleSteps() { return M().steps; }

uint32_t AvGetInstanceType() { return M().instanceType; }
uint32_t AvGetMapType() { return M().mapType; }
uint32_t AvGetMapParam() { return M().mapParam; }

// ---- per frame ----

void AvUpdate(float dt) {
    // A zero dt freezes everything below, including the closing of queued model handles.
    if (dt == 0.0f || !M().running) return;
    // Agents advance in whole milliseconds: 0.0166 s becomes 17 and 0.0004 s becomes 0. A negative
    // dt counts as 0 here.
    AgStep(static_cast<uint32_t>(std::lround(std::max(dt, 0.0f) * 1000.0f)));
    AvCharPrepareFrame(dt);
    AvSoundPollFiles();
    AvFlagsPoll();
    AvMusicUpdate(dt);
    AvTriggerAdvance(dt);
    AvManagerUpdate(dt);
    // Comes after AvManagerUpdate, so selection works on views already updated and re-filed for
    // this frame.
    AvSelectUpdate(dt);
    AvShadowCompleteSwitches();
}

void AvRender(TArray<HGrModel>* drawList, uint32_t* first, float dt, uint32_t* added) {
    if (!M().running) {
        *first = drawList->Count();
        *added = 0;
        return;
    }
    // Composites and the focus agent's shadow go first, footprints before the ghosts:
    // the composites build here, so a character's figure finishes with no other window
    // driving the builder.
    CpsUpdate();
    AvShadowRank(M().focus);
    AvFootprintDraw(drawList);
    AvMannequinDraw(M().eye, drawList);
    AvGhostUpdateAll(dt, drawList);
    *first = drawList->Count();
    // This call appends frameModels in order, so entry i of that array lands at drawList index
    // first + i. Footprints, mannequins and ghosts lie before the range, projectiles and streaks
    // after it.
    AvManagerRender(drawList, dt);
    *added = drawList->Count() - *first;
    AvProjectilesDraw(drawList, dt);
    StreakUpdateAll(drawList, dt);
}

void AvManagerUpdate(float dt) {
    AvManagerState& m = M();
    // Closes the handles queued since the last flush before any view updates, so one queued during
    // this pass stays open until the next update or shutdown.
    AvFlushModelReleases();
    AvCharCheckCongestion();
    // Count and pointer are read again on each pass, so the table may change size while views
    // update. A view must not remove itself in Update, because it is used once more right after.
    for (uint32_t id = 0; id < m.views.Count(); ++id) {
        AgentView* view = m.views[id];
        if (!view) continue;
        view->Update(dt);
        AvPlaceInPartition(view);
    }
}

void AvManagerRender(TArray<HGrModel>* drawList, float dt) {
    AvManagerState& m = M();
    // The array holds the models' own handle values (valid while the instances live).
    m.frameModels.Truncate(0);
    PartitionCollectVisible(&m.partition, m.eye.x, m.eye.y, AvMap().visBits(0, m.partition.visLevel),
                            AvMap().visBits(1, m.partition.visLevel));
    // Must come before the drawing: AvDrawOne and AvViewInView compare these stamps with the
    // partition frame.
    PartitionStampVisible(&m.partition);
    if (!m.chars.Empty()) {
        const uint32_t start = m.frameModels.Count();
        // Saves both transforms around the character draws, so whatever those set does not carry
        // over to the other views.
        GrTransPush(GrTransView);
        GrTransPush(GrTransProjection);
        for (AgentView& view : m.chars) AvDrawOne(&view, dt);
        // Without a graphics device (tools, tests) there is no pass to end and no view to bind.
        const bool device = GrDevDefaultId() != 0xFFFFFFFFu;
        if (device) GrDevSetRenderTarget(nullptr, nullptr, 1);
        GrTransPop(GrTransView, 1);
        GrTransPop(GrTransProjection, 1);
        // Runs after both pops, with the earlier view and projection back in place, and covers
        // only the models the characters added.
        if (device && m.frameModels.Count() > start)
            GrModelCaptureViewMany(m.frameModels.Count() - start, m.frameModels.Data() + start);
    }
    for (AgentView& view : m.others) AvDrawOne(&view, dt);
    // Shadows add their models here once they exist.
    for (HGrModel model : m.frameModels) drawList->Add(model);
}

// Set this before AvRender: the eye is the centre for both the visible cells and the mannequin
// distance test.
void AvSetCamera(const Vec3& eye, const Vec2& direction) {
    M().eye = eye;
    M().look = direction;
}

const Vec3& AvGetCameraEye() { return M().eye; }
const Vec2& AvGetCameraLook() { return M().look; }

// ---- views ----

AgentView* AvGetView(AgentId id) {
    // The table ends at the highest id in use, so an id past the end is simply an agent without a
    // view.
    const TArray<AgentView*>& views = M().views;
    return id < views.Count() ? *views.AtConst(id) : nullptr;
}


AgentView* AvGetCharView(AgentId id) { return AvViewOfKind(id, AvKindCharacter); }
AgentView* AvGetGadgetView(AgentId id) { return AvViewOfKind(id, AvKindGadget); }
AgentView* AvGetItemView(AgentId id) { return AvViewOfKind(id, AvKindItem); }

uint32_t AvViewTableCount() { return M().views.Count(); }

// Takes ownership of the view, whose agent and kind must already be set because they choose its
// slot and its list. An agent can have one view at a time.
void AvManagerAddView(AgentView* view) {
    AvManagerState& m = M();
    ED_ASSERT_MSG(m.running, "AvManagerAddView: the agent views are not running");
    const AgentId id = view->agent;
    if (m.views.Count() < id + 1) m.views.SetCount(id + 1, true);
    ED_ASSERT_MSG(!m.views[id], "AvManagerAddView: the agent already has a view");
    m.views[id] = view;
    (view->kind == AvKindCharacter ? m.chars : m.others).LinkTail(view);
    AvPlaceInPartition(view);
    // Both masks are applied at once, since the mask setters skip an unchanged mask and would not
    // reach a view added later.
    AvApplyMask(m.keyMask, AvViewKeyName, view);
    AvApplyMask(m.prefMask, AvViewPrefName, view);
}

// Cuts every link to the view and then deletes it, so the caller's pointer is dead afterwards. The
// hook runs while the view is still in the table and can be looked up by id.
void AvManagerRemoveView(AgentView* view) {
    AvManagerState& m = M();
    if (view->flags & AvViewPicked) {
        for (uint32_t i = 0; i < m.pickList.Count(); ++i)
            if (m.pickList[i] == view) {
                m.pickList.DeleteUnordered(i);
                break;
            }
    }
    // Selection moves its target cycle on before the view leaves it.
    if (m.hooks.viewRemoved) m.hooks.viewRemoved(view->agent, view->kind == AvKindCharacter);
    view->cycleLink.Unlink();
    view->Flush();
    view->managerLink.Unlink();
    const AgentId id = view->agent;
    if (id < m.views.Count() && m.views[id] == view) {
        m.views[id] = nullptr;
        // Trims trailing empty slots, which keeps the table count at the highest used id plus one.
        uint32_t count = m.views.Count();
        while (count > 0 && !m.views[count - 1]) --count;
        m.views.Truncate(count);
    }
    PartitionRemove(&m.partition, view);
    delete view;
}

// Hands the handle over for a delayed close; the caller must not close it as well.
void AvQueueModelRelease(HModel model) { M().releases.Add(model); }

void AvFlushModelReleases() {
    TArray<HModel>& releases = M().releases;
    for (HModel model : releases) HandleCloseSafe(model);
    releases.Truncate(0);
}

// Appends in ascending id order and does not clear ids first.
void AvCollectAgents(uint32_t mask, TArray<AgentId>* ids) {
    uint32_t word = 0;
    for (AgentView* view : M().views)
        if (view && view->Match(mask, &word)) ids->Add(view->agent);
}

// Works by cells and does not compare positions with rect, so views somewhat outside it can be
// reported. Callers needing an exact area must test again.
void AvCollectAgentsInArea(const WorldRect& rect, uint32_t mask, TArray<AgentId>* ids) {
    AvManagerState& m = M();
    // The query array is shared scratch space that is emptied at the end, so Match must not start
    // another area query.
    ED_ASSERT_MSG(m.query.Empty(), "AvCollectAgentsInArea: a query is already running");
    PartitionCollectCells(&m.partition, PartitionRectToCells(&m.partition, rect));
    PartitionCollectObjects(&m.partition, &m.query);
    uint32_t word = 0;
    for (AgentView* view : m.query)
        if (view->Match(mask, &word)) ids->Add(view->agent);
    m.query.Truncate(0);
}

const TArray<HGrModel>& AvFrameModels() { return M().frameModels; }

TArray<AgentView*>& AvPickList() { return M().pickList; }

bool AvViewInView(const AgentView* view) {
    const uint32_t frame = M().partition.frame;
    return view->entry.stamp[0] == frame || view->entry.stamp[1] == frame;
}

// ---- focus ----

void AvSetFocusAgent(AgentId id) {
    AvManagerState& m = M();
    const AgentId before = m.focus;
    // The old character gives up the focus before the new one takes it, so naming the same agent
    // twice ends with it focused.
    if (CharView* old = AvGetCharViewOf(before)) CharViewSetFocus(old, false);
    if (CharView* now = AvGetCharViewOf(id)) CharViewSetFocus(now, true);
    // Stored before the plates and name masks are refreshed below, so that they are judged against
    // the new focus.
    m.focus = id;
    m.namedPoint = 0;
    if (id == ChCliGetPlayerAgentId(MsCliGetPlayerNumber()))
        m.flags &= ~AvManagerObserving;
    else
        m.flags |= AvManagerObserving;
    // Items owned by someone other than the focus hide their plates.
    AvItemRefreshPlates();
    if (AgentView* view = AvGetView(before)) AvReevaluateNameMasks(view);
    if (AgentView* view = AvGetView(id)) AvReevaluateNameMasks(view);
}

void AvSetFocusPoint(uint32_t pointId) {
    AvManagerState& m = M();
    ChCliNamedPointInfo info{};
    if (!ChCliGetNamedPoint(pointId, &info)) {
        LogPrintfA(2, "AvSetFocusPoint(): Named point %u does not exist; the focus stays.", pointId);
        return;
    }
    // Nothing has changed up to here, which is how an unknown point leaves the focus intact.
    const AgentId before = m.focus;
    if (CharView* old = AvGetCharViewOf(before)) CharViewSetFocus(old, false);
    m.focus = 0;
    m.flags |= AvManagerObserving;
    m.namedPoint = pointId;
    const PathPosition at{info.x, info.y, info.plane, info.word4};
    // Starts at 0, which remains the height if the altitude call writes nothing.
    float ground = 0;
    AvMap().altitude(at, 0.0f, &ground, nullptr);
    m.focusPos = {info.x, info.y, ground};
    AvItemRefreshPlates();
    if (AgentView* view = AvGetView(before)) AvReevaluateNameMasks(view);
}

AgentId AvGetFocusAgent() {
    const AvManagerState& m = M();
    // The stored focus may name an agent with no view. With focus 57 this returns 0 until view 57
    // is added, with no need to set the focus again.
    return AvGetView(m.focus) ? m.focus : 0;
}

uint32_t AvGetFocusPointId() { return M().namedPoint; }
const Vec3& AvGetFocusPosition() { return M().focusPos; }
void AvSetFocusPosition(const Vec3& pos) { M().focusPos = pos; }
bool AvIsObserving() { return MsCliIsInstanceFlagSet() || (M().flags & AvManagerObserving); }

void AvSetManagerFlags(uint32_t mask) { M().flags |= mask; }
void AvClearManagerFlags(uint32_t mask) { M().flags &= ~mask; }
uint32_t AvTestManagerFlags(uint32_t mask) { return M().flags & mask; }

// ---- selection, combat, masks ----

void AvSuspendSelection() {
    AvManagerState& m = M();
    // Only the outermost call acts, taking the counter from 0 to -1. The selection is saved before
    // the views are marked as suspended.
    if (m.suspend-- == 0) {
        if (m.hooks.saveAndClear) m.hooks.saveAndClear();
        for (AgentView* view : m.views)
            if (view) AvViewSetFlags(view, AvViewSuspended, true);
    }
}

void AvResumeSelection() {
    AvManagerState& m = M();
    // Only the call that brings the counter back to 0 acts, in the reverse order of suspending.
    // Each resume must pair with an earlier suspend.
    if (++m.suspend == 0) {
        for (AgentView* view : m.views)
            if (view) AvViewSetFlags(view, AvViewSuspended, false);
        if (m.hooks.restore) m.hooks.restore();
    }
}

bool AvIsSelectionEnabled() { return M().suspend >= 0; }

void AvCombatBegin() { ++M().combat; }

void AvCombatEnd() {
    // The counter is unsigned: one end too many would wrap it to 0xFFFFFFFF and leave AvIsCombat
    // true.
    ED_ASSERT_MSG(M().combat > 0, "AvCombatEnd: the combat counter is 0");
    --M().combat;
}

bool AvIsCombat() { return M().combat != 0; }

void AvSetKeyNameMask(uint32_t mask) {
    AvManagerState& m = M();
    if (mask == m.keyMask) return;
    for (AgentView* view : m.views)
        if (view) AvApplyMask(mask, AvViewKeyName, view);
    m.keyMask = mask;
}

void AvSetPrefNameMask(uint32_t mask) {
    AvManagerState& m = M();
    if (mask == m.prefMask) return;
    for (AgentView* view : m.views)
        if (view) AvApplyMask(mask, AvViewPrefName, view);
    m.prefMask = mask;
}

// For a view whose answer to Match may have changed while the masks stayed the same, as after a
// focus change.
void AvReevaluateNameMasks(AgentView* view) {
    AvApplyMask(M().keyMask, AvViewKeyName, view);
    AvApplyMask(M().prefMask, AvViewPrefName, view);
}

// The table is copied, so the caller's struct need not live on; null removes all hooks.
void AvSetSelectionHooks(const AvSelectionHooks* hooks) { M().hooks = hooks ? *hooks : AvSelectionHooks{}; }
