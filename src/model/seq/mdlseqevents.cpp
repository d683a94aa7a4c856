/*
 * Runs the sound and attach events stored as packed records in the animation data.
 * ModelSeqRunSounds and ModelSeqRunAttach take the half-open time range a step has passed and
 * start what lies inside it. Started sounds go into two parallel lists, handles and model-space
 * positions, and ModelFlagLiveSounds tells ModelMoveSounds that there are sounds to move or close.
 * Attach events create a child model and link it to the instance.
 */
#include "model/seq/mdlseqevents.h"

#include <algorithm>
#include <string>

#include "base/file/fileid.h"
#include "model/link/mdllink.h"

namespace {

constexpr uint32_t kSoundFlags = 0x801, kQuietFlags = 0x2000, kLoopFlags = 0x811;

int16_t ReadI16(const uint8_t* p) { return int16_t(ModelReadU16(p)); }

// A relative name from the data joins the directory of a model named by path.
std::u16string Resolve(const CModelInstance* m, const std::u16string& name) {
    const std::u16string& own = m->anim->name;
    // Names that start with a slash or have a drive colon are already complete, and a model whose
    // name gives a file id has no directory to join.
    if (FileNameToId(own.c_str()) || name.empty() || name[0] == u'/' || name[0] == u'\\' ||
        (name.size() > 1 && name[1] == u':'))
        return name;
    const size_t slash = own.find_last_of(u"/\\");
    if (slash == std::u16string::npos) return name;
    // A model "a/b/m" and the name "x" give "a/b/x". The result is cut to 259 characters.
    std::u16string joined = own.substr(0, slash + 1) + name;
    if (joined.size() >= 260) joined.resize(259);
    return joined;
}

}  // namespace

Vec3 ModelInstancePoint(const CModelInstance* m, const Vec3& v) {
    // Without an orientation the point is only moved by the position. Otherwise the first three
    // columns of the rows turn it and the fourth adds the position.
    if (!(m->flags & ModelFlagOriented)) return {m->position.x + v.x, m->position.y + v.y, m->position.z + v.z};
    float r[3][4];
    ModelBuildTransformRows(&m->position, &m->forward, &m->up, 1.0f, r);
    return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z + r[0][3],
            r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z + r[1][3],
            r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z + r[2][3]};
}

namespace {

// One sound event record: the sound named by its name index, placed at its point of
// the model and kept with the instance; nothing for a bad index or a refused sound.
void StartSound(CModelInstance* m, const ModelSoundOps* ops, const uint8_t* e, uint32_t flags) {
    const ModelAnimData* anim = m->anim;
    const uint32_t nameIndex = ModelReadU32(e + 4);
    if (nameIndex >= anim->soundNames.size() || !ops->create3d) return;
    const std::u16string name = Resolve(m, anim->soundNames[nameIndex]);
    const Handle sound = ops->create3d(name.c_str(), flags);
    if (!sound) return;
    // The point is three signed 16-bit numbers at bytes 12, 14 and 16 of the record.
    const Vec3 local{float(ReadI16(e + 12)), float(ReadI16(e + 14)), float(ReadI16(e + 16))};
    const Vec3 world = ModelInstancePoint(m, local);
    if (ops->setPosition) ops->setPosition(sound, &world);
    if (ops->setScriptVar)
        for (const auto& [key, value] : m->soundVars) ops->setScriptVar(sound, key, value);
    // Both lists must grow together, as ModelMoveSounds pairs them by index. The local point is
    // kept so that the world position can be worked out again when the model moves.
    m->sounds.push_back(sound);
    m->soundPositions.push_back(local);
    m->flags |= ModelFlagLiveSounds;
}

}  // namespace

void ModelSeqRunSounds(CModelInstance* m, uint32_t index, int32_t a, int32_t b) {
    const ModelAnimData* anim = m->anim;
    if ((m->flags & ModelFlagNoSounds) || !anim->soundEventCount || a >= b) return;
    const ModelSoundOps* ops = ModelGetSoundOps();
    const uint8_t* indices = anim->soundEvents;
    // The data is a table of u32 sequence indices, sorted, followed by one 18-byte record for each
    // entry in the same order.
    const uint8_t* records = indices + size_t(anim->soundEventCount) * 4;
    uint32_t lo = 0, hi = anim->soundEventCount;
    // Finds the first entry of the sequence: for indices 0, 2, 2, 5 and index 2, lo ends at 1 and
    // the loop below visits entries 1 and 2.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (ModelReadU32(indices + 4 * mid) < index)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t k = lo; k < anim->soundEventCount && ModelReadU32(indices + 4 * k) == index; ++k) {
        const uint8_t* e = records + size_t(k) * 18;
        const int32_t time = int32_t(ModelReadU32(e));
        // Relies on rising times within a sequence. For the range [100, 200) a time of 50 is
        // skipped, 100 plays and 200 ends the loop.
        if (time >= b) break;
        if (time < a) continue;
        StartSound(m, ops, e, kSoundFlags | ((m->flags & 0x8) ? kQuietFlags : 0));
    }
}

void ModelStartModelSounds(CModelInstance* m) {
    const ModelAnimData* anim = m->anim;
    if ((m->flags & ModelFlagNoSounds) || !anim->soundEventCount) return;
    const ModelSoundOps* ops = ModelGetSoundOps();
    const uint8_t* records = anim->soundEvents + size_t(anim->soundEventCount) * 4;
    for (uint32_t k = 0; k < anim->soundEventCount; ++k) {
        // Events past the sequences are the model's own looping sounds.
        if (ModelReadU32(anim->soundEvents + 4 * k) < anim->sequences.size()) continue;
        const uint8_t* e = records + size_t(k) * 18;
        StartSound(m, ops, e, kLoopFlags);
    }
}

void ModelMoveSounds(CModelInstance* m) {
    if (!(m->flags & ModelFlagLiveSounds)) return;
    // Cleared first and set again below only if sounds remain, so later calls return early once
    // the last has ended.
    m->flags &= ~ModelFlagLiveSounds;
    const ModelSoundOps* ops = ModelGetSoundOps();
    for (size_t k = 0; k < m->sounds.size();) {
        if (ops->ended && ops->ended(m->sounds[k])) {
            ModelCloseSound(m->sounds[k]);
            // The last sound fills the gap in both lists, and k stays so that the moved one is
            // checked as well.
            m->sounds[k] = m->sounds.back();
            m->soundPositions[k] = m->soundPositions.back();
            m->sounds.pop_back();
            m->soundPositions.pop_back();
            continue;
        }
        const Vec3 world = ModelInstancePoint(m, m->soundPositions[k]);
        if (ops->setPosition) ops->setPosition(m->sounds[k], &world);
        ++k;
    }
    if (!m->sounds.empty()) m->flags |= ModelFlagLiveSounds;
}

namespace {

void Attach(CModelInstance* m, uint32_t k, bool permanent) {
    const ModelAnimData* anim = m->anim;
    const uint8_t* r = anim->attachRecords + size_t(k) * 8;
    // An attach record is 8 bytes: a u32 that must be 0 here, then the name index.
    if (ModelReadU32(r) != 0) return;
    const uint32_t nameIndex = ModelReadU32(r + 4);
    if (nameIndex >= anim->attachNames.size()) return;
    const std::u16string name = Resolve(m, anim->attachNames[nameIndex]);
    const Vec3 origin{0, 0, 0};
    const HModel child = ModelCreate(name.c_str(), &origin, 0);
    CModelInstance* c = ModelFromHandle(child);
    // A child without a link id is not linked. Timed attachments are linked as one-shot, the
    // permanent one is not.
    if (const uint32_t id = c->anim->attachLinkId) ModelLink(m, id, c, permanent ? 0 : ModelLinkOneShot);
    HandleClose(child);
}

}  // namespace

void ModelSeqRunAttach(CModelInstance* m, int32_t a, int32_t b) {
    const ModelAnimData* anim = m->anim;
    for (uint32_t k = 0; k < anim->attachEventCount && a < b; ++k) {
        const int32_t t = int32_t(ModelReadU32(anim->attachTimes + 4 * k));
        // Attach times rise through the table, so the first one at or past b ends the search.
        if (t >= b) break;
        if (t >= a && t != INT32_MAX) Attach(m, k, false);
    }
}

void ModelSeqRunPermanentAttach(CModelInstance* m) {
    const ModelAnimData* anim = m->anim;
    const uint32_t n = anim->attachEventCount;
    // INT32_MAX marks the permanent attachment. With times in rising order it can only be found at
    // the end, and just the last entry is attached.
    if (n && int32_t(ModelReadU32(anim->attachTimes + 4 * (n - 1))) == INT32_MAX) Attach(m, n - 1, true);
}
