/*
 * Lays and fades the ribbon of quads behind each live streak. StreakCreate builds a streak with
 * its texture and model and puts it on one shared list, which holds a reference. Each frame
 * StreakUpdateAll runs StreakUpdate on the list: AvFade lowers the alpha of the quads already
 * laid, AvEmit samples the weapon and adds the quads now due, and AvUpload copies the whole band
 * to the dynaset. A streak leaves the list once nothing visible remains or its sample fails, and
 * is freed when its last reference goes.
 */
#include "agentview/streak/avstreak.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "image/mem/imgmem.h"
#include "text/effect/consteffect.h"

namespace {

constexpr float kAvInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kAvTextureFlags = GrTexFlagModifiable;  // the colour adjustment writes it
constexpr uint32_t kAvStageOp = 7, kAvStageBlend = 66, kAvSortValue = 194;
constexpr uint32_t kAvRenderGroup = 2;
constexpr float kAvTwoPi = 6.2831853f;

struct AvStreakState {
    TList<AvStreak> list{&AvStreak::link};
};

AvStreakState& Streaks() {
    static AvStreakState state;
    return state;
}

bool AvFinite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The box only grows, so it covers every point the streak has laid, including quads that have
// since faded.
void AvGrow(AvStreak* s, const Vec3& p) {
    s->boxMax = {std::max(s->boxMax.x, p.x), std::max(s->boxMax.y, p.y), std::max(s->boxMax.z, p.z)};
    s->boxMin = {std::min(s->boxMin.x, p.x), std::min(s->boxMin.y, p.y), std::min(s->boxMin.z, p.z)};
}

// A file of 0 gives a new 4 by 4 texture of the solid colour. Both paths ask for a modifiable
// texture because StreakCreate adjusts its colours afterwards.
HGrTexture AvStreakTexture(uint32_t file) {
    if (file) {
        char16_t name[3];
        FileIdToName(file, name);
        return GrTextureOpen(name, kAvTextureFlags);
    }
    const ImgSize size{4, 4};
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t i = 0; i < 16; ++i) pixels[i] = AvStreakSolidColour;
    return GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver | GrTexFlagModifiable);
}

uint32_t AvAlpha(uint8_t a) { return uint32_t(a) << 24; }
uint8_t AvAlphaOf(const AvStreakVertex& v) { return uint8_t(v.colour >> 24); }

// Reuses the slot freed last before growing the band, so slotCount is the peak number of slots,
// not the number in use. Growing may move the vertices, so a pointer into them must not be kept
// across this call.
uint32_t AvTakeSlot(AvStreak* s) {
    if (!s->freeSlots.Empty()) {
        const uint32_t slot = s->freeSlots[s->freeSlots.Count() - 1];
        s->freeSlots.Truncate(s->freeSlots.Count() - 1);
        return slot;
    }
    const uint32_t slot = s->slotCount++;
    s->vertices.resize(size_t(s->slotCount) * 6);
    s->used.resize(s->slotCount, 0);
    return slot;
}

// Fades every used slot; answers whether any is still visible.
bool AvFade(AvStreak* s, float dt) {
    // The step is rounded once and taken from every vertex alike: a fadeRate of 400 and a dt of
    // 0.016 give 6.4, so 6 alpha levels go this frame.
    const long f = std::lround(double(dt) * s->fadeRate);
    bool visible = false;
    for (uint32_t slot = 0; slot < s->slotCount; ++slot) {
        if (!s->used[slot]) continue;
        AvStreakVertex* v = &s->vertices[size_t(slot) * 6];
        for (uint32_t i = 0; i < 6; ++i) {
            const long a = std::max(0L, long(AvAlphaOf(v[i])) - f);
            v[i].colour = AvAlpha(uint8_t(a));
        }
        // The new edge is A1 (vertex 2) and B1 (vertex 5).
        if (AvAlphaOf(v[2]) == 0 && AvAlphaOf(v[5]) == 0) {
            // The old edge is never more opaque than the new one, so all six vertices have alpha 0
            // by now. The slot stays in the uploaded band until it is reused, but adds nothing
            // visible.
            s->used[slot] = 0;
            s->freeSlots.Add(slot);
            // Without this AvEmit would join the next quad to a freed slot, which may be
            // overwritten; -1 makes it start from the last sample instead.
            if (s->lastSlot == int32_t(slot)) s->lastSlot = -1;
        } else {
            visible = true;
        }
    }
    return visible;
}

// Must run before emitted is raised, since the texture position comes from it: with emitted at 3
// the quad spans u 0.3 to 0.4, and the next one continues at 0.4. End A lies at v 1 and end B at v
// 0.
void AvWriteSlot(AvStreak* s, uint32_t slot, const Vec3 oldEdge[2], const uint8_t oldAlpha[2],
                 const Vec3 newEdge[2], const uint8_t newAlpha[2]) {
    const float u0 = float(s->emitted) * 0.1f, u1 = u0 + 0.1f;
    const AvStreakVertex a0{oldEdge[0].x, oldEdge[0].y, oldEdge[0].z, AvAlpha(oldAlpha[0]), u0, 1.0f};
    const AvStreakVertex b0{oldEdge[1].x, oldEdge[1].y, oldEdge[1].z, AvAlpha(oldAlpha[1]), u0, 0.0f};
    const AvStreakVertex a1{newEdge[0].x, newEdge[0].y, newEdge[0].z, AvAlpha(newAlpha[0]), u1, 1.0f};
    const AvStreakVertex b1{newEdge[1].x, newEdge[1].y, newEdge[1].z, AvAlpha(newAlpha[1]), u1, 0.0f};
    AvStreakVertex* v = &s->vertices[size_t(slot) * 6];
    // Two triangles, B0 A0 A1 and B0 A1 B1. AvFade and AvEmit read the new edge at indices 2 and
    // 5, so this order cannot change alone.
    v[0] = b0, v[1] = a0, v[2] = a1, v[3] = b0, v[4] = a1, v[5] = b1;
    s->used[slot] = 1;
    s->lastSlot = int32_t(slot);
}

// A cubic through prev at t = 0 and now at t = 1, leaving prev in the direction from old to now.
// The weights sum to 1; at t = 0.5 they are 0.40625, 0.6875 and -0.09375, so the curve can bulge
// beyond the straight line.
Vec3 AvCurve(float t, const Vec3& now, const Vec3& prev, const Vec3& old) {
    const float t2 = t * t, t3 = t2 * t;
    const float c0 = 0.5f * t + 0.75f * t2 - 0.25f * t3;
    const float c1 = 1.0f - 1.5f * t2 + 0.5f * t3;
    const float c2 = 0.75f * t2 - 0.25f * t3 - 0.5f * t;
    return {c0 * now.x + c1 * prev.x + c2 * old.x, c0 * now.y + c1 * prev.y + c2 * old.y,
            c0 * now.z + c1 * prev.z + c2 * old.z};
}

// Lays the segments due; false when the streak must end (its link points failed).
bool AvEmit(AvStreak* s) {
    // The number of quads that should exist by this age, capped at maxSegments. With 20 segments
    // over 0.5 s the rate is 40 a second, so at age 0.1 four are due; if one is laid, this call
    // adds three.
    const float due = std::min(s->segmentRate * s->age, float(s->maxSegments));
    const uint32_t n = uint32_t(std::lround(due));
    // Once the cap is reached the weapon is no longer sampled and the ribbon just fades out.
    if (s->emitted >= n) return true;
    Vec3 points[2];
    if (!AvGetLinkPositions(s->weapon, AvStreakLink, 2, points)) {
        LogPrintfA(2, "StreakUpdate(): the weapon lost its streak link; the streak ends.");
        return false;
    }
    if (!AvFinite(points[0]) || !AvFinite(points[1])) return false;
    if (s->emitted == 0) {
        // The ribbon starts where the weapon is now, not at the origin.
        AvGrow(s, points[0]);
        AvGrow(s, points[1]);
        // With all samples equal the curve collapses to this point, so the first batch has no
        // length.
        s->older[0] = s->newer[0] = points[0];
        s->older[1] = s->newer[1] = points[1];
    }
    const uint32_t k = n - s->emitted;
    for (uint32_t j = 1; j <= k; ++j) {
        const float t = float(j) / float(k);
        Vec3 oldEdge[2];
        uint8_t oldAlpha[2];
        // The new quad starts on the last quad's leading edge, with its already faded alpha, so no
        // seam shows. The values are copied out because AvTakeSlot may move the vertices.
        if (s->lastSlot >= 0) {
            const AvStreakVertex* last = &s->vertices[size_t(s->lastSlot) * 6];
            oldEdge[0] = {last[2].x, last[2].y, last[2].z};
            oldEdge[1] = {last[5].x, last[5].y, last[5].z};
            oldAlpha[0] = AvAlphaOf(last[2]);
            oldAlpha[1] = AvAlphaOf(last[5]);
        } else {
            oldEdge[0] = s->newer[0];
            oldEdge[1] = s->newer[1];
            oldAlpha[0] = oldAlpha[1] = s->startAlpha;
        }
        Vec3 newEdge[2];
        uint8_t newAlpha[2];
        for (uint32_t e = 0; e < 2; ++e) {
            // The last quad ends exactly on the sample at full start alpha, free of curve
            // rounding.
            if (j == k) {
                newEdge[e] = points[e];
                newAlpha[e] = s->startAlpha;
            } else {
                newEdge[e] = AvCurve(t, points[e], s->newer[e], s->older[e]);
                // Alpha rises evenly across the batch: from 140 to a start alpha of 200 in three
                // quads gives 160, 180 and 200.
                const double a = double(t) * (double(s->startAlpha) - oldAlpha[e]) + oldAlpha[e];
                newAlpha[e] = uint8_t(std::clamp(std::lround(a), 0L, 255L));
            }
            if (!AvFinite(newEdge[e])) {
                LogPrintfA(2, "StreakUpdate(): a streak point is not finite; the streak ends.");
                return false;
            }
        }
        const uint32_t slot = AvTakeSlot(s);
        AvWriteSlot(s, slot, oldEdge, oldAlpha, newEdge, newAlpha);
        AvGrow(s, newEdge[0]);
        AvGrow(s, newEdge[1]);
        ++s->emitted;
    }
    // Shifted only after the loop, as each point of the batch needs both earlier samples. They
    // date from the last frames that laid quads, not simply the last two frames.
    s->older[0] = s->newer[0], s->older[1] = s->newer[1];
    s->newer[0] = points[0], s->newer[1] = points[1];
    return true;
}

// The whole band is sent each time because fading changes old quads too. With at least one slot
// the box has been grown, so the infinite starting bounds are never passed on.
void AvUpload(AvStreak* s) {
    if (!s->band || s->slotCount == 0) return;
    const uint32_t count = s->slotCount * 6;
    void* memory = GrDynasetLockVertices(s->band, count);
    if (memory) std::memcpy(memory, s->vertices.data(), size_t(count) * sizeof(AvStreakVertex));
    GrDynasetUnlockVertices(s->band, &s->boxMin, &s->boxMax);
}

}  // namespace

// Also leaves the list. The graphics handles can be null if StreakCreate could not make them.
AvStreak::~AvStreak() {
    link.Unlink();
    HandleCloseSafe(gmodel);
    HandleCloseSafe(band);
    HandleCloseSafe(weapon);
}

// The remainder keeps its sign in C++, so negatives are wrapped: -25 becomes 75, three quarters of
// a turn.
float StreakHue(int8_t h) {
    int32_t v = h % 100;
    if (v < 0) v += 100;
    return float(v) * kAvTwoPi / 100.0f;
}

// Writing the duration test as a negation also rejects NaN. Null is returned both on refusal and
// when StreakNoHandle is set, so with that flag it does not tell the caller of failure.
HStreak StreakCreate(uint32_t kind, HModel weapon, float duration, uint32_t flags) {
    // Kind 0 is the empty row; beyond 11 or a minute-long swing is no streak at all.
    if (!weapon || !(duration > 0.0f) || duration >= 60.0f || kind == 0 || kind >= ConstStreakCount)
        return nullptr;
    Vec3 points[2];
    if (!AvGetLinkPositions(weapon, AvStreakLink, 2, points) || !AvFinite(points[1])) return nullptr;
    const StreakRow* row = ConstGetStreak(kind);
    // The row's last word holds the hue, saturation and brightness bytes and the start alpha.
    const int8_t hue = int8_t(row->color & 0xFF), sat = int8_t((row->color >> 8) & 0xFF),
                 bright = int8_t((row->color >> 16) & 0xFF);
    auto* s = new AvStreak;
    s->kind = kind;
    // The row's flags field serves as the segment count, and its width field below as the fade
    // time.
    s->maxSegments = row->flags;
    s->startAlpha = uint8_t(row->color >> 24);
    s->segmentRate = float(s->maxSegments) / duration;
    s->fadeTime = row->width;
    // A start alpha of 200 and a fade time of 0.5 give 400 levels a second. Without a fade time
    // the rate clears the full alpha in a millisecond.
    s->fadeRate = s->fadeTime > 0.0f ? float(s->startAlpha) / s->fadeTime : float(s->startAlpha) * 1000.0f;
    // Inverted infinite bounds let the first point set both corners.
    s->boxMax = {-kAvInf, -kAvInf, -kAvInf};
    s->boxMin = {kAvInf, kAvInf, kAvInf};
    s->weapon = HandleDuplicate(weapon);

    HGrTexture texture = AvStreakTexture(row->texture);
    if (texture)
        GrTextureAdjustColor(texture, 0.0f, 1.0f, StreakHue(hue), 1.0f + float(sat) / 100.0f,
                             1.0f + float(bright) / 100.0f);
    s->band = GrDynasetCreate(AvStreakFormat, 0);
    // If any graphics object fails the streak is still listed: it ages and ends as usual but is
    // not drawn.
    if (texture && s->band) {
        const uint32_t op = kAvStageOp, stage = kAvStageBlend;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, kAvSortValue, 0);
        if (material) {
            s->gmodel = GrModelCreate(1, &s->band, &material, nullptr, nullptr);
            HandleClose(material);
        }
        if (s->gmodel) {
            // The band is written in world coordinates: the model's one slot is the identity,
            // whatever the caller (a projectile's update) left on the world stack.
            GrTransPush(GrTransWorld);
            GrTransLoadIdentity(GrTransWorld);
            GrModelSetTransform(s->gmodel, 0);
            GrTransPop(GrTransWorld, 1);
            GrModelSetLayer(s->gmodel, kAvRenderGroup);
        }
    }
    HandleCloseSafe(texture);
    s->AddRef();  // the list's reference
    Streaks().list.LinkTail(s);
    if (flags & StreakNoHandle) return nullptr;
    return HandleCreate(s, "HStreak", HandleKeyAny, nullptr, nullptr);
}

AvStreak* StreakFromHandle(HStreak streak) { return HandleGetAs<AvStreak>(streak, HandleKeyAny); }

// Fading comes first so that quads laid this frame keep their full alpha. True tells the caller to
// drop the streak, and nothing is uploaded then.
bool StreakUpdate(AvStreak* s, float dt) {
    const bool visible = AvFade(s, dt);
    // Before the first quad nothing is visible either, so emitted keeps a new streak alive.
    if (s->emitted > 0 && !visible) return true;
    s->age += dt;
    ED_ASSERT_MSG(s->age >= 0.0f && s->segmentRate >= 0.0f, "StreakUpdate: a negative age or rate");
    if (!AvEmit(s)) return true;
    AvUpload(s);
    return false;
}

void StreakUpdateAll(TArray<HGrModel>* drawList, float dt) {
    const uint32_t first = drawList->Count();
    for (AvStreak& s : Streaks().list) {
        if (StreakUpdate(&s, dt)) {
            Streaks().list.Unlink(&s);
            s.Release();
            continue;
        }
        // This is the streak's own handle, closed when the streak is destroyed, not a duplicate.
        if (s.gmodel) drawList->Add(s.gmodel);
    }
    // Captures only the models added here: with 5 already in the list and 2 streaks, the two from
    // index 5.
    if (drawList->Count() > first && GrDevDefaultId() != 0xFFFFFFFFu)
        GrModelCaptureViewMany(drawList->Count() - first, drawList->Data() + first);
}

// Unlinking first lets the loop advance even when an outstanding handle keeps the streak alive
// after the list's release.
void StreakShutdown() {
    while (AvStreak* s = Streaks().list.First()) {
        Streaks().list.Unlink(s);
        s->Release();
    }
}

uint32_t StreakActiveCount() {
    uint32_t n = 0;
    for (AvStreak& s : Streaks().list) (void)s, ++n;
    return n;
}
