/*
 * Keeps an instance's sound variables as a sorted list and forwards changes to its live sounds,
 * and separately collects sound names from animation records by key. Both lists are ordered by
 * key, so both lookups are binary searches. The variables belong to one instance, while the names
 * come from data it shares with others and are only read here.
 */
#include "model/instance/mdlinstsound.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "model/load/mdlload.h"

void ModelSetSoundVar(HModel model, uint32_t key, uint32_t value) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "ModelSetSoundVar: no instance");
    if (!m) return;
    auto& vars = m->soundVars;
    auto it = std::lower_bound(vars.begin(), vars.end(), key,
                               [](const std::pair<uint32_t, uint32_t>& v, uint32_t k) { return v.first < k; });
    if (it != vars.end() && it->first == key) {
        if (it->second == value) return;
        it->second = value;
    } else {
        vars.insert(it, {key, value});
    }
    // The value is stored by now, so it is kept even when no sound operations are installed.
    const ModelSoundOps* ops = ModelGetSoundOps();
    if (!ops->setScriptVar) return;
    for (Handle sound : m->sounds) ops->setScriptVar(sound, key, value);
}

void ModelAnimSoundNames(const ModelAnimData* a, uint32_t key, std::vector<std::u16string>* names) {
    if (!a || !a->soundEvents || !a->keyedSoundCount) return;
    // The keyed records follow the events directly: with 3 events they start at byte 66. Each
    // holds its name index at offset 0 and its key at offset 8.
    const uint8_t* records = a->soundEvents + size_t(a->soundEventCount) * 22;
    auto keyOf = [&](uint32_t i) { return ModelReadU32(records + size_t(i) * 12 + 8); };
    uint32_t lo = 0, hi = a->keyedSoundCount;
    // Finds the first record whose key is not below the wanted one. For keys 2, 5, 5, 9 and key 5,
    // lo ends at 1, and the loop after it takes records 1 and 2.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (keyOf(mid) < key) lo = mid + 1;
        else hi = mid;
    }
    for (uint32_t i = lo; i < a->keyedSoundCount && keyOf(i) == key; ++i) {
        const uint32_t index = ModelReadU32(records + size_t(i) * 12);
        if (index >= a->soundNames.size()) {
            LogPrintfA(2, "ModelGetSoundNames: sound name %u outside the table", index);
            continue;
        }
        names->push_back(a->soundNames[index]);
    }
}

void ModelGetSoundNames(HModel model, uint32_t key, std::vector<std::u16string>* names) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m && names, "ModelGetSoundNames: no instance");
    if (m && names) ModelAnimSoundNames(m->anim, key, names);
}
