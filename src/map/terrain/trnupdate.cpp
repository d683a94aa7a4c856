/*
 * Keeps a window of terrain chunks around the eye and turns each change into stamped tasks for the
 * task queues. TrnUpdateView drives it: entering another half chunk raises the stamp and asks for
 * a revisit, and entering another chunk also moves the window through TrnReleaseChunks and
 * TrnAddChunks. Flags on each chunk record which tasks are queued, so they must change together
 * with the queues. TrnRender then collects the models of the built chunks in the window.
 */
#include "map/terrain/trnupdate.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trninstall.h"
#include "map/terrain/trnselect.h"
#include "map/terrain/trnwork.h"

namespace {

uint32_t g_multiplier = 1;
TrnVisBitsFn g_visBits = nullptr;

bool Built(const TrnChunk* c) { return c && (c->flags & TrnChunkFlagBuilt); }
bool Empty(const TrnChunkRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

int32_t CellOf(float offset, float size) {
    // Floor rather than a plain cast, so that an offset just outside the edge stays outside: -1
    // with size 1536 gives -1, not 0. The clamp comes before the cast because a value beyond
    // int32_t cannot be converted.
    const double v = std::floor(static_cast<double>(offset) / size);
    return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}

void AddTask(Terrain* t, uint32_t kind, uint32_t x, uint32_t y) {
    // The stamp is the counter's present value, so callers that start a new round of work raise
    // the counter before adding tasks.
    TrnTaskAdd(&t->tasks, kind, t->update.stampCounter, x, y);
}
void AddDecimate(Terrain* t) { TrnTaskAddDecimate(&t->tasks, TrnTaskDecimate, t->update.stampCounter); }

// Build, Predecimate and Texture for a chunk whose geometry is (re)made.
void AddBuildTasks(Terrain* t, TrnChunk* c) {
    // The flags are set along with the tasks because TrnReleaseChunks removes only the tasks whose
    // flags it finds set.
    c->flags |= TrnChunkFlagBuildQueued | TrnChunkFlagPredecimateQueued | TrnChunkFlagTextureQueued;
    AddTask(t, TrnTaskBuild, c->x, c->y);
    AddTask(t, TrnTaskPredecimate, c->x, c->y);
    AddTask(t, TrnTaskTexture, c->x, c->y);
}

bool Contains(const TrnChunkRect& r, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && uint32_t(x) >= r.x0 && uint32_t(x) < r.x1 && uint32_t(y) >= r.y0 && uint32_t(y) < r.y1;
}

// Releases (or adds) what lies in a but not in the overlap o: the west and east
// column strips over a's rows, then the north and south row strips over o's
// columns. A rectangle that slides has one strip per axis, which is the order the
// view change has always used; one that also grows or shrinks gets both.
void ForStrips(const TrnChunkRect& a, const TrnChunkRect& o, Terrain* t, void (*fn)(Terrain*, TrnChunkRect, uint32_t)) {
    // West and east strips take the full height and the other two only the overlap's columns, so
    // no chunk is passed twice. Sliding {0, 0, 5, 5} to an overlap of {1, 1, 5, 5} gives {0, 0, 1,
    // 5} and {1, 0, 5, 1}.
    if (a.x0 < o.x0) fn(t, {a.x0, a.y0, o.x0, a.y1}, 0);
    if (o.x1 < a.x1) fn(t, {o.x1, a.y0, a.x1, a.y1}, 0);
    if (a.y0 < o.y0) fn(t, {o.x0, a.y0, o.x1, o.y0}, 0);
    if (o.y1 < a.y1) fn(t, {o.x0, o.y1, o.x1, a.y1}, 0);
}
void ReleaseStrip(Terrain* t, TrnChunkRect r, uint32_t) { TrnReleaseChunks(t, r); }

void UpdateViewRect(Terrain* t) {
    TrnUpdate& u = t->update;
    // The cap of 12 makes the window at most 2 * 12 + 1 = 25 chunks wide, which is the size of the
    // visibility mask TrnRender tests against.
    const uint32_t r = std::min(u.viewRadius * TrnRadiusMultiplier(), 12u);
    const TrnChunkRect old = u.view;
    TrnChunkRect now = TrnViewRectAround(t, u.eyeChunkX, u.eyeChunkY, r);
    if (Empty(now)) now = {0, 0, 0, 0};
    if (old.x0 == now.x0 && old.y0 == now.y0 && old.x1 == now.x1 && old.y1 == now.y1) return;
    const TrnChunkRect o{std::max(old.x0, now.x0), std::max(old.y0, now.y0), std::min(old.x1, now.x1),
                         std::min(old.y1, now.y1)};
    if (!Empty(old) && !Empty(now) && !Empty(o)) {
        // Chunks that leave are released before new ones are acquired, and those in the overlap
        // are not touched, so their queued work goes on.
        ForStrips(old, o, t, &ReleaseStrip);
        ForStrips(now, o, t, &TrnAddChunks);
    } else {
        if (!Empty(old)) TrnReleaseChunks(t, old);
        if (!Empty(now)) TrnAddChunks(t, now, 0);
    }
    u.view = now;
}

void NearCheck(Terrain* t, int32_t cx, int32_t cy, bool east, bool south) {
    static constexpr int8_t kOffsets[4][4][2] = {{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
                                                 {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
                                                 {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
                                                 {{1, 0}, {0, 1}, {1, 1}, {0, 0}}};
    // Picks the eye's chunk and the three that meet it at the nearest corner: an eye in the
    // south-east quarter checks (1, 0), (0, 1), (1, 1) and (0, 0). A chunk off the map or absent
    // does not count as lacking.
    const uint32_t quadrant = (east ? 1u : 0u) | (south ? 2u : 0u);
    bool lacking = false;
    for (const auto& d : kOffsets[quadrant]) {
        const int64_t x = int64_t(cx) + d[0], y = int64_t(cy) + d[1];
        if (x < 0 || y < 0 || x >= t->chunksX || y >= t->chunksY) continue;
        const TrnChunk* c = TrnChunkGet(&t->chunks, uint32_t(x), uint32_t(y));
        if (c && (c->flags & TrnChunkFlagNearPending)) lacking = true;
    }
    if (lacking) t->update.flags |= TrnUpdateFlagNearLacking;
    else t->update.flags &= ~TrnUpdateFlagNearLacking;
}

}  // namespace

void TrnUpdateInit(TrnUpdate* u) {
    *u = TrnUpdate{};
    // A chunk of 32 x 32 cells has 33 vertices a side. The struct was just reset, so buffers it
    // still held would be lost; run TrnUpdateFreeLists before using this on a struct again.
    u->vertices = static_cast<uint8_t*>(MemAlloc(33 * 33 * TrnNormalVertexBytes, MemFlagZeroFill, ED_FILE, __LINE__));
}

void TrnUpdateFreeLists(TrnUpdate* u) {
    u->finalize.SetCapacity(0, 0);
    u->changed.SetCapacity(0, 0);
    u->edgeItems.SetCapacity(0, 0);
    u->decimate.SetCapacity(0, 0);
    MemFree(u->vertices);
    u->vertices = nullptr;
    MemFree(u->nearBlock);
    u->nearBlock = nullptr;
}

void TrnSetViewRange(Terrain* t, float distance) {
    // Rounds to whole chunks: 20000 / 3072 = 6.51 gives a radius of 7. Results of 3 or less, and a
    // NaN, fall back to 3. The window itself changes only when the eye next enters another chunk.
    const float chunks = std::nearbyint(distance / 3072.0f);
    t->update.viewRadius = chunks > 3 ? static_cast<uint32_t>(std::min(chunks, 4096.0f)) : 3;
}

void TrnEnableUpdates(Terrain* t, bool enable) {
    ED_ASSERT(t && t->state == 0);
    if (enable) t->update.flags &= ~TrnUpdateFlagDisabled;
    else t->update.flags |= TrnUpdateFlagDisabled;
}

void TrnSetUpdateBudget(Terrain* t, uint32_t mode) {
    ED_ASSERT(t && t->state == 0);
    ED_ASSERT(mode <= 2);
    t->update.floor = TrnBudgetFloors[mode];
}

void TrnSetRadiusMultiplier(uint32_t multiplier) { g_multiplier = multiplier; }
// A multiplier of 0 counts as 1, so the view radius cannot be multiplied away. The value is shared
// by all terrains.
uint32_t TrnRadiusMultiplier() { return g_multiplier ? g_multiplier : 1; }

TrnChunkRect TrnViewRectAround(const Terrain* t, int32_t cx, int32_t cy, uint32_t r) {
    auto clampTo = [](int64_t v, uint32_t hi) { return uint32_t(std::clamp<int64_t>(v, 0, hi)); };
    // The far edges are exclusive, hence the + 1: chunk 2 with radius 3 on a large map gives 0 to
    // 6. An eye far off the map clamps both edges to the same value, which UpdateViewRect treats
    // as empty.
    return {clampTo(int64_t(cx) - r, t->chunksX), clampTo(int64_t(cy) - r, t->chunksY),
            clampTo(int64_t(cx) + r + 1, t->chunksX), clampTo(int64_t(cy) + r + 1, t->chunksY)};
}

void TrnUpdateView(Terrain* t, const float eye[3], const float target[3], bool runNow) {
    ED_ASSERT(t && t->state == 0);
    TrnUpdate& u = t->update;
    const float prevX = u.eye[0], prevY = u.eye[1];
    // Chunk rows count down from rect[3], so y is subtracted the other way round from x.
    const float ox = eye[0] - t->rect[0], oy = t->rect[3] - eye[1];
    const int32_t cx = CellOf(ox, TrnChunkSize), cy = CellOf(oy, TrnChunkSize);
    // Must come before the burst is chosen, since it sets or clears the near-lacking flag read
    // there.
    NearCheck(t, cx, cy, ox - float(cx) * TrnChunkSize >= 1536.0f, oy - float(cy) * TrnChunkSize >= 1536.0f);

    const float dx = eye[0] - prevX, dy = eye[1] - prevY;
    // 2359296 is 1536 squared, so a jump is a move of more than half a chunk since the last call.
    const uint32_t burst = dx * dx + dy * dy > 2359296.0f                 ? TrnBurstJump
                           : (u.flags & TrnUpdateFlagNearLacking) ? 10u
                                                                        : 3u;
    // The last call did not run its tasks, so its burst is still owed: a small step after a jump
    // keeps the larger of the two.
    if (u.flags & TrnUpdateFlagDeferred) {
        u.burst = std::max(u.burst, burst);
        u.flags &= ~TrnUpdateFlagDeferred;
    } else {
        u.burst = burst;
    }
    if (!runNow) u.flags |= TrnUpdateFlagDeferred;

    const int32_t hx = CellOf(ox, 1536.0f), hy = CellOf(oy, 1536.0f);
    // Detail is reconsidered every half chunk, but the window moves only with whole chunks. A
    // chunk edge is also a half-chunk edge, so the inner test misses no crossing.
    if (hx != u.eyeHalfX || hy != u.eyeHalfY) {
        u.eyeHalfX = hx, u.eyeHalfY = hy;
        ++u.stampCounter;
        if (cx != u.eyeChunkX || cy != u.eyeChunkY) {
            u.eyeChunkX = cx, u.eyeChunkY = cy;
            UpdateViewRect(t);
        }
        u.flags |= TrnUpdateFlagRevisit;
    }
    // Stored last, as the old eye was needed for the distance moved, yet before TrnRunTasks so
    // that the work sees the new position.
    for (int i = 0; i < 3; ++i) u.eye[i] = eye[i], u.target[i] = target[i];
    if (runNow) TrnRunTasks(t, 0);
}

void TrnInvalidateRect(Terrain* t, TrnChunkRect rect, uint32_t flags) {
    TrnUpdate& u = t->update;
    ++u.stampCounter;
    TrnAddChunks(t, rect, flags);
    // The two columns east of the rectangle are refreshed as well, clipped to the window: a change
    // in columns 4 and 5 of a 10-wide view also refreshes 6 and 7. The changed rectangle itself is
    // passed on unclipped.
    if (rect.x1 < u.view.x1) {
        const TrnChunkRect east{std::max(rect.x1, u.view.x0), std::max(rect.y0, u.view.y0),
                                std::min(rect.x1 + 2, u.view.x1), std::min(rect.y1, u.view.y1)};
        if (!Empty(east)) TrnRefreshChunks(t, east, TrnRedoGeometry);
    }
}

void TrnRefreshRect(Terrain* t, TrnChunkRect rect, uint32_t flags) {
    ++t->update.stampCounter;
    TrnRefreshChunks(t, rect, flags);
}

void TrnAddChunks(Terrain* t, TrnChunkRect rect, uint32_t flags) {
    bool any = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TrnChunk* c = TrnChunkAcquire(&t->chunks, x, y);
            // A chunk whose build is still waiting is passed over whole, so flags given for it
            // here have no effect.
            if (c->flags & TrnChunkFlagBuildQueued) continue;
            c->x = x, c->y = y;
            if (flags & TrnRedoGeometry) c->flags |= TrnChunkFlagErrorsDirty;
            AddBuildTasks(t, c);
            if (flags & TrnRedoLight) {
                c->flags |= TrnChunkFlagLightQueued;
                AddTask(t, TrnTaskLight, x, y);
            }
            any = true;
        }
    if (any) AddDecimate(t);
}

void TrnRefreshChunks(Terrain* t, TrnChunkRect rect, uint32_t flags) {
    bool build = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TrnChunk* c = TrnChunkGet(&t->chunks, x, y);
            if (!Built(c)) continue;
            if (flags & TrnRedoLight) AddTask(t, TrnTaskLight, x, y);
            // Only a built chunk in high detail is rebuilt for new geometry, and that already
            // includes a texture task. The others get a texture task alone, unless one is queued.
            if ((flags & TrnRedoGeometry) && (c->flags & TrnChunkFlagHiDetail) &&
                !(c->flags & TrnChunkFlagBuildQueued)) {
                AddBuildTasks(t, c);
                build = true;
            } else if (!(c->flags & TrnChunkFlagTextureQueued)) {
                c->flags |= TrnChunkFlagTextureQueued;
                AddTask(t, TrnTaskTexture, x, y);
            }
        }
    if (build) AddDecimate(t);
}

void TrnReleaseChunks(Terrain* t, TrnChunkRect rect) {
    TrnUpdate& u = t->update;
    TrnTaskCurrentStamp(&t->tasks);
    if (t->tasks.currentKind == TrnTaskDecimate) TrnDrainDecimate(t);
    // The buffers and corner orders may belong to a chunk in this rectangle. Setting -1 keeps them
    // from being taken as current if a chunk is made again at the same place.
    if (Contains(rect, u.bufferX, u.bufferY)) u.bufferX = u.bufferY = -1;
    if (Contains(rect, t->tex.cornerX, t->tex.cornerY)) t->tex.cornerX = t->tex.cornerY = -1;
    static constexpr uint32_t kQueued[4][2] = {{TrnChunkFlagBuildQueued, TrnTaskBuild},
                                               {TrnChunkFlagPredecimateQueued, TrnTaskPredecimate},
                                               {TrnChunkFlagLightQueued, TrnTaskLight},
                                               {TrnChunkFlagTextureQueued, TrnTaskTexture}};
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TrnChunk* c = TrnChunkGet(&t->chunks, x, y);
            if (!c) continue;
            // TrnTaskPop is given no coordinates, so this counts on the half-done chunk's task
            // being the one at the front of its queue.
            if (c->flags & TrnChunkFlagBuildHalfDone) {
                TrnTaskPop(&t->tasks, TrnTaskBuild);
                c->flags &= ~TrnChunkFlagBuildHalfDone;
            } else if (c->flags & TrnChunkFlagTexturing) {
                TrnTexReleaseImages(&t->tex);
                TrnTaskPop(&t->tasks, TrnTaskTexture);
                c->flags &= ~TrnChunkFlagTexturing;
            }
            for (const auto& q : kQueued)
                if (c->flags & q[0]) TrnTaskRemoveChunk(&t->tasks, q[1], x, y);
            c->flags &= ~TrnChunkFlagsQueued;
            if (c->flags & TrnChunkFlagInFinalize) TrnUnqueueFinalize(t, x, y);
            static constexpr int8_t kSide[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            // Neighbours hold plain pointers to this chunk, so they are cleared before it is
            // released. Sides are paired west 0 with east 1 and north 2 with south 3, so s ^ 1 is
            // the side seen from the neighbour.
            for (uint32_t s = 0; s < 4; ++s) {
                const int64_t nx = int64_t(x) + kSide[s][0], ny = int64_t(y) + kSide[s][1];
                if (nx < 0 || ny < 0 || nx >= t->chunksX || ny >= t->chunksY) continue;
                TrnChunk* n = TrnChunkGet(&t->chunks, uint32_t(nx), uint32_t(ny));
                if (!Built(n)) continue;
                n->neighbours[s ^ 1] = nullptr;
                n->pendingChains = static_cast<uint8_t>(n->pendingChains & ~(1u << (s ^ 1)));
            }
            TrnChunkRelease(&t->chunks, x, y);
        }
}

void TrnRequeueView(Terrain* t) {
    TrnUpdate& u = t->update;
    u.flags &= ~TrnUpdateFlagRevisit;
    bool any = false;
    for (uint32_t y = u.view.y0; y < u.view.y1; ++y)
        for (uint32_t x = u.view.x0; x < u.view.x1; ++x) {
            TrnChunk* c = TrnChunkGet(&t->chunks, x, y);
            if (!Built(c)) continue;
            any = true;
            const uint32_t change = TrnChooseDetail(c, t, u.eye[0], u.eye[1]);
            // A result of 1 calls for new geometry and 2 for a new texture only. The predecimate
            // test below comes after this because AddBuildTasks already queues one.
            if (change == 1 && !(c->flags & TrnChunkFlagBuildQueued)) {
                AddBuildTasks(t, c);
            } else if (change == 2 && !(c->flags & TrnChunkFlagTextureQueued)) {
                c->flags |= TrnChunkFlagTextureQueued;
                AddTask(t, TrnTaskTexture, x, y);
            }
            if (!(c->flags & TrnChunkFlagPredecimateQueued)) {
                c->flags |= TrnChunkFlagPredecimateQueued;
                AddTask(t, TrnTaskPredecimate, x, y);
            }
        }
    if (any) AddDecimate(t);
}

void TrnLinkNeighbours(Terrain* t, uint32_t x, uint32_t y) {
    TrnChunk* c = TrnChunkGet(&t->chunks, x, y);
    static constexpr int8_t kSide[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (uint32_t s = 0; s < 4; ++s) {
        const int64_t nx = int64_t(x) + kSide[s][0], ny = int64_t(y) + kSide[s][1];
        TrnChunk* n = nullptr;
        if (nx >= 0 && ny >= 0 && nx < t->chunksX && ny < t->chunksY) n = TrnChunkGet(&t->chunks, uint32_t(nx), uint32_t(ny));
        if (!Built(n)) {
            c->neighbours[s] = nullptr;
            continue;
        }
        c->neighbours[s] = n;
        n->neighbours[s ^ 1] = c;
        // Each side is told of the other's edge chain, if it has one: when the east neighbour (s =
        // 1) exists, a chain on this chunk's east edge sets bit 0 in that neighbour. An unbuilt
        // neighbour is left null here.
        if (c->edgeChains[s].count) n->pendingChains = static_cast<uint8_t>(n->pendingChains | (1u << (s ^ 1)));
        if (n->edgeChains[s ^ 1].count) c->pendingChains = static_cast<uint8_t>(c->pendingChains | (1u << s));
    }
}

void TrnSetVisibilitySource(TrnVisBitsFn fn) { g_visBits = fn; }

void TrnRender(Terrain* t, uint32_t layer, TArray<void*>* out) {
    ED_ASSERT(t && t->state == 0);
    ED_ASSERT(out);
    const TrnUpdate& u = t->update;
    ED_ASSERT(u.view.x0 <= u.view.x1 && u.view.y0 <= u.view.y1 && u.view.x1 <= t->chunksX && u.view.y1 <= t->chunksY);
    const uint32_t area = (u.view.x1 - u.view.x0) * (u.view.y1 - u.view.y0);
    // Makes room for two entries a chunk, the most the loop can add, behind what the caller
    // already has in out.
    out->Resize(out->Count() + 2 * area, out->Count());
    const uint32_t* bits = g_visBits ? g_visBits(layer) : nullptr;
    for (uint32_t y = u.view.y0; y < u.view.y1; ++y)
        for (uint32_t x = u.view.x0; x < u.view.x1; ++x) {
            if (bits) {
                // The mask is 25 x 25 with the eye's chunk at (12, 12): a chunk two east and one
                // north is bit 14 of row 11. Chunks outside the mask are skipped, and without a
                // mask every built chunk in the window is taken.
                const int64_t i = int64_t(x) - u.eyeChunkX + 12, j = int64_t(y) - u.eyeChunkY + 12;
                if (i < 0 || j < 0 || i >= 25 || j >= 25 || !(bits[j] >> i & 1)) continue;
            }
            TrnChunk* c = TrnChunkGet(&t->chunks, x, y);
            if (!Built(c)) continue;
            // Called before the model pointers are read, so a grid model it changes is already the
            // one added.
            TrnRefreshGridModel(c, t);
            if (c->model) out->Add(c->model);
            if (c->gridModel) out->Add(c->gridModel);
        }
}
