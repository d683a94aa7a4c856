#include "graphics/render/grrender.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>

#include "base/core/edassert.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/perf/grperf.h"

namespace {

double g_renderSeconds = 0;
bool g_renderRunning = false;
bool g_renderTiming = false;

constexpr uint32_t kStep = 64;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kLightsWanted = 0x80000;
constexpr uint32_t kHalfColour = 0x2000;
constexpr uint32_t kFvfNormal = 0x4;

struct RenderState {
    TArray<GrModelPart*> lists[GrRenderSortLists];
    TArray<float> materialNearest{kStep};
    TArray<float> textureListNearest{kStep};
    TArray<GrModelPart*> entries{kStep};
    // Bit n: list n holds the parts of the last draw (the only lists to empty).
    uint32_t filled = 0;
    // What the models drawn in this scene and the last one were read from, in draw order:
    // the handle's record, the model, its first part and its view. A scene mostly draws
    // what the last one drew, in the same order (a replayed command list always does), so
    // the entry some draws ahead says what to load before it is needed. Only ever handed
    // to prefetches, which never fault: entries of models closed since cost nothing.
    struct Trace {
        uintptr_t at[4];
    };
    TArray<Trace> trace{256};
    uint32_t traced = 0;        // entries written in the scene under way
    uint32_t traceSession = 0;  // its render queue's number
    static constexpr uint32_t kTraceAhead = 8;
    RenderState() {
        for (auto& list : lists) list.SetGrowStep(kStep);
    }
};

// Outside a function: every draw reaches it several times, and a first-use guard in
// front cost as much as the reads behind it. Nothing draws before main or after it.
RenderState g_renderState;

RenderState& State() { return g_renderState; }

void Note(TArray<float>& table, uint32_t id, float distance, bool keep) {
    if (id >= table.Count()) {
        const uint32_t old = table.Count();
        table.SetCount(id + 1, false);
        for (uint32_t i = old; i <= id; ++i) table[i] = keep ? 0.0f : kInfinity;
    }
    if (!keep && distance < table[id]) table[id] = distance;
}

// Bit n set: sort list n holds parts. A draw of a few models fills one or two lists of
// the seventeen; the steps after queueing visit only those.
uint32_t FilledLists(const TArray<GrModelPart*>* lists) {
    uint32_t filled = 0;
    for (uint32_t order = 0; order < GrRenderSortLists; ++order)
        if (!lists[order].Empty()) filled |= 1u << order;
    return filled;
}

void FillNearest(TArray<GrModelPart*>* lists, uint32_t filled, bool keep) {
    RenderState& st = State();
    if (!keep) {
        for (float& v : st.materialNearest) v = kInfinity;
        for (float& v : st.textureListNearest) v = kInfinity;
    }
    for (uint32_t rest = filled & ~1u; rest;) {
        const uint32_t order = 31 - uint32_t(std::countl_zero(rest));
        rest &= ~(1u << order);
        for (GrModelPart* part : lists[order]) {
            Note(st.textureListNearest, part->textureListId, part->distance, keep);
            Note(st.materialNearest, part->stagesId, part->distance, keep);
        }
    }
}

bool ByState(const GrModelPart* a, const GrModelPart* b) {
    if (a->stagesId != b->stagesId) return a->stagesId < b->stagesId;
    if (a->textureListId != b->textureListId) return a->textureListId < b->textureListId;
    return a->viewId < b->viewId;
}

void SortList(TArray<GrModelPart*>& list, uint32_t mode) {
    if (list.Count() < 2) return;
    const RenderState& st = State();
    const TArray<float>& mat = st.materialNearest;
    const TArray<float>& tex = st.textureListNearest;
    switch (mode) {
        case 1:
            std::sort(list.begin(), list.end(), [&](const GrModelPart* a, const GrModelPart* b) {
                if (a->stagesId != b->stagesId) {
                    const float na = mat[a->stagesId], nb = mat[b->stagesId];
                    if (na != nb) return na < nb;
                    return a->stagesId < b->stagesId;
                }
                if (a->textureListId != b->textureListId) {
                    const float na = tex[a->textureListId], nb = tex[b->textureListId];
                    if (na != nb) return na < nb;
                    return a->textureListId < b->textureListId;
                }
                return a->viewId < b->viewId;
            });
            break;
        case 2:
            std::sort(list.begin(), list.end(), [](const GrModelPart* a, const GrModelPart* b) {
                if (a->distance != b->distance) return a->distance > b->distance;
                return ByState(a, b);
            });
            break;
        default: std::sort(list.begin(), list.end(), ByState); break;
    }
}

bool WantsLights(const GrDevice* device, const GrModelPart* part) {
    if (!device->debugObject && !(part->stagesFlags & kLightsWanted)) return false;
    // A vertex without a normal cannot be lit.
    return part->dynasetId == GrIdNone || (DdiDynasetFvf(part->dynasetId) & kFvfNormal);
}

// Assigns lights from `first` on; the end of the batch.
uint32_t AssignLights(const GrDevice* device, GrModelPart* const* entries, uint32_t first, uint32_t count) {
    uint32_t accumulator = 0;
    for (uint32_t i = first; i < count; ++i) {
        GrModelPart* part = entries[i];
        if (!WantsLights(device, part)) {
            part->lightWord = 0;
            continue;
        }
        const uint32_t ok = GrLightSelect(device->Id(), part->lightZone, nullptr, &part->bound, 1, &part->lightWord,
                                          &accumulator, nullptr);
        if (!ok && i != first) return i;
    }
    return count;
}

// AssignLights for a batch of one part, which always ends after it.
inline void AssignLightsOne(const GrDevice* device, GrModelPart* part) {
    if (!WantsLights(device, part)) {
        part->lightWord = 0;
        return;
    }
    uint32_t accumulator = 0;
    GrLightSelect(device->Id(), part->lightZone, nullptr, &part->bound, 1, &part->lightWord, &accumulator, nullptr);
}

// Commands are written field by field where they lie: a copy from the stack read back
// wider than it was stored stalls on every draw.
inline uint32_t WriteStages(uint8_t* at, const GrModelPart* part) {
    auto* cmd = reinterpret_cast<DdiSetStagesCmd*>(at);
    cmd->header = {sizeof *cmd, DdiCmdSetMaterial};
    cmd->stagesId = part->stagesId;
    cmd->stagesFlags = part->stagesFlags;
    return sizeof *cmd;
}

inline uint32_t WriteTextureSet(uint8_t* at, const GrModelPart* part) {
    auto* cmd = reinterpret_cast<DdiSetTextureSetCmd*>(at);
    cmd->header = {sizeof *cmd, DdiCmdSetTextureSet};
    cmd->textureListId = part->textureListId;
    cmd->nearest = State().textureListNearest[part->textureListId];
    return sizeof *cmd;
}

inline uint32_t WriteDraw(uint8_t* at, const GrModelPart* part, uint32_t group) {
    const bool dynaset = part->dynasetId != GrIdNone;
    auto* cmd = reinterpret_cast<DdiDrawPartCmd*>(at);
    cmd->header = {sizeof *cmd, dynaset ? DdiCmdDrawDynaset : DdiCmdDrawGeoset};
    cmd->modelId = part->modelId;
    cmd->part = part->index;
    cmd->geometryId = dynaset ? part->dynasetId : part->geosetId;
    cmd->verticesId = part->verticesId;
    cmd->viewId = part->viewId;
    cmd->materialFlags = part->materialFlags;
    cmd->colour = (part->materialFlags & kHalfColour) ? (part->color >> 1) & 0x7F7F7F7F : part->color;
    cmd->drawGroup = group;
    cmd->lightWord = part->lightWord;
    DdiPtrSet(&cmd->constants, part->constants.Data());
    cmd->constantCount = part->constants.Count();
    return sizeof *cmd;
}

void WriteBatch(GrDevice* device, uint32_t lightState, GrModelPart* const* entries, uint32_t first,
                uint32_t end) {
    // One allocation for the whole batch: the buffer may move while it grows.
    uint32_t bytes = sizeof(DdiDrawBatchCmd);
    uint32_t lastStages = GrIdNone, lastList = GrIdNone;
    for (uint32_t i = first; i < end; ++i) {
        if (entries[i]->stagesId != lastStages) bytes += sizeof(DdiSetStagesCmd), lastStages = entries[i]->stagesId;
        if (entries[i]->textureListId != lastList)
            bytes += sizeof(DdiSetTextureSetCmd), lastList = entries[i]->textureListId;
        bytes += sizeof(DdiDrawPartCmd);
    }
    auto* out = static_cast<uint8_t*>(GrDevAlloc(device, 2, bytes));
    auto* batch = reinterpret_cast<DdiDrawBatchCmd*>(out);
    *batch = {{sizeof(DdiDrawBatchCmd), DdiCmdDrawBatch}, lightState, bytes};
    uint32_t at = sizeof(DdiDrawBatchCmd);
    lastStages = GrIdNone, lastList = GrIdNone;
    uint32_t group = 0, lastOrder = 0;
    for (uint32_t i = first; i < end; ++i) {
        const GrModelPart* part = entries[i];
        if (part->stagesId != lastStages) {
            at += WriteStages(out + at, part);
            lastStages = part->stagesId;
        }
        if (part->textureListId != lastList) {
            at += WriteTextureSet(out + at, part);
            lastList = part->textureListId;
        }
        if (part->sortOrder != lastOrder || GrRenderSortMode(part->sortOrder) == 2) {
            ++group;
            lastOrder = part->sortOrder;
        }
        at += WriteDraw(out + at, part, group);
    }
    ED_ASSERT(at == bytes);
}

// WriteBatch for a batch of one part: its state keys differ from none unless they are
// none, and its order from the starting 0, so its draw group is 1.
void WriteOne(GrDevice* device, uint32_t lightState, const GrModelPart* part) {
    ED_ASSERT(part->sortOrder >= 1 && part->sortOrder < GrRenderSortLists);
    const bool stages = part->stagesId != GrIdNone, list = part->textureListId != GrIdNone;
    const uint32_t bytes = sizeof(DdiDrawBatchCmd) + (stages ? sizeof(DdiSetStagesCmd) : 0) +
                           (list ? sizeof(DdiSetTextureSetCmd) : 0) + sizeof(DdiDrawPartCmd);
    auto* out = static_cast<uint8_t*>(GrDevAlloc(device, 2, bytes));
    auto* batch = reinterpret_cast<DdiDrawBatchCmd*>(out);
    *batch = {{sizeof(DdiDrawBatchCmd), DdiCmdDrawBatch}, lightState, bytes};
    uint32_t at = sizeof(DdiDrawBatchCmd);
    if (stages) at += WriteStages(out + at, part);
    if (list) at += WriteTextureSet(out + at, part);
    at += WriteDraw(out + at, part, 1);
    ED_ASSERT(at == bytes);
}

}  // namespace

uint32_t GrRenderSortMode(uint32_t sortOrder) {
    ED_ASSERT(sortOrder >= 1 && sortOrder < GrRenderSortLists);
    if (sortOrder <= 3) return 1;
    if (sortOrder >= 12 && sortOrder <= 14) return 3;
    return 2;
}

namespace {

// The part when the lists hold one, drawn against kept tables (flags bit 0); else null.
inline GrModelPart* KeptOne(TArray<GrModelPart*>* lists, uint32_t filled, uint32_t flags) {
    const uint32_t used = filled & ~1u;
    if (!(flags & 1) || !used || (used & (used - 1))) return nullptr;
    const TArray<GrModelPart*>& list = lists[std::countr_zero(used)];
    return list.Count() == 1 ? list.Data()[0] : nullptr;
}

// One part kept against earlier tables (an interface frame's layer, thousands of times
// a frame): the steps of WriteQueuedLists without the walks over lists and tables.
[[gnu::always_inline]] inline void WriteKeptOne(GrDevice* device, const TArray<GrModelPart*>* lists,
                                                GrModelPart* part) {
    ED_ASSERT_MSG(lists[0].Empty(), "A model part was queued with sort order 0");
    RenderState& st = State();
    // Kept tables only grow.
    if (part->textureListId >= st.textureListNearest.Count())
        Note(st.textureListNearest, part->textureListId, part->distance, true);
    if (part->stagesId >= st.materialNearest.Count()) Note(st.materialNearest, part->stagesId, part->distance, true);
    const uint32_t lightState = GrLightGetBatchValue();
    AssignLightsOne(device, part);
    WriteOne(device, lightState, part);
}

// GrRenderWriteQueued with the lists holding parts known (bit n: list n).
void WriteQueuedLists(GrDevice* device, TArray<GrModelPart*>* lists, uint32_t filled, uint32_t flags) {
    if (GrModelPart* part = KeptOne(lists, filled, flags)) {
        WriteKeptOne(device, lists, part);
        return;
    }
    const uint32_t used = filled & ~1u;
    FillNearest(lists, filled, flags & 1);
    ED_ASSERT_MSG(lists[0].Empty(), "A model part was queued with sort order 0");
    RenderState& st = State();
    GrModelPart* const* entries;
    uint32_t count;
    if (!(used & (used - 1))) {
        // One list (the usual draw of a few models): its sorted entries are the walk.
        if (!used) return;
        const uint32_t order = uint32_t(std::countr_zero(used));
        TArray<GrModelPart*>& list = lists[order];
        SortList(list, GrRenderSortMode(order));
        entries = list.Data();
        count = list.Count();
    } else {
        st.entries.Truncate(0);
        for (uint32_t rest = used; rest;) {
            const uint32_t order = uint32_t(std::countr_zero(rest));
            rest &= rest - 1;
            SortList(lists[order], GrRenderSortMode(order));
            for (GrModelPart* part : lists[order]) st.entries.Add(part);
        }
        entries = st.entries.Data();
        count = st.entries.Count();
    }
    if (count == 0) return;
    const uint32_t lightState = GrLightGetBatchValue();
    for (uint32_t first = 0; first < count;) {
        const uint32_t end = AssignLights(device, entries, first, count);
        WriteBatch(device, lightState, entries, first, end);
        first = end;
    }
}

}  // namespace

void GrRenderWriteQueued(GrDevice* device, TArray<GrModelPart*>* lists, uint32_t flags) {
    WriteQueuedLists(device, lists, FilledLists(lists), flags);
}

void GrDevRenderModels(HGrDevice handle, uint32_t count, const HGrModel* models, uint32_t flags) {
    GrDevice* device = GrDevFind(handle);
    ED_ASSERT(count == 0 || models);
    std::chrono::steady_clock::time_point start;
    if (g_renderTiming) start = std::chrono::steady_clock::now();
    g_renderRunning = true;
    RenderState& st = State();
    // A new scene has a new queue (a scene may open before its first draw: a clear does).
    uint32_t level = GrIdNone;
    if (count) {
        const uint32_t session = GrModelQueueOpenFast(device->Id());
        if (session != st.traceSession) st.traced = 0, st.traceSession = session;
        level = GrDevDetailLevel(device);
    }
    GrDevBeginScene(device);
    GrPerfAdd(0, 1);
    GrPerfAdd(8, count);
    // Queueing answers the lists it filled: only those are emptied and visited.
    for (uint32_t rest = st.filled; rest; rest &= rest - 1) st.lists[std::countr_zero(rest)].Truncate(0);
    uint32_t filled = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ahead = st.traced + RenderState::kTraceAhead;
        if (ahead < st.trace.Count()) {
            // Lines read of each: the record one, the model and its part three, the view two.
            const uintptr_t* at = st.trace.Data()[ahead].at;
            const auto load = [](uintptr_t address) { __builtin_prefetch(reinterpret_cast<const void*>(address)); };
            load(at[0]);
            load(at[1]), load(at[1] + 64), load(at[1] + 128);
            load(at[2]), load(at[2] + 64), load(at[2] + 128);
            load(at[3]), load(at[3] + 64);
        }
        GrModel* model = GrIdFromHandleFast<GrModel>(GrIdTypeModel, models[i]);  // GrModelFromHandle in place
        if (st.traced == st.trace.Count()) st.trace.AddSpace(1);
        uintptr_t* entry = st.trace.Data()[st.traced++].at;
        entry[0] = reinterpret_cast<uintptr_t>(models[i]);
        entry[1] = reinterpret_cast<uintptr_t>(model);
        entry[2] = reinterpret_cast<uintptr_t>(model->parts.Data());
        entry[3] = reinterpret_cast<uintptr_t>(model->view);
        filled |= GrModelQueue(device->Id(), model, 0xFFFFFFFF, flags, st.lists, level);
    }
    st.filled = filled;
    if (GrModelPart* part = KeptOne(st.lists, filled, flags)) WriteKeptOne(device, st.lists, part);
    else WriteQueuedLists(device, st.lists, filled, flags);
    g_renderRunning = false;
    if (g_renderTiming)
        g_renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint32_t GrRenderTracedDraws() { return State().traced; }
void GrRenderSetTiming(bool on) { g_renderTiming = on; }
double GrRenderSeconds() { return g_renderSeconds; }
bool GrRenderIsRunning() { return g_renderRunning; }
