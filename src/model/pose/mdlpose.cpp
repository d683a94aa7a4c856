#include "model/pose/mdlpose.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grmatrix.h"
#include "graphics/xform/grtrans.h"
#include "model/build/mdlbuild.h"
#include "model/build/mdlfxobj.h"
#include "model/build/mdlresolve.h"
#include "model/load/mdlload.h"
#include "model/pose/mdlposelanes.h"
#include "model/update/mdlclock.h"

namespace {

using mdlpose::kBoneCylindrical;
using mdlpose::kBoneLight;
using mdlpose::kBoneLinkMask;
using mdlpose::kBoneLinkShift;
using mdlpose::kBoneNoSlot;
using mdlpose::kBonePlain;
using mdlpose::kBoneSpherical;
using mdlpose::kPoseNoSpans;
using mdlpose::Keys;
using mdlpose::PoseRunSteps;
using mdlpose::PoseStates;
using mdlpose::PoseTrackSet;

constexpr uint32_t kUvOnClock = 0x8000000, kUvEnvironment = 0x20000000;

const ModelAnimData* PoseFileOf(const CModelInstance* m, const ModelSeqState& s) {
    const uint32_t file = m->anim->sequences[s.index].fileIndex;
    if (file && file <= m->anim->animFiles.size() && m->anim->animFiles[file - 1]) return m->anim->animFiles[file - 1];
    return m->anim;
}

using PoseLanes = float __attribute__((vector_size(16)));

// With hints (three, one per part), each lookup starts from the key found last time.
[[gnu::always_inline]] inline ModelKeyPos PoseKeyAt(const Keys& k, int32_t time, uint16_t* hint) {
    return hint ? ModelKeyFindFrom(k.times, k.n, time, *hint) : ModelKeyFind(k.times, k.n, time);
}

[[gnu::always_inline]] inline ModelBoneSample PoseBoneAt(const ModelBone& bone, int32_t time,
                                                         uint16_t* hints = nullptr) {
    const uint8_t* t = bone.track;
    const uint32_t np = ModelReadU16(t), nr = ModelReadU16(t + 2), ns = ModelReadU16(t + 4);
    const uint8_t* p = t + 6;
    const Keys tk{np, p, p + 4 * np};
    p += 16 * np;
    const Keys rk{nr, p, p + 4 * nr};
    p += 20 * nr;
    const Keys sk{ns, p, p + 4 * ns};
    ModelBoneSample v;
    if (tk.n) v.hasT = true, v.t = ModelKeyVec3(tk.values, PoseKeyAt(tk, time, hints));
    if (rk.n) v.hasR = true, v.r = ModelKeyQuat(rk.values, PoseKeyAt(rk, time, hints ? hints + 1 : nullptr));
    if (sk.n) v.hasS = true, v.s = ModelKeyVec3(sk.values, PoseKeyAt(sk, time, hints ? hints + 2 : nullptr));
    return v;
}

[[gnu::always_inline]] inline ModelBoneSample PoseBlend(const ModelBoneSample& a, const ModelBoneSample& b, float w) {
    const float u = 1.0f - w;
    ModelBoneSample v;
    v.hasT = a.hasT || b.hasT;
    v.t = {u * a.t.x + w * b.t.x, u * a.t.y + w * b.t.y, u * a.t.z + w * b.t.z};
    v.hasR = a.hasR || b.hasR;
    if (v.hasR) v.r = ModelQuatBlend(a.r, b.r, w);
    v.hasS = a.hasS || b.hasS;
    v.s = {u * a.s.x + w * b.s.x, u * a.s.y + w * b.s.y, u * a.s.z + w * b.s.z};
    return v;
}

// The local rows, with the pivot's round trip folded into the translation when asked.
// Built in registers and stored a whole row at a time: the product reads them as rows,
// and a row written element by element could not be forwarded to it.
[[gnu::always_inline]] inline void PoseBoneRows(const Vec3& pivot, const ModelBoneSample& v, bool folded,
                                                float rows[3][4]) {
    const Vec3 p{pivot.x + v.t.x, pivot.y + v.t.y, pivot.z + v.t.z};
    float r[3][4];
    ModelQuatRows(v.hasR ? v.r : ModelQuatIdentity, p, r);
    if (v.hasS)
        for (auto& row : r) row[0] *= v.s.x, row[1] *= v.s.y, row[2] *= v.s.z;
    if (folded)
        for (auto& row : r) row[3] -= row[0] * pivot.x + row[1] * pivot.y + row[2] * pivot.z;
    for (int i = 0; i < 3; ++i) {
        const PoseLanes lanes = {r[i][0], r[i][1], r[i][2], r[i][3]};
        std::memcpy(rows[i], &lanes, sizeof lanes);
    }
}

[[gnu::always_inline]] inline ModelBoneSample BoneOf(const ModelAnimData* a, int32_t time, uint32_t bone) {
    return bone < a->bones.size() ? PoseBoneAt(a->bones[bone], time) : ModelBoneSample{};
}

// A state's sample of a bone, hints as in PoseBoneAt.
[[gnu::always_inline]] inline ModelBoneSample PoseSampleOf(const PoseTrackSet& set, uint32_t bone, uint16_t* hints) {
    return bone < set.count ? PoseBoneAt(set.bones[bone], set.time, hints) : ModelBoneSample{};
}

ModelBoneSample StateAt(const CModelInstance* m, const ModelSeqState& s, uint32_t bone) {
    return BoneOf(PoseFileOf(m, s), s.time, bone);
}

// One bone's local transform, any overlays blended in; `overlay` is the cursor into the
// instance's overlays (sorted by bone), moved past this bone's.
[[gnu::always_inline]] inline void PoseOneLocal(CModelInstance* m, const PoseStates& st, uint32_t j,
                                                size_t& overlay, ModelPoseMemoBone* out) {
    const uint8_t* rec = m->anim->bones[j].record;
    const uint32_t flags = ModelReadU32(rec + 12);
    const Vec3 pivot{ModelReadF32(rec), ModelReadF32(rec + 4), ModelReadF32(rec + 8)};
    const bool folded = !((flags >> kBoneLinkShift) & kBoneLinkMask) &&
                        !(flags & (kBoneSpherical | kBoneCylindrical | kBoneLight));
    uint16_t* hints = m->keyHints.data() + 6 * j;
    ModelBoneSample v = PoseSampleOf(st.current, j, hints);
    const ModelOverlay* overlays = m->overlays.data();
    const size_t overlayCount = m->overlays.size();
    while (overlay < overlayCount && overlays[overlay].bone < j) ++overlay;
    if (overlay < overlayCount && overlays[overlay].bone == j) {
        for (; overlay < overlayCount && overlays[overlay].bone == j; ++overlay) {
            const ModelOverlay& o = overlays[overlay];
            v = PoseBlend(v, StateAt(m, {o.flags, o.time, o.index}, j), o.weight);
        }
    } else if (st.w != 0.0f) {
        v = PoseBlend(v, PoseSampleOf(st.from, j, hints + 3), st.w);
    }
    out->rotates = v.hasR || v.hasS;
    out->t[0] = v.t.x, out->t[1] = v.t.y, out->t[2] = v.t.z;
    if (out->rotates) PoseBoneRows(pivot, v, folded, out->rows);
}

Vec3 Apply(const GrMatrix* t, const Vec3& v) {
    return {t->m[0][0] * v.x + t->m[0][1] * v.y + t->m[0][2] * v.z + t->m[0][3],
            t->m[1][0] * v.x + t->m[1][1] * v.y + t->m[1][2] * v.z + t->m[1][3],
            t->m[2][0] * v.x + t->m[2][1] * v.y + t->m[2][2] * v.z + t->m[2][3]};
}

Vec3 Direction(const GrMatrix* t, const Vec3& v) {
    Vec3 d{t->m[0][0] * v.x + t->m[0][1] * v.y + t->m[0][2] * v.z, t->m[1][0] * v.x + t->m[1][1] * v.y + t->m[1][2] * v.z,
           t->m[2][0] * v.x + t->m[2][1] * v.y + t->m[2][2] * v.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0) d = {d.x / len, d.y / len, d.z / len};
    return d;
}

// Link slots of one bone, with their children.
void PlaceLinks(CModelInstance* m, uint32_t first, uint32_t count) {
    if (!count) return;
    const GrMatrix* top = GrTransGetTop(GrTransWorld);
    for (uint32_t k = first; k < first + count && k < m->links.size(); ++k) {
        const uint8_t* loc = m->anim->links + 24 * k;
        const Vec3 local{ModelReadF32(loc + 4), ModelReadF32(loc + 8), ModelReadF32(loc + 12)};
        ModelLinkSlot& slot = m->links[k];
        slot.position = Apply(top, local);
        slot.direction = Direction(top, {0, 1, 0});
        slot.id = ModelReadU32(loc);
        if (!m->fx.clouds.empty()) {
            GrTransPush(GrTransWorld);
            GrTransTranslate(GrTransWorld, &local);
            ModelFxPlaceLink(m, k);
            GrTransPop(GrTransWorld, 1);
            top = GrTransGetTop(GrTransWorld);
        }
        for (CModelInstance* child : slot.children) {
            if (child->flags & ModelFlagPlacedAtLink) {
                child->position = slot.position;
                child->forward = slot.direction;
                child->up = Direction(top, {0, 0, -1});
                child->flags |= ModelFlagDirty | ModelFlagOriented;
            } else if (child->mainModel) {
                GrTransPush(GrTransWorld);
                GrTransTranslate(GrTransWorld, &local);
                GrModelSetTransform(child->mainModel, 0);
                GrTransPop(GrTransWorld, 1);
                top = GrTransGetTop(GrTransWorld);
            }
        }
    }
}

}  // namespace

ModelBoneSample ModelBoneAt(const ModelBone& bone, int32_t time) { return PoseBoneAt(bone, time); }

ModelBoneSample ModelBoneBlend(const ModelBoneSample& a, const ModelBoneSample& b, float w) {
    return PoseBlend(a, b, w);
}

void ModelBoneRows(const Vec3& pivot, const ModelBoneSample& v, float rows[3][4]) {
    PoseBoneRows(pivot, v, false, rows);
}

void ModelLoadInstanceTransform(const CModelInstance* m, bool scaled) {
    GrTransLoadIdentity(GrTransWorld);
    if (m->flags & ModelFlagOriented) {
        float r[3][4];
        ModelBuildTransformRows(&m->position, &m->forward, &m->up, 1.0f, r);
        GrTransMultiply(GrTransWorld, r[0], r[1], r[2]);
    } else {
        GrTransTranslate(GrTransWorld, &m->position);
    }
    if (scaled && m->scale != 1.0f) GrTransScaleUniform(GrTransWorld, m->scale);
}

namespace {

// The local transforms of bones first .. first + count - 1: one at a time with overlays,
// four at a time without; `overlay` as in PoseOneLocal.
// `steps` (up to 32 bones), when given, is filled by the four-at-a-time pass only.
void PoseLocals(CModelInstance* m, const PoseStates& st, uint32_t first, uint32_t count, size_t& overlay,
                ModelPoseMemoBone* out, PoseRunSteps* steps = nullptr) {
    if (!m->overlays.empty()) {
        for (uint32_t i = 0; i < count; ++i) PoseOneLocal(m, st, first + i, overlay, out + i);
        return;
    }
    mdlpose::PoseLanesLocals(m, st, first, count, out, steps);
}

// A state's spans are good for the file and record stamp they were found in.
void PoseSpansFor(CModelInstance* m, uint32_t state, const ModelAnimData* file, uint64_t stamp) {
    if (m->keySpanFiles[state] == file && m->keySpanStamps[state] == stamp) return;
    const size_t groups = m->keySpans.size() / 6;
    std::fill_n(m->keySpans.begin() + 3 * groups * state, 3 * groups, kPoseNoSpans);
    std::fill_n(m->keySpanParts.begin() + groups * state, groups, uint8_t(7));
    m->keySpanFiles[state] = file, m->keySpanStamps[state] = stamp;
}

PoseStates PoseStatesOf(CModelInstance* m, float w) {
    const size_t bones = m->anim->bones.size();
    if (m->keyHints.size() != 6 * bones) m->keyHints.assign(6 * bones, 0);
    if (m->keySpans.size() != 6 * ((bones + 3) / 4)) {
        m->keySpans.assign(6 * ((bones + 3) / 4), kPoseNoSpans);
        m->keySpanParts.assign(2 * ((bones + 3) / 4), uint8_t(7));
        m->keySpanFiles[0] = m->keySpanFiles[1] = nullptr;
    }
    const uint64_t stamp = ModelAnimStamp();
    const ModelAnimData* current = PoseFileOf(m, m->current);
    PoseSpansFor(m, 0, current, stamp);
    const ModelAnimData* from = w != 0.0f ? PoseFileOf(m, m->from) : nullptr;
    if (from) PoseSpansFor(m, 1, from, stamp);
    return {{current, m->current.time}, {from, w != 0.0f ? m->from.time : 0}, w, m->keySpans.data(), m->keySpanParts.data(), bones / 4 + (bones % 4 != 0)};
}

}  // namespace

void ModelPoseBoneLocals(CModelInstance* m, float w, uint32_t first, uint32_t count, ModelPoseMemoBone* out) {
    size_t overlay = 0;
    PoseLocals(m, PoseStatesOf(m, w), first, count, overlay, out);
}

void ModelPoseBoneLocal(CModelInstance* m, float w, uint32_t bone, ModelPoseMemoBone* out) {
    size_t overlay = 0;
    PoseOneLocal(m, PoseStatesOf(m, w), bone, overlay, out);
}

namespace {

// Whether the skeleton's walk fits the world stack from where it stands now: a combined
// skeleton or one posed deep in a chain of linked models may not.
bool PoseFitsStack(ModelAnimData* a) {
    ModelPoseMemo& memo = a->poseMemo;
    const uint8_t* first = a->bones.empty() ? nullptr : a->bones[0].record;
    if (memo.levelsOf != first || memo.levelsWord != a->skeletonWord || memo.levelsCount != a->bones.size()) {
        memo.levelsOf = first, memo.levelsWord = a->skeletonWord, memo.levelsCount = uint32_t(a->bones.size());
        const ModelSkeletonWalk walk = ModelSkeletonLevels(a);
        memo.levelsAbove = walk.marks, memo.levelsBelow = walk.below;
    }
    uint32_t marks, entries;
    GrTransGetRoom(GrTransWorld, &marks, &entries);
    const uint32_t level = GrTransMarkCount - 1 - marks;
    // Each level takes a mark and up to two entries (the bone's and a translated copy).
    if (memo.levelsBelow <= level && memo.levelsAbove <= marks && 2 * memo.levelsAbove + 2 <= entries) return true;
    if (!memo.levelsLogged)
        LogPrintfA(2, "ModelPoseSkeleton: skeleton of '%S' does not fit the transform stack", a->name.c_str());
    memo.levelsLogged = true;
    return false;
}

}  // namespace

void ModelPoseSkeleton(CModelInstance* m, float w) {
    if (!PoseFitsStack(m->anim)) return;
    const ModelAnimData* a = m->anim;
    GrModel* main = m->mainModel ? GrModelFromHandle(m->mainModel) : nullptr;
    const uint32_t slots = m->mainModel ? GrModelSlotCount(m->mainModel) : 0;
    const uint32_t debugSlots = (m->debugModel && (m->flags & 0x400)) ? GrModelSlotCount(m->debugModel) : 0;
    size_t overlay = 0;
    uint32_t slot = 0, link = 0, light = 0;
    const PoseStates states = PoseStatesOf(m, w);
    // Without overlays a bone's local transform depends only on the two states' files
    // and times and the weight. The record keeps the last of these posed; the second
    // instance posed at them leaves its transforms there, and the ones after take them.
    // Instances all at different times only note the states.
    ModelPoseMemo& memo = m->anim->poseMemo;
    const ModelAnimData* currentFile = PoseFileOf(m, m->current);
    const ModelAnimData* fromFile = w != 0.0f ? PoseFileOf(m, m->from) : nullptr;
    const int32_t fromTime = states.from.time;
    uint32_t weightBits;
    std::memcpy(&weightBits, &w, 4);
    const uint64_t stamp = ModelAnimStamp();
    const bool shared = m->overlays.empty();
    const bool memoSame = shared && memo.stamp == stamp && memo.current == currentFile &&
                          memo.currentTime == m->current.time && memo.from == fromFile &&
                          memo.fromTime == fromTime && memo.weightBits == weightBits;
    const bool memoHit = memoSame && memo.filled && memo.bones.size() == a->bones.size();
    const bool memoFill = memoSame && !memoHit;
    if (shared && !memoSame) {
        memo.stamp = stamp, memo.filled = false;
        memo.current = currentFile, memo.currentTime = m->current.time;
        memo.from = fromFile, memo.fromTime = fromTime, memo.weightBits = weightBits;
    }
    if (memoFill) memo.bones.resize(a->bones.size());
    // Nothing in the pass changes the bone table: its size is read once, not after
    // every call out to the stacks. The bones go in runs: first every local transform
    // of the run (the samples, blends and rows, several bones at once), then the
    // stack steps and stores, so neither half's values crowd the other's registers.
    constexpr uint32_t kRun = 32;
    alignas(16) ModelPoseMemoBone run[kRun];
    PoseRunSteps plain;
    uint8_t* levels = plain.levels;
    // The four-at-a-time pass marks the plain bones as it goes; otherwise they are
    // looked up bone by bone.
    const bool marked = !memoHit && m->overlays.empty();
    // The slots' matrices, which the bones store into in order as a rule: the local
    // pass fetches them ahead of the steps.
    const uintptr_t slotMatrices = slots ? uintptr_t(GrModelGetSlotMatrix(main, 0)) : 0;
    const uint32_t boneCount = uint32_t(a->bones.size());
    for (uint32_t first = 0; first < boneCount; first += kRun) {
        const uint32_t count = std::min(kRun, boneCount - first);
        ModelPoseMemoBone* locals = memoHit || memoFill ? memo.bones.data() + first : run;
        plain.plain = 0;
        if (!memoHit) {
            PoseStates run = states;
            if (slot < slots) run.stores = slotMatrices + slot * sizeof(GrMatrix);
            PoseLocals(m, run, first, count, overlay, locals, marked ? &plain : nullptr);
        }
        for (uint32_t j = first; j < first + count; ++j) {
            // Most bones turn, place nothing and own a slot: the step and the store alone,
            // taken for as many such bones in a row as there are at once.
            const uint32_t most = slot >= debugSlots && slot < slots ? std::min(first + count - j, slots - slot) : 0;
            uint32_t steps = 0;
            if (marked) {
                const uint32_t rest = ~(plain.plain >> (j - first));
                steps = std::min(most, rest ? uint32_t(__builtin_ctz(rest)) : 32u);
            } else {
                for (; steps < most; ++steps) {
                    const uint32_t f = ModelReadU32(a->bones[j + steps].record + 12);
                    if (!locals[j + steps - first].rotates || (f & kBonePlain)) break;
                    levels[j - first + steps] = uint8_t(f);
                }
            }
            if (steps) {
                GrModelStoreBoneSteps(main, slot, steps, levels + (j - first), locals[j - first].rows,
                                      sizeof(ModelPoseMemoBone));
                slot += steps;
                j += steps - 1;
                continue;
            }
            const ModelPoseMemoBone& local = locals[j - first];
            const uint8_t* rec = a->bones[j].record;
            const uint32_t flags = ModelReadU32(rec + 12);
            if (local.rotates && !(flags & kBonePlain)) {
                if (slot < slots) GrModelStoreBoneStep(main, slot, flags & 0xFF, local.rows);
                else GrTransPushParentMultiply(GrTransWorld, flags & 0xFF, local.rows);
                if (slot < debugSlots) GrModelSetTransform(m->debugModel, slot);
                ++slot;
                continue;
            }
            const Vec3 pivot{ModelReadF32(rec), ModelReadF32(rec + 4), ModelReadF32(rec + 8)};
            const uint32_t links = (flags >> kBoneLinkShift) & kBoneLinkMask;
            // A bone that places nothing at its pivot takes the pivot's round trip in its rows:
            // T(pivot + t) M T(-pivot) = [M | pivot + t - M pivot].
            const bool folded = !links && !(flags & (kBoneSpherical | kBoneCylindrical | kBoneLight));
            // The top to store, when nothing below changes it (a folded bone).
            const GrMatrix* top = nullptr;
            if (local.rotates) {
                top = GrTransPushParentMultiply(GrTransWorld, flags & 0xFF, local.rows);
            } else {
                const Vec3 t{local.t[0], local.t[1], local.t[2]};
                GrTransPushParent(GrTransWorld, flags & 0xFF);
                if (!folded) {
                    const Vec3 p{pivot.x + t.x, pivot.y + t.y, pivot.z + t.z};
                    GrTransTranslate(GrTransWorld, &p);
                } else if (t.x != 0.0f || t.y != 0.0f || t.z != 0.0f) {
                    GrTransTranslate(GrTransWorld, &t);
                }
            }
            if (!folded) top = nullptr;
            if (flags & (kBoneSpherical | kBoneCylindrical)) {
                GrTransResetRotation(GrTransWorld, 2);
                const ModelView* view = ModelViewTop();
                const auto& r = (flags & kBoneCylindrical) ? view->cylindrical : view->spherical;
                GrTransMultiply(GrTransWorld, r[0], r[1], r[2]);
            }
            if (flags & kBoneLight) ModelFxPlaceLight(m, light++);
            PlaceLinks(m, link, links);
            link += links;
            if (!folded) {
                const Vec3 back{-pivot.x, -pivot.y, -pivot.z};
                GrTransTranslate(GrTransWorld, &back);
            }
            if (!(flags & kBoneNoSlot)) {
                if (slot < slots) GrModelStoreMatrix(main, slot, top ? top : GrTransGetTop(GrTransWorld));
                if (slot < debugSlots) GrModelSetTransform(m->debugModel, slot);
                ++slot;
            }
        }
    }
    if (memoFill) memo.filled = true;
    const uint32_t depth = a->skeletonWord & 0xFF;
    if (depth) GrTransPop(GrTransWorld, depth);
    m->flags |= ModelFlagPosed;
}

void ModelPoseTextures(CModelInstance* m, float w) {
    if (!m->mainModel) return;
    for (uint32_t i = 0; i < m->anim->uvAnims.size(); ++i) {
        const ModelUvAnim& uv = m->anim->uvAnims[i];
        const uint32_t flags = ModelReadU32(uv.head + 12);
        const uint8_t* t = uv.track;
        const uint32_t np = ModelReadU16(t), ns = ModelReadU16(t + 2);
        const Keys tk{np, t + 4, t + 4 + 4 * np};
        const Keys sk{ns, t + 4 + 16 * np, t + 4 + 16 * np + 4 * ns};
        auto sample = [&](int32_t time) {
            ModelBoneSample v;
            if (tk.n) v.t = ModelKeyVec3(tk.values, ModelKeyFind(tk.times, tk.n, time));
            if (sk.n) v.s = ModelKeyVec3(sk.values, ModelKeyFind(sk.times, sk.n, time));
            return v;
        };
        ModelBoneSample v;
        if (flags & kUvOnClock) {
            const int32_t length = std::max(ModelKeyEnd(tk.times, tk.n), ModelKeyEnd(sk.times, sk.n));
            v = sample(ModelClockPhase(ModelGetClock(), length));
        } else {
            v = sample(m->current.time);
            if (w != 0.0f) v = ModelBoneBlend(v, sample(m->from.time), w);
        }
        GrTransLoadIdentity(GrTransTexture);
        const Vec3 move{ModelReadF32(uv.head) + v.t.x, ModelReadF32(uv.head + 4) + v.t.y, ModelReadF32(uv.head + 8) + v.t.z};
        GrTransTranslate(GrTransTexture, &move);
        const float scale[3] = {v.s.x, v.s.y, v.s.z};
        GrTransScale(GrTransTexture, scale);
        const Vec3 centre{-0.5f, -0.5f, 0};
        GrTransTranslate(GrTransTexture, &centre);
        const auto& marked = m->geom->uvEnvironment;
        if ((flags & kUvEnvironment) || (i < marked.size() && marked[i])) {
            const Vec3 half{0.5f, 0.5f, 0};
            const float flip[3] = {0.5f, -0.5f, 1};
            GrTransTranslate(GrTransTexture, &half);
            GrTransScale(GrTransTexture, flip);
        }
        GrModelSetTexTransform(m->mainModel, i);
    }
}

void ModelPoseConstants(CModelInstance* m) {
    const ModelGeomData* g = m->geom;
    const bool translucent = m->opacity < 255 && !(m->flags & ModelFlagKeepMainSet);
    const ModelMaterialSet* set = translucent ? m->translucentSet : m->mainSet;
    if (!m->mainModel || !set || g->constTracks.size() != g->namedConsts.size()) return;
    // Streak sets take no constants.
    const uint32_t parts = ModelPartCount(m) - uint32_t(m->fx.streaks.size());
    for (uint32_t part = 0; part < parts; ++part) {
        const uint32_t number = ModelPartMaterial(m, part);
        if (number >= set->constFirst.size()) continue;
        for (uint32_t k = set->constFirst[number]; k < set->constEnd[number] && k < set->constIndices.size(); ++k) {
            const uint32_t c = set->constIndices[k];
            if (c >= g->namedConsts.size()) continue;
            const ModelNamedConst& nc = g->namedConsts[c];
            const int32_t time = (nc.flags & ModelConstSequenceTime) ? m->current.time : ModelGetClock();
            float value[4];
            ModelConstValue(m->anim, nc.flags, g->constTracks[c], time, value);
            GrModelSetPartConstant(m->mainModel, part, nc.id, value);
        }
    }
}
