#include "map/terrain/trnupdate.h"

#include <cmath>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "map/terrain/terrain.h"

void TrnUpdateInit(TrnUpdate* u) {
    *u = TrnUpdate{};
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
    static constexpr uint32_t kFloors[3] = {3000, 5000, 5000000};
    ED_ASSERT(mode <= 2);
    t->update.floor = kFloors[mode];
}

void TrnFlushTasks(Terrain*) {}

void TrnInvalidateRect(Terrain* t, TrnChunkRect, uint32_t) { ++t->update.stampCounter; }
