/*
 * Keeps up to 64 posed figures, each an entry holding a composite player and the model it
 * produced. AvMannequinPlace stores where a figure stands and faces, AvMannequinBuild makes its
 * model there from an appearance and items, and AvMannequinDraw updates the near ones into the
 * draw list. Place comes before Build, because placing alone does not move a model already built.
 */
#include "agentview/mannequin/avmannequin.h"

#include <memory>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/download/dnapi.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlupdate.h"

namespace {

constexpr uint32_t kMannequinCreateFlags = 2, kMannequinQuality = 0;
constexpr uint32_t kMannequinDownloadFlags = DnFlagTop;  // 16: high priority, not waited for

struct Mannequin {
    float directionX = 1.0f, directionY = 0.0f;
    Vec3 position{0, 0, 0};
    HCompositePlayer composite = nullptr;
    HModel model = nullptr;
};

struct MannequinState {
    AvMannequinCompositeOps ops{};
    bool installed = false;
    TArray<Mannequin*> table{AvMannequinLimit};
    TArray<uint32_t> manifest{64};
};

MannequinState& Q() {
    static MannequinState state;
    return state;
}

bool MannequinNumberOk(uint32_t number, const char* operation) {
    if (number < AvMannequinLimit) return true;
    LogPrintfA(2, "%s(): mannequin number %u out of range (0..63), ignored", operation, number);
    return false;
}

Mannequin* MannequinFind(uint32_t number) {
    const TArray<Mannequin*>& table = Q().table;
    return number < table.Count() ? *table.AtConst(number) : nullptr;
}

Mannequin* MannequinGetOrCreate(uint32_t number) {
    TArray<Mannequin*>& table = Q().table;
    // Grows only as far as needed: number 5 in an empty table makes six slots, with 0 to 4 left
    // null.
    if (table.Count() <= number) table.SetCount(number + 1, true);
    if (!table[number]) table[number] = new Mannequin;
    return table[number];
}

// Position and direction survive, so a figure freed and built again stands in the same place.
void MannequinRelease(Mannequin* m) {
    HandleCloseSafe(m->composite);
    HandleCloseSafe(m->model);
    m->composite = m->model = nullptr;
}

void MannequinDelete(Mannequin* m) {
    MannequinRelease(m);
    ED_ASSERT_MSG(!m->composite && !m->model, "AvMannequin: freeing an entry that still holds its model");
    delete m;
}

}  // namespace

void AvMannequinSetCompositeOps(const AvMannequinCompositeOps* ops) {
    // Only createPlayer is required; AvMannequinBuild tests setItem and addManifestIds before
    // using them.
    Q().installed = ops && ops->createPlayer;
    Q().ops = ops ? *ops : AvMannequinCompositeOps{};
}

void AvMannequinBuild(uint32_t number, uint32_t appearance, uint32_t itemCount, const uint32_t* itemIds,
                      const uint32_t* dyes, const uint32_t* kinds) {
    if (!MannequinNumberOk(number, "AvMannequinBuild")) return;
    MannequinState& q = Q();
    Mannequin* m = MannequinGetOrCreate(number);
    // The old figure goes first, so building without installed ops leaves the entry empty.
    MannequinRelease(m);
    if (!q.installed) return;
    float scale = 1.0f;
    m->composite = q.ops.createPlayer(kMannequinCreateFlags, kMannequinQuality, appearance, &m->position,
                                      &m->model, &scale);
    // itemIds, dyes and kinds run in parallel and must each hold itemCount entries.
    if (q.ops.setItem)
        for (uint32_t i = 0; i < itemCount; ++i) q.ops.setItem(m->composite, itemIds[i], dyes[i], kinds[i]);
    if (q.ops.addManifestIds && itemCount > 0) {
        // The manifest array is shared by all builds and must be emptied, or files of the previous
        // figure would be requested again.
        q.manifest.Truncate(0);
        q.ops.addManifestIds(itemCount, itemIds, &q.manifest);
        if (!q.manifest.Empty()) DnRequestFiles(q.manifest.Count(), q.manifest.Data(), kMannequinDownloadFlags);
    }
    // Without a model the entry keeps its composite, and AvMannequinDraw passes over it.
    if (!m->model) return;
    const Vec3 forward{m->directionX, m->directionY, 0};
    ModelSetPosition(m->model, &m->position, &forward);
    ModelPlaySequence(m->model, AvMannequinSequence, 0);
    ModelSetScale(m->model, AvMannequinScale);
}

void AvMannequinPlace(uint32_t number, const Vec3& position, const Vec2& direction) {
    if (!MannequinNumberOk(number, "AvMannequinPlace")) return;
    Mannequin* m = MannequinGetOrCreate(number);
    m->position = position;
    m->directionX = direction.x;
    m->directionY = direction.y;
}

void AvMannequinFree(uint32_t number) {
    if (!MannequinNumberOk(number, "AvMannequinFree")) return;
    if (Mannequin* m = MannequinFind(number)) MannequinRelease(m);
}

void AvMannequinDraw(const Vec3& camera, TArray<HGrModel>* drawList) {
    for (Mannequin* m : Q().table) {
        if (!m || !m->model) continue;
        const float dx = m->position.x - camera.x, dy = m->position.y - camera.y, dz = m->position.z - camera.z;
        // Compares squared distances, which saves the root; a figure exactly at the limit is not
        // drawn.
        if (dx * dx + dy * dy + dz * dz < AvMannequinDrawDistanceSq) ModelUpdate(m->model, drawList, 0.0f, 0);
    }
}

void AvMannequinClearAll() {
    TArray<Mannequin*>& table = Q().table;
    // The table holds plain pointers, so the entries are deleted before its storage goes. The
    // installed ops stay, and a later place or build grows the table anew.
    for (Mannequin* m : table)
        if (m) MannequinDelete(m);
    table.SetCapacity(0, 0);
    Q().manifest.SetCapacity(0, 0);
}

// True means the entry exists, not that it is built: one only placed returns null handles. The
// entry keeps ownership, and the next build or free closes them.
bool AvMannequinGet(uint32_t number, AvMannequinInfo* out) {
    const Mannequin* m = number < AvMannequinLimit ? MannequinFind(number) : nullptr;
    if (!m) return false;
    *out = {m->position, {m->directionX, m->directionY}, m->composite, m->model};
    return true;
}

uint32_t AvMannequinTableCount() { return Q().table.Count(); }
