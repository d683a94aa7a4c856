/*
 * Starts, stops and adjusts overlays, which are held as one entry per driven bone in the
 * instance's overlays list. Playing looks the sequence up by id, reads the bones from its deformer
 * record and adds the entries; the other calls find them again by sequence index. The list is kept
 * sorted by bone, and ModelFlagDirty marks the instance as changed. Time moves on in
 * ModelSeqAdvance, which also drops entries whose sequence has ended.
 */
#include "model/seq/mdloverlay.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "model/fmt/mdlfmt.h"
#include "model/seq/mdlseq.h"

namespace {

CModelInstance* OverlayInstance(HModel model) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    return m;
}

// The first sequence with the id (no alias, no fallback).
bool First(const ModelAnimData* a, uint32_t id, uint32_t* index) {
    // Needs the sequences sorted by id. On a miss index is left untouched.
    auto it = std::lower_bound(a->sequences.begin(), a->sequences.end(), id,
                               [](const ModelSequence& s, uint32_t k) { return s.id < k; });
    if (it == a->sequences.end() || it->id != id) return false;
    *index = uint32_t(it - a->sequences.begin());
    return true;
}

// The deformer record {u32, sequence id, key, bone count, bone numbers} of the sequence.
const uint8_t* Deformer(const ModelAnimData* a, uint32_t id, uint32_t key) {
    // Records are sorted by sequence id, then key, which sit at bytes 4 and 8.
    auto less = [](const uint8_t* r, std::pair<uint32_t, uint32_t> k) {
        return std::make_pair(ModelReadU32(r + 4), ModelReadU32(r + 8)) < k;
    };
    auto it = std::lower_bound(a->deformers.begin(), a->deformers.end(), std::make_pair(id, key), less);
    if (it == a->deformers.end() || ModelReadU32(*it + 4) != id || ModelReadU32(*it + 8) != key) return nullptr;
    return *it;
}

const ModelAnimData* FileOf(const CModelInstance* m, uint32_t index) {
    // fileIndex counts from 1, so 2 means animFiles[1]. 0, a number past the list or an empty slot
    // falls back to the instance's own data.
    const uint32_t file = m->anim->sequences[index].fileIndex;
    if (file && file <= m->anim->animFiles.size() && m->anim->animFiles[file - 1]) return m->anim->animFiles[file - 1];
    return m->anim;
}

}  // namespace

void ModelPlayOverlay(HModel model, uint32_t id, float weight, uint32_t flags) {
    CModelInstance* m = OverlayInstance(model);
    char16_t shown[260];
    uint32_t index = 0;
    if (!First(m->anim, id, &index)) {
        MdlDisplayName(m->anim->name.c_str(), shown);
        LogPrintfA(0, "model %S has no deformers for sequence 0x%x", shown, id);
        return;
    }
    const ModelSequence& s = m->anim->sequences[index];
    weight = std::clamp(weight, 0.0f, 1.0f);
    bool running = false;
    // A running sequence has an entry for each of its bones, so the loop must visit them all.
    // Their weight stays as it is; ModelSetOverlayWeight changes it.
    for (ModelOverlay& o : m->overlays) {
        if (o.index != index) continue;
        running = true;
        o.flags = flags;
        if (!(flags & ModelPlayKeepTime)) o.time = s.start;
    }
    if (running) {
        m->flags |= ModelFlagDirty;
        return;
    }
    const uint8_t* d = Deformer(FileOf(m, index), id, 0);
    if (!d) {
        MdlDisplayName(m->anim->name.c_str(), shown);
        LogPrintfA(0, "model %S has no deformers for sequence 0x%x:%d", shown, id, 0);
        return;
    }
    const uint32_t bones = ModelReadU32(d + 12);
    // The numbers follow the count from byte 16 on, so k = 2 is read at byte 24.
    for (uint32_t k = 0; k < bones; ++k) {
        const uint32_t b = ModelReadU32(d + 16 + 4 * k);
        // Bone numbers count from 1; 0 names no bone.
        if (b) m->overlays.push_back({flags, s.start, index, b - 1, weight});
    }
    // New entries were appended at the end, so bone order has to be restored across all overlays.
    std::sort(m->overlays.begin(), m->overlays.end(),
              [](const ModelOverlay& a, const ModelOverlay& b) { return a.bone < b.bone; });
    m->flags |= ModelFlagDirty;
}

void ModelStopOverlay(HModel model, uint32_t id) {
    CModelInstance* m = OverlayInstance(model);
    uint32_t index = 0;
    if (!First(m->anim, id, &index)) return;
    // erase_if keeps the order of the remaining entries, so no new sort is needed.
    std::erase_if(m->overlays, [index](const ModelOverlay& o) { return o.index == index; });
    m->flags |= ModelFlagDirty;
}

void ModelSetOverlayWeight(HModel model, uint32_t id, float weight) {
    CModelInstance* m = OverlayInstance(model);
    uint32_t index = 0;
    if (!First(m->anim, id, &index)) return;
    weight = std::clamp(weight, 0.0f, 1.0f);
    for (ModelOverlay& o : m->overlays)
        if (o.index == index && o.weight != weight) {
            o.weight = weight;
            m->flags |= ModelFlagDirty;
        }
}

void ModelSetOverlayPosition(HModel model, uint32_t id, float fraction) {
    CModelInstance* m = OverlayInstance(model);
    uint32_t index = 0;
    if (!First(m->anim, id, &index)) return;
    const ModelSequence& s = m->anim->sequences[index];
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // With start 1000, end 5000 and fraction 0.25 the time becomes 2000. The length is taken in 64
    // bits so that the subtraction can't overflow. The jump itself runs no events.
    for (ModelOverlay& o : m->overlays)
        if (o.index == index) o.time = s.start + int32_t(fraction * float(int64_t(s.end) - s.start));
    m->flags |= ModelFlagDirty;
}
