/*
 * Turns the animation keys stored in a model's geometry into positions in the lists of its
 * animation data, then samples constant tracks through those positions. ModelResolveKeys does the
 * one-time pass: StageTransform picks a transform for each texture stage, and ModelTrackPosition
 * looks up the colour and constant keys. Its results stay in the geometry, guarded by
 * keysResolved. ModelConstValue works from such a 1-based position, and both sides pick the list
 * through ModelConstTrackList, so a position is meaningful only with the same flags.
 */
#include "model/build/mdlresolve.h"

#include <cstring>

#include "model/anim/mdltrack.h"

namespace {

constexpr uint32_t kStageEnvironment = 0x1, kStageAnimatedEnv = 0x800;

// The texture transform of one stage: its animation's index, else the identity one
// after the animated ones, else (environment mapping) the one after that.
bool StageTransform(ModelGeomData* g, const ModelAnimData* a, uint32_t k, std::vector<uint8_t>* env) {
    ModelStages& st = g->stages;
    const uint32_t count = uint32_t(a->uvAnims.size());
    // With three animations the identity transform is 3; the environment one is 4 when
    // ModelGeomParamZero is set, else 3 too.
    const uint32_t identity = count, environment = count + ((g->flags & ModelGeomParamZero) ? 1 : 0);
    const int32_t uv = int32_t(st.uvCode[k]);
    // A stage value of 0 skips the search, so it never matches an animation whose key is 0.
    for (uint32_t i = 0; st.value[k] && i < count; ++i)
        if (ModelReadU32(a->uvAnims[i].head + 16) == st.value[k]) {
            st.texXform[k] = i;
            if (uv < 0 && (st.flags[k] & kStageAnimatedEnv)) (*env)[i] = 1;
            return true;
        }
    if (uv < 0 && !(st.flags[k] & kStageAnimatedEnv)) {
        if (!(g->flags & ModelGeomNegativeUv)) return false;
        st.texXform[k] = environment;
        st.flags[k] |= kStageAnimatedEnv;
    } else if (st.flags[k] & kStageEnvironment) {
        if (!(g->flags & ModelGeomNegativeUv)) return false;
        st.texXform[k] = environment;
    } else {
        st.texXform[k] = identity;
    }
    return true;
}

}  // namespace

uint32_t ModelTrackPosition(const ModelRecordList& list, uint32_t key) {
    // Key 0 means no track. Positions start at 1 so that 0 can stand for a missing one: a key
    // found in list[2] gives 3.
    if (!key) return 0;
    for (uint32_t i = 0; i < list.size(); ++i)
        if (ModelReadU32(list[i]) == key) return i + 1;
    return 0;
}

const ModelRecordList& ModelConstTrackList(const ModelAnimData* a, uint32_t flags) {
    switch (flags & (ModelConstOneValue | ModelConstBytes)) {
    case 0: return a->vec16Tracks;
    case ModelConstBytes: return a->group2Tracks;
    case ModelConstOneValue: return a->group3Tracks;
    default: return a->byteTracks;
    }
}

void ModelConstValue(const ModelAnimData* a, uint32_t flags, uint32_t position, int32_t time, float out[4]) {
    const ModelRecordList& list = ModelConstTrackList(a, flags);
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (!position || position > list.size()) return;
    const uint8_t* t = list[position - 1];
    const uint32_t n = ModelReadU32(t + 4);
    if (!n) return;
    const uint8_t* times = t + 8;
    // The values follow the n four-byte times: with 3 keys the times fill bytes 8 to 19 and the
    // values start at byte 20.
    const uint8_t* values = times + 4 * n;
    if (!(flags & ModelConstSequenceTime)) time = ModelClockPhase(time, ModelKeyEnd(times, n));
    const ModelKeyPos p = ModelKeyFind(times, n, time);
    switch (flags & (ModelConstOneValue | ModelConstBytes)) {
    case 0: {
        // Four floats a key: each blended as a one-float track of stride 16.
        for (int c = 0; c < 4; ++c) {
            float v0, v1 = 0;
            std::memcpy(&v0, values + 16 * p.k + 4 * c, 4);
            // The next key is read only when there is a fraction to blend, so a time exactly on
            // the last key reads nothing past it.
            if (p.frac != 0.0f) std::memcpy(&v1, values + 16 * (p.k + 1) + 4 * c, 4);
            out[c] = p.frac != 0.0f ? v0 + (v1 - v0) * p.frac : v0;
        }
        break;
    }
    case ModelConstBytes: {
        uint8_t b[4];
        ModelKeyBytes(values, 4, p, b);
        for (int c = 0; c < 4; ++c) out[c] = float(b[c]) / 255.0f;
        break;
    }
    case ModelConstOneValue:
        out[0] = out[1] = out[2] = out[3] = ModelKeyFloat(values, p);
        break;
    default: {
        uint8_t b;
        ModelKeyBytes(values, 1, p, &b);
        out[0] = out[1] = out[2] = out[3] = float(b) / 255.0f;
    }
    }
}

const char* ModelResolveKeys(ModelGeomData* g, const ModelAnimData* a) {
    if (g->keysResolved) return nullptr;
    // StageTransform writes into the stages as it goes, so a failure at a later stage needs this
    // copy to undo the earlier ones.
    const ModelStages saved = g->stages;
    std::vector<uint8_t> env(a->uvAnims.size(), 0);
    for (uint32_t k = 0; k < g->stages.flags.size(); ++k)
        if (!StageTransform(g, a, k, &env)) {
            g->stages = saved;
            return "environment-mapped stage without its transform";
        }
    for (ModelPlainMaterial& m : g->plainMaterials) m.colorPos = ModelTrackPosition(a->colorTracks, m.colorKey);
    for (ModelFileMaterial& m : g->fileMaterials) m.colorPos = ModelTrackPosition(a->colorTracks, m.colorKey);
    g->segmentColours.clear();
    // Each segment record takes 84 bytes with its colour key at byte 52, so the key of segment 1
    // is at byte 136.
    for (uint32_t k = 0; k < g->segmentCount; ++k)
        g->segmentColours.push_back(ModelTrackPosition(a->colorTracks, ModelReadU32(g->segments + 84 * k + 52)));
    g->constTracks.clear();
    for (const ModelNamedConst& c : g->namedConsts)
        g->constTracks.push_back(ModelTrackPosition(ModelConstTrackList(a, c.flags), c.track));
    g->uvEnvironment = std::move(env);
    // Set last: after a failure it stays false, and a later call tries again.
    g->keysResolved = true;
    return nullptr;
}
