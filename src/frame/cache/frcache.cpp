/*
 * Turns the frame tree into a list of draw commands and replays that list on each draw. Walk gives
 * frames their depths, MakeOrderCurrent sorts by them, Build groups the content models into
 * commands under shared viewports, and FrCacheDraw replays the result. Everything lives in the
 * single gCache, whose stale and built flags decide which stages run again. The order and command
 * getters bring their data up to date first, while FrCacheCommandModels reads the list as it
 * stands. Code that closes a listed model must call FrCacheDiscardCommands beforehand, because the
 * list does not own its models.
 */
#include "frame/cache/frcache.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/api/frame_internal.h"
#include "frame/content/frcontent.h"
#include "frame/loop/frloop.h"
#include "frame/relation/frrelation.h"
#include "frame/rect/frrect.h"
#include "frame/view/frview.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"

namespace {

struct Cache {
    std::vector<FrameId> order;
    std::vector<uint32_t> orderDepth;  // each order entry's depth
    // The walk's (depth, frame) pairs; sorted by depth into order and orderDepth.
    std::vector<std::pair<uint32_t, FrameId>> walked;
    std::unordered_map<FrameId, uint32_t> depth;  // made on demand from the order
    bool depthMade = false;
    bool stale = true;
    std::vector<FrCacheCommand> commands;
    // Counted as cached while listed (GrModelCacheAcquire), not held: their holders drop
    // the list before closing any of them.
    std::vector<HGrModel> models;
    // Named by index from viewport and self-draw commands; a frame can appear more than once,
    // since each such command adds its own entry.
    std::vector<FrameId> frames;
    bool built = false;
    // Set when a build starts filling the lists, cleared when they are dropped: while
    // clear there is nothing to drop, which most changes of the tree find.
    bool holding = false;
    uint32_t selfDraws = 0;  // self-draw commands in the list
    // Models waiting for the next Flush: slot n collects the n-th filled layer of each frame
    // sharing the present depth and viewport. Emptied but not shrunk, so later builds reuse the
    // storage.
    std::vector<std::vector<HGrModel>> slots;
    std::vector<FrCacheHitEntry> hits;
    uint32_t hitEpoch = 0;  // FrHitDataEpoch the entries were made at; 0: none
    uint32_t walks = 0, builds = 0;
};

// On every change of the frame tree: outside a function, so that no first-use guard
// stands in front. No frame is made before main.
Cache gCache;
[[gnu::always_inline]] inline Cache& C() { return gCache; }

struct Phase {
    bool client;
    uint32_t first, last;
};
// Layers 0 to 3 lie under the client area and use the frame's rectangle, 4 to 8 use the client
// rectangle, and 9 goes on top with the frame's rectangle again.
constexpr Phase kPhases[3] = {{false, 0, 3}, {true, 4, 8}, {false, 9, 9}};
// How many frames ahead a replay asks for the rectangles it will read.
constexpr uint32_t kRectsAhead = 4;

// Records f at depth d, then its subtree, and returns the greatest depth used so far. Siblings
// with equal order keys share a depth; a new key starts above everything already walked. With the
// parent at 0, children A and B of key 1 get 1, A's child gets 2, and a sibling C of key 2 gets 3.
uint32_t Walk(Frame* f, uint32_t d, uint32_t maxDepth) {
    auto& c = C();
    if (f->state & FrameStateExcluded) return maxDepth;
    maxDepth = std::max(maxDepth, d);
    // A frame hidden with the interface is left out by itself: its children are still walked, at
    // the same depths as otherwise. An excluded frame, by contrast, takes its whole subtree with
    // it.
    if (FrIsUiShown() || !(f->state & FrameStateHideWithUi)) c.walked.emplace_back(d, f->id);
    bool first = true;
    int32_t previousKey = 0;
    uint32_t childDepth = d + 1;
    for (FrTreeLinks* l = f->tree.sorted.First(); l; l = f->tree.sorted.Next(l)) {
        Frame* child = l->frame;
        // Top-level frames are placed by activation order, not under their parent;
        // MakeOrderCurrent walks them afterwards.
        if (child->style & FrameStyleTopLevel) continue;
        if (!first && l->orderKey != previousKey) childDepth = maxDepth + 1;
        maxDepth = Walk(child, childDepth, maxDepth);
        first = false;
        previousKey = l->orderKey;
    }
    return maxDepth;
}

// Walk tests exclusion only from its starting frame downwards, so a top-level frame under an
// excluded ancestor has to be caught here.
bool ChainExcluded(Frame* f) {
    for (; f; f = f->parent)
        if (f->state & FrameStateExcluded) return true;
    return false;
}

void MakeOrderCurrent() {
    auto& c = C();
    if (!c.stale) return;
    FrCacheDiscardCommands();
    c.order.clear();
    c.orderDepth.clear();
    c.walked.clear();
    c.depth.clear();
    c.depthMade = false;
    ++c.walks;
    const FrameId root = FrRootId();
    // The order stays stale without a root, so the next query tries again.
    if (!root) return;
    uint32_t maxDepth = Walk(FrameFromId(root), 0, 0);
    std::vector<FrameId> tops;
    FrActivationCollect(&tops);
    for (FrameId top : tops) {
        Frame* f = FrameFromId(top);
        if (ChainExcluded(f)) continue;
        // Each top-level subtree starts one above the deepest frame so far, which puts it in front
        // of the main tree and of the tops collected before it.
        maxDepth = Walk(f, maxDepth + 1, maxDepth + 1);
    }
    // Must be stable: frames of equal depth keep the order in which the tree was walked.
    std::stable_sort(c.walked.begin(), c.walked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [d, frame] : c.walked) {
        c.order.push_back(frame);
        c.orderDepth.push_back(d);
    }
    c.stale = false;
    // The new order may list different frames yet have the old length, which the size test in
    // FrCacheGetHitOrder would not notice.
    c.hitEpoch = 0;
}

// Turns each filled slot into one render command. With 5 models listed and 3 in the slot, the
// command is index 5, count 3; the index must therefore be taken before the models are appended.
void Flush() {
    auto& c = C();
    for (auto& slot : c.slots) {
        if (slot.empty()) continue;
        c.commands.push_back({FrCacheRender, static_cast<uint32_t>(c.models.size()),
                              static_cast<uint32_t>(slot.size())});
        c.models.insert(c.models.end(), slot.begin(), slot.end());
        GrModelCacheAcquire(static_cast<uint32_t>(slot.size()), slot.data());
        slot.clear();
    }
}

void PhaseRect(FrameId frame, bool client, float out[4]) { FrViewPhaseRect(frame, client, out); }

// Rectangles serve here only to group models and skip what is off screen. Commands store the
// frame, and the replay reads its rectangle anew.
void Build() {
    auto& c = C();
    MakeOrderCurrent();
    if (c.built) return;
    ++c.builds;
    // Set before anything is listed, so that a discard will release the models acquired from here
    // on.
    c.holding = true;
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    bool haveLast = false, lastVisible = false;
    float last[4] = {};
    uint32_t previousDepth = 0;
    for (size_t i = 0; i < c.order.size(); ++i) {
        const FrameId frame = c.order[i];
        const uint32_t d = c.orderDepth[i];
        // Slots may merge models of one depth only; a deeper frame has to be drawn after all that
        // is pending.
        if (i > 0 && d != previousDepth) Flush();
        previousDepth = d;
        uint32_t slot = 0;
        bool selfDrawDue = (FrameFromId(frame)->style & FrameStyleSelfDraw) != 0;
        const uint32_t records = FrContentLayerRecords(frame);
        for (const Phase& p : kPhases) {
            const HGrModel backdrop = p.first == 0 ? FrContentBackdrop(frame) : nullptr;
            // No layer is left from this phase on. A pending self-draw keeps the loop going to the
            // client phase, and a backdrop counts even when the frame has no layers.
            if (p.first >= records && !selfDrawDue && !backdrop) break;
            if (backdrop) {
                // The backdrop dims the whole screen, not only the frame's rectangle.
                Flush();
                c.commands.push_back({FrCacheScreenViewport, 0, 0});
                if (c.slots.empty()) c.slots.resize(1);
                c.slots[0].push_back(backdrop);
                Flush();
                // The screen viewport is now in force, so the next rectangle needs its own command
                // even if it equals the last one.
                haveLast = false;
            }
            float r[4];
            PhaseRect(frame, p.client, r);
            if (!haveLast || !std::equal(r, r + 4, last)) {
                std::copy(r, r + 4, last);
                haveLast = true;
                // Needs a positive area on screen. On an 800 wide screen, a frame from x -50 to 0
                // gives 0 < 0 and is skipped. The result also holds for following phases with the
                // same rectangle.
                lastVisible = std::max(r[0], 0.0f) < std::min(sw, r[2]) && std::max(r[1], 0.0f) < std::min(sh, r[3]);
                if (lastVisible) {
                    Flush();
                    c.frames.push_back(frame);
                    c.commands.push_back({p.client ? FrCacheClientViewport : FrCacheFrameViewport,
                                          static_cast<uint32_t>(c.frames.size() - 1), 0});
                }
            }
            if (!lastVisible) continue;
            if (p.client && selfDrawDue) {
                ++c.selfDraws;
                c.frames.push_back(frame);
                c.commands.push_back({FrCacheSelfDraw, static_cast<uint32_t>(c.frames.size() - 1), 0});
                selfDrawDue = false;
            }
            // Only filled layers advance the slot: with layers 0 and 2 filled, their models go to
            // slots 0 and 1.
            for (uint32_t layer = p.first; layer <= p.last; ++layer) {
                uint32_t n;
                const HGrModel* m = FrContentLayer(frame, layer, &n);
                if (!n) continue;
                if (c.slots.size() <= slot) c.slots.resize(slot + 1);
                c.slots[slot].insert(c.slots[slot].end(), m, m + n);
                ++slot;
            }
        }
    }
    // No further change of depth or viewport follows to push out the last models.
    Flush();
    c.built = true;
}

// Scales to 0..1 and clamps to the screen. On 800 x 600, (-80, 150, 400, 700) becomes (0, 0.25,
// 0.5, 1). A rectangle starting at x 900 gives left 1.125 against right 1 and is refused; zero
// width or height passes.
bool Viewport(const float r[4], float sw, float sh, float out[4], bool client) {
    out[0] = std::max(r[0] / sw, 0.0f);
    out[1] = std::max(r[1] / sh, 0.0f);
    out[2] = std::min(r[2] / sw, 1.0f);
    out[3] = std::min(r[3] / sh, 1.0f);
    if (out[0] <= out[2] && out[1] <= out[3]) return true;
    LogPrintfA(1,
               client ? "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
                      : "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
               double(out[0]), double(out[1]), double(out[2]), double(out[3]));
    return false;
}

}  // namespace

// Without a device the drawing calls are skipped, but frames that draw themselves still get their
// message.
void FrCacheDraw(float seconds) {
    auto& c = C();
    Build();
    const HGrDevice device = FrLoopGetDevice();
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    // Follows the last viewport accepted, as self-drawing frames are told it in their message.
    float current[4] = {0, 0, 1, 1};
    // A frame drawing itself may discard the list: then the replay runs on a copy
    // holding its own references. Without such frames nothing runs that could.
    const bool copy = c.selfDraws != 0;
    std::vector<FrCacheCommand> commandCopy;
    std::vector<FrameId> frameCopy;
    std::vector<HGrModel> modelCopy;
    if (copy) {
        commandCopy = c.commands;
        frameCopy = c.frames;
        modelCopy.resize(c.models.size());
        for (size_t i = 0; i < modelCopy.size(); ++i) modelCopy[i] = HandleDuplicate(c.models[i]);
    }
    const std::vector<FrCacheCommand>& commands = copy ? commandCopy : c.commands;
    const std::vector<FrameId>& frames = copy ? frameCopy : c.frames;
    const std::vector<HGrModel>& models = copy ? modelCopy : c.models;
    for (const FrCacheCommand& cmd : commands) {
        switch (cmd.kind) {
            case FrCacheRender:
                ED_ASSERT(cmd.index + cmd.count <= models.size());
                if (device) GrDevRenderModels(device, cmd.count, models.data() + cmd.index, 1);
                break;
            case FrCacheSelfDraw: {
                ED_ASSERT(cmd.index < frames.size());
                const FrameId f = frames[cmd.index];
                // The handler of an earlier self-draw may have destroyed this frame since the list
                // was built.
                if (!FrameIsValid(f) || (FrameGetState(f) & FrameStateNoCacheDraw)) break;
                FrameSelfDrawMsg msg{{current[0], current[1], current[2], current[3]}, seconds};
                FrameHandlerSend(f, FrameMsgSelfDraw, &msg, nullptr);
                break;
            }
            case FrCacheScreenViewport:
                current[0] = current[1] = 0;
                current[2] = current[3] = 1;
                if (device) GrDevSetViewport(device, current);
                break;
            default: {
                ED_ASSERT(cmd.index < frames.size());
                // The rectangles of a few frames on are asked for now: a replay meets each
                // frame once, so every record is otherwise a miss waited for here.
                if (cmd.index + kRectsAhead < frames.size()) {
                    if (const Frame* ahead = FrLookupId(frames[cmd.index + kRectsAhead])) {
                        __builtin_prefetch(ahead->outer);
                        __builtin_prefetch(ahead->client + 3);
                    }
                }
                if (!FrLookupId(frames[cmd.index])) break;
                float r[4], v[4];
                const bool client = cmd.kind == FrCacheClientViewport;
                PhaseRect(frames[cmd.index], client, r);
                if (!Viewport(r, sw, sh, v, client)) break;
                std::copy(v, v + 4, current);
                if (device) GrDevSetViewport(device, v);
            }
        }
    }
    for (HGrModel m : modelCopy) HandleClose(m);
    const float whole[4] = {0, 0, 1, 1};
    // Leaves the device with the full viewport; an empty list never changed it.
    if (device && !commands.empty()) GrDevSetViewport(device, whole);
}

// The pointer leads into the cache's own vector, so it must not be kept across a change of the
// tree.
const FrameId* FrCacheGetOrder(uint32_t* count) {
    MakeOrderCurrent();
    *count = static_cast<uint32_t>(C().order.size());
    return C().order.data();
}

const FrCacheHitEntry* FrCacheGetHitOrder(uint32_t* count) {
    auto& c = C();
    MakeOrderCurrent();
    if (c.hitEpoch != FrHitDataEpoch() || c.hits.size() != c.order.size()) {
        c.hits.resize(c.order.size());
        const FrameId root = FrRootId();
        for (size_t i = 0; i < c.order.size(); ++i) {
            Frame* f = FrameFromId(c.order[i]);
            FrCacheHitEntry& e = c.hits[i];
            std::copy(f->outer, f->outer + 4, e.outer);
            e.kinds = f->id == root ? 0 : f->mouseKinds;
            e.flags = ((f->style & FrameStyleModal) ? FrCacheHitModal : 0) |
                      (FrameHitByRect(f) ? FrCacheHitByRect : 0);
        }
        c.hitEpoch = FrHitDataEpoch();
    }
    *count = static_cast<uint32_t>(c.hits.size());
    return c.hits.data();
}

// The map is filled on the first question after a walk. A frame not in the order gives 0, the same
// as the root, so 0 does not prove that a frame is listed.
uint32_t FrCacheGetDepth(FrameId frame) {
    auto& c = C();
    MakeOrderCurrent();
    if (!c.depthMade) {
        for (size_t i = 0; i < c.order.size(); ++i) c.depth[c.order[i]] = c.orderDepth[i];
        c.depthMade = true;
    }
    auto it = c.depth.find(frame);
    return it == c.depth.end() ? 0 : it->second;
}

void FrCacheDiscardCommands() {
    auto& c = C();
    // Asked for on every change of the tree: nothing to drop again until a build.
    if (!c.holding) return;
    // Must come before the clear, since it reads the handles acquired in Flush. The frame order is
    // left alone.
    GrModelCacheRelease(static_cast<uint32_t>(c.models.size()), c.models.data());
    c.models.clear();
    c.commands.clear();
    c.frames.clear();
    c.built = false;
    c.holding = false;
    c.selfDraws = 0;
}

// Drops the commands at once but leaves the order to be remade at the next query, so a run of tree
// changes costs one walk.
void FrCacheMarkStale() {
    auto& c = C();
    c.stale = true;
    if (c.holding) FrCacheDiscardCommands();
}

const std::vector<FrCacheCommand>& FrCacheCommands() {
    Build();
    return C().commands;
}

const std::vector<FrameId>& FrCacheCommandFrames() {
    Build();
    return C().frames;
}

// Takes the index and count of a render command. It does not build, so fetch the commands first;
// the handles written are borrowed, without references of their own.
uint32_t FrCacheCommandModels(uint32_t start, uint32_t count, const void** models) {
    auto& c = C();
    ED_ASSERT(start + count <= c.models.size());
    for (uint32_t i = 0; i < count; ++i) models[i] = c.models[start + i];
    return count;
}

uint32_t FrCacheWalks() { return C().walks; }
uint32_t FrCacheBuilds() { return C().builds; }

void FrCacheReset() {
    // Comes first, while the model list needed for the release is still there.
    FrCacheDiscardCommands();
    auto& c = C();
    c.order.clear();
    c.orderDepth.clear();
    c.walked.clear();
    c.depth.clear();
    c.depthMade = false;
    c.stale = true;
    c.slots.clear();
    c.hits.clear();
    c.hitEpoch = 0;
    c.walks = c.builds = 0;
}
