/*
 * Turns a geometry's packed effect records into graphics-engine objects and drives them for one
 * model instance. ModelFxCheck has to pass first, because the build and step code indexes streaks,
 * stages and links from the records without testing them again. ModelFxBuild then fills the
 * instance's ModelFxObjects, and its order of clouds, cloth, lightning and streaks is also the
 * part order from which cloth part numbers are later computed. During the bone pass, lights and
 * linked emitters are placed; ModelFxStep then advances everything by a number of ticks, reading
 * the same records again. Visibility switches on emitters only set state that the next cloud step
 * picks up.
 */
#include "model/build/mdlfxobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "base/diag/log.h"
#include "graphics/effect/grcloth.h"
#include "graphics/effect/grcloud.h"
#include "graphics/effect/grlightning.h"
#include "graphics/effect/grstreak.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "model/anim/mdltrack.h"
#include "model/build/mdlbuild.h"
#include "model/build/mdlfxcloth.h"
#include "model/build/mdlresolve.h"
#include "model/fmt/mdlfmt.h"
#include "model/update/mdlclock.h"

namespace {

// Marks an absent bone or link in a u32 field. An absent bone becomes bone 0 when an object is
// built, and an absent link counts as visible.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kMaterialCurve = 0x1;      // the colour track goes to the effect as keys
// Lies just above the three kind bits of the same segment word, which BuildStreaks cuts out with
// 0x7.
constexpr uint32_t kSegmentSequenceTime = 0x8;
// Bolts and targets each carry these in their own word at byte 4. On a target the full effect
// point wins when both bits are set.
constexpr uint32_t kBoltAtPoint = 0x2, kTargetHeightOnly = 0x1, kTargetAtPoint = 0x2;
// 100000 ticks make one second, so a step of 1600 ticks is 0.016 seconds.
constexpr float kTickSeconds = 0.00001f;

void Vec(const uint8_t* p, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = ModelReadF32(p + 4 * i);
}

// The length is in floats, not bytes: ten floats from byte 16 cover bytes 16 to 55. Both NaN and
// the infinities fail.
bool Finite(const uint8_t* p, uint32_t floats) {
    for (uint32_t i = 0; i < floats; ++i)
        if (!std::isfinite(ModelReadF32(p + 4 * i))) return false;
    return true;
}

// Material numbers run through the plain materials first and then the file materials: with 3 plain
// ones, number 4 is file material 1. A number past both lists gives key 0 and no flags, so the
// caller sets no colour curve.
uint32_t MaterialFlags(const ModelGeomData* g, uint32_t number, uint32_t* colorKey) {
    const size_t plain = g->plainMaterials.size();
    if (number < plain) return *colorKey = g->plainMaterials[number].colorKey, g->plainMaterials[number].flags;
    if (number - plain < g->fileMaterials.size())
        return *colorKey = g->fileMaterials[number - plain].colorKey, g->fileMaterials[number - plain].flags;
    return *colorKey = 0, 0u;
}

// The position found is 1-based and 0 means no such key, which becomes null here. Callers must
// test for it.
const uint8_t* KeyTrack(const ModelRecordList& list, uint32_t key) {
    const uint32_t position = ModelTrackPosition(list, key);
    return position ? list[position - 1] : nullptr;
}

// Times in seconds and values (ARGB colours or floats) of a key track {key, K, times, values}.
void CurveTimes(const uint8_t* track, std::vector<float>* times) {
    // Appends without clearing, so callers pass an empty vector. Times are signed ticks: 50000
    // becomes 0.5 seconds.
    const uint32_t n = ModelReadU32(track + 4);
    for (uint32_t k = 0; k < n; ++k) times->push_back(float(int32_t(ModelReadU32(track + 8 + 4 * k))) * kTickSeconds);
}

// The values start right after the n times. Each is stored as R, G, B, A bytes, so 10 20 30 FF
// (hex) comes out as FF102030.
std::vector<uint32_t> CurveColours(const uint8_t* track) {
    const uint32_t n = ModelReadU32(track + 4);
    const uint8_t* v = track + 8 + 4 * n;
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < n; ++k, v += 4) out.push_back(uint32_t(v[3]) << 24 | uint32_t(v[0]) << 16 | v[1] << 8 | v[2]);
    return out;
}

const uint8_t* Bolt(const ModelGeomData* g, uint32_t k) { return g->bolts + 24 * k; }
const uint8_t* Target(const ModelGeomData* g, uint32_t k) { return g->targets + 16 * k; }
// The stage table directly follows the emitter records, and k counts stages through the whole
// geometry, not within one emitter. With 2 emitters, stage 1 starts at byte 2 * 88 + 80 = 256.
const uint8_t* Stage(const ModelGeomData* g, uint32_t k) { return g->emitters + 88 * g->emitterCount + 80 * k; }

bool LinkOk(const ModelAnimData* a, uint32_t link) { return link == kNone || link < a->linkCount; }

void Refuse(const CModelInstance* m, const char* what) {
    char16_t shown[260];
    MdlDisplayName(m->geom->name.c_str(), shown);
    LogPrintfA(2, "Model %S: %s", shown, what);
}

// Answers the text of the first problem found, or null. Nothing is changed, so it can run before
// any object exists.
const char* CheckEmitters(const ModelGeomData* g, const ModelAnimData* a) {
    for (uint32_t e = 0; e < g->emitterCount; ++e) {
        const uint8_t* r = g->emitters + 88 * e;
        // Covers size, force, gravity, drag and lifetime in one run, then the frame rate, which
        // stands apart behind four integer words.
        if (!Finite(r + 16, 10) || !Finite(r + 72, 1)) return "emitter value not finite";
        if (ModelReadF32(r + 16) < 0) return "emitter size below 0";
        // BuildClouds looks at the column count alone to decide whether there is an animation, so
        // other values without columns would be dropped silently.
        if (!ModelReadU32(r + 56) && (ModelReadU32(r + 60) || ModelReadU32(r + 64) || ModelReadU32(r + 68)))
            return "emitter texture animation without columns";
    }
    for (uint32_t s = 0; s < g->emitterStages.size(); ++s) {
        const uint8_t* st = Stage(g, s);
        // The word at 16 is left out because it is a link number: the absent mark 0xFFFFFFFF read
        // as a float is a NaN and would refuse every unlinked stage.
        if (!Finite(st + 4, 3) || !Finite(st + 20, 14)) return "emitter stage value not finite";
        if (!LinkOk(a, ModelReadU32(st + 16))) return "emitter stage names a missing link location";
    }
    // The shape's first word is a stage number in the whole geometry's order, the same counting
    // BuildClouds uses to match shapes to stages.
    for (uint32_t k = 0; k < g->shapeCount; ++k)
        if (ModelReadU32(g->shapes + 20 * k) >= g->emitterStages.size()) return "emitter shape names a missing stage";
    return nullptr;
}

const char* CheckOthers(const ModelGeomData* g, const ModelAnimData* a) {
    const std::vector<ModelClothView> cloths = ModelClothRecords(g);
    // ModelClothRecords gives none at all when one record does not fit, so a differing count is
    // the sign of failure. A geometry without cloth compares 0 with 0 and passes.
    if (cloths.size() != g->clothCount) return "cloth record does not fit";
    const size_t materials = g->plainMaterials.size() + g->fileMaterials.size();
    for (const ModelClothView& c : cloths) {
        if (c.iterations < 1 || c.iterations > 31) return "cloth iteration count outside 1..31";
        // Written as a negated comparison so that NaN fails too. StepCloth divides the wind by
        // this factor, so 0 must not get through.
        if (!(c.weight > 0) || !std::isfinite(c.weight)) return "cloth weight factor not above 0";
        if (c.material >= materials) return "cloth names a missing material";
        for (uint32_t k = 0; k < c.n0; ++k)
            if (ModelReadU32(c.boneCounts + 4 * k) > 255) return "cloth bone set too large";
    }
    for (uint32_t k = 0; k < g->lightningCount; ++k)
        if (ModelReadU32(g->lightning + 48 * k) >= materials) return "lightning names a missing material";
    for (uint32_t k = 0; k < g->boltCount; ++k)
        if (!LinkOk(a, ModelReadU32(Bolt(g, k) + 8)) || !Finite(Bolt(g, k) + 12, 3)) return "bad lightning bolt";
    for (uint32_t k = 0; k < g->targetCount; ++k)
        if (!LinkOk(a, ModelReadU32(Target(g, k) + 8)) || !Finite(Target(g, k) + 12, 1)) return "bad lightning target";
    for (uint32_t k = 0; k < g->streakCount; ++k)
        if (ModelReadU32(g->streaks + 16 * k) >= materials) return "streak names a missing material";
    for (uint32_t k = 0; k < g->segmentCount; ++k) {
        const uint8_t* s = g->segments + 84 * k;
        // The streak number indexes the instance's streak list directly in BuildStreaks and
        // StepStreaks; this test is what keeps it in range.
        if (ModelReadU32(s) >= g->streakCount || !LinkOk(a, ModelReadU32(s + 8)) || !LinkOk(a, ModelReadU32(s + 12)))
            return "streak segment names a missing streak or link location";
        // Nine floats from byte 16 reach byte 51: the two local points, duration, interval and
        // texture scale.
        if (!Finite(s + 16, 9)) return "streak segment value not finite";
    }
    // Light numbers of light animations and visibility action kinds are the loader's
    // checks.
    return nullptr;
}

ModelFxObjects& Fx(CModelInstance* m) { return m->fx; }

// Makes one cloud for each emitter record and one cloud emitter for each of its stages. On false,
// the clouds made so far stay in the instance's list, where ModelFxBuild closes them.
bool BuildClouds(CModelInstance* m, std::vector<Handle>* parts, std::vector<uint32_t>* materials) {
    const ModelGeomData* g = m->geom;
    // Runs on across emitters because stages are stored emitter by emitter: if the first emitter
    // has 2 stages and the second 3, they take stages 0 to 1 and 2 to 4.
    uint32_t stage = 0;
    for (uint32_t e = 0; e < g->emitterCount; ++e) {
        const uint8_t* r = g->emitters + 88 * e;
        const uint32_t bone = ModelReadU32(r + 4), material = ModelReadU32(r + 8);
        float force[3], gravity[3];
        Vec(r + 20, force), Vec(r + 32, gravity);
        const float life[2] = {ModelReadF32(r + 48), ModelReadF32(r + 52)};
        ModelFxCloud cloud;
        cloud.cloud = GrCloudCreate(bone == kNone ? 0 : bone, ModelReadF32(r + 16), force, gravity,
                                    ModelReadF32(r + 44), life, 0.0f, nullptr, ModelReadU32(r) & 0x3);
        if (!cloud.cloud) return false;
        // Stored before any later call can fail, so that ModelFxClose finds the handle. The
        // reference below is taken after the push, since growing the vector moves its elements.
        Fx(m).clouds.push_back(cloud);
        ModelFxCloud& c = Fx(m).clouds.back();
        parts->push_back(c.cloud);
        materials->push_back(material);
        // Key 0 means no size track. A key that is not found is only logged, and the cloud is
        // built without a curve.
        if (const uint32_t key = ModelReadU32(r + 12)) {
            if (const uint8_t* t = KeyTrack(m->anim->group3Tracks, key)) {
                std::vector<float> times, sizes;
                CurveTimes(t, &times);
                // The sizes follow the times: with 3 keys they begin at byte 8 + 12 = 20 of the
                // track.
                for (uint32_t k = 0; k < times.size(); ++k) sizes.push_back(ModelReadF32(t + 8 + 4 * times.size() + 4 * k));
                GrCloudSetSizeCurve(c.cloud, uint32_t(times.size()), times.data(), sizes.data());
            } else {
                char16_t shown[260];
                MdlDisplayName(g->name.c_str(), shown);
                LOG_ONCE_A(2, "%S: missing cloud scale anim", shown);
            }
        }
        uint32_t colourKey = 0;
        if (MaterialFlags(g, material, &colourKey) & kMaterialCurve)
            if (const uint8_t* t = KeyTrack(m->anim->colorTracks, colourKey)) {
                std::vector<float> times;
                CurveTimes(t, &times);
                const std::vector<uint32_t> colours = CurveColours(t);
                GrCloudSetColorCurve(c.cloud, uint32_t(times.size()), times.data(), colours.data());
            }
        if (const uint32_t columns = ModelReadU32(r + 56))
            if (GrCloudSetTextureAnim(c.cloud, columns, ModelReadU32(r + 60), ModelReadU32(r + 64), ModelReadU32(r + 68),
                                      ModelReadF32(r + 72)) != 0)
                return false;
        for (uint32_t k = 0; k < ModelReadU32(r + 80); ++k, ++stage) {
            const uint8_t* st = Stage(g, stage);
            // Without a shape record a stage is a ring with its own range. A shape record naming
            // this stage replaces both; should several name it, the last one wins, as the loop
            // runs to the end.
            uint32_t shape = GrCloudRing;
            float range[2] = {ModelReadF32(st + 68), ModelReadF32(st + 72)};
            for (uint32_t s = 0; s < g->shapeCount; ++s)
                if (ModelReadU32(g->shapes + 20 * s) == stage) {
                    shape = ModelEmitterShape(g->shapeCodes[s]);
                    range[0] = ModelReadF32(g->shapes + 20 * s + 4), range[1] = ModelReadF32(g->shapes + 20 * s + 8);
                }
            float velocity[3], inherit[2], radial[2], spread[2], mass[2];
            Vec(st + 20, velocity);
            for (int i = 0; i < 2; ++i)
                inherit[i] = ModelReadF32(st + 32 + 4 * i), radial[i] = ModelReadF32(st + 40 + 4 * i),
                spread[i] = ModelReadF32(st + 48 + 4 * i), mass[i] = ModelReadF32(st + 56 + 4 * i);
            if (GrCloudAddEmitter(c.cloud, shape, ModelReadF32(st + 64), range, velocity, inherit, radial, spread,
                                  mass) < 0)
                return false;
            // These three lists grow together, one entry per added emitter, because later calls
            // use the position in them as the cloud's emitter number.
            c.stageLinks.push_back(ModelReadU32(st + 16));
            c.stageRecords.push_back(st);
            c.surfaceStages.push_back(shape == GrCloudModelSurface);
        }
    }
    return true;
}

// The handle, material, iteration and weight lists stay parallel; StepCloth reads them with one
// index.
bool BuildCloth(CModelInstance* m, std::vector<Handle>* parts, std::vector<uint32_t>* materials) {
    for (const ModelClothView& c : ModelClothRecords(m->geom)) {
        HGrCloth cloth = ModelClothMake(c);
        if (!cloth) return false;
        Fx(m).cloths.push_back(cloth);
        Fx(m).clothMaterials.push_back(c.material);
        Fx(m).clothIterations.push_back(c.iterations);
        Fx(m).clothWeights.push_back(c.weight);
        parts->push_back(cloth);
        materials->push_back(c.material);
    }
    return true;
}

void BoltArgs(const uint8_t* b, float range[2]) { range[0] = ModelReadF32(b + 16), range[1] = ModelReadF32(b + 20); }

bool BuildLightning(CModelInstance* m, std::vector<Handle>* parts, std::vector<uint32_t>* materials) {
    const ModelGeomData* g = m->geom;
    // Both counters run across all lightning records, since bolts and targets lie in flat tables
    // in record order. StepLightning has to walk them the same way to reach the same entries.
    uint32_t bolt = 0, target = 0;
    for (uint32_t k = 0; k < g->lightningCount; ++k) {
        const uint8_t* r = g->lightning + 48 * k;
        const float life[2] = {ModelReadF32(r + 4), ModelReadF32(r + 8)};
        HGrLightning l = GrLightningCreate(0, life, ModelReadF32(r + 12), ModelReadU32(r + 16), ModelReadF32(r + 20),
                                           ModelReadF32(r + 24), ModelReadF32(r + 28), ModelReadF32(r + 32),
                                           ModelReadU32(r + 36) & 0x4);
        if (!l) return false;
        Fx(m).lightnings.push_back(l);
        parts->push_back(l);
        materials->push_back(ModelReadU32(r));
        // Provisional end points, 200 units apart along x. StepLightning replaces them with the
        // link or effect positions on each step.
        const float start[3] = {-100, 0, 0}, end[3] = {100, 0, 0};
        for (uint32_t b = 0; b < ModelReadU32(r + 40); ++b, ++bolt) {
            const uint8_t* br = Bolt(g, bolt);
            float range[2];
            BoltArgs(br, range);
            if (GrLightningAddSource(l, ModelLightningKind(ModelReadU32(br)), ModelReadF32(br + 12), range, start,
                                     kNone) < 0)
                return false;
        }
        for (uint32_t t = 0; t < ModelReadU32(r + 44); ++t, ++target) {
            const uint8_t* tr = Target(g, target);
            // A target stores a single range value, which serves as both minimum and maximum.
            const float range[2] = {ModelReadF32(tr + 12), ModelReadF32(tr + 12)};
            if (GrLightningAddTarget(l, ModelLightningKind(ModelReadU32(tr)), range, end) < 0) return false;
        }
        uint32_t colourKey = 0;
        if (MaterialFlags(g, ModelReadU32(r), &colourKey) & kMaterialCurve)
            if (const uint8_t* t = KeyTrack(m->anim->colorTracks, colourKey)) {
                std::vector<float> times;
                CurveTimes(t, &times);
                const std::vector<uint32_t> colours = CurveColours(t);
                if (!times.empty()) GrLightningSetColorCurve(l, uint32_t(times.size()), times.data(), colours.data());
            }
    }
    return true;
}

// All streaks are made before the first segment is added, because a segment names its streak by
// number and may name any of them.
bool BuildStreaks(CModelInstance* m, std::vector<Handle>* parts, std::vector<uint32_t>* materials) {
    const ModelGeomData* g = m->geom;
    for (uint32_t k = 0; k < g->streakCount; ++k) {
        const uint8_t* r = g->streaks + 16 * k;
        const uint32_t bone = ModelReadU32(r + 8);
        HGrStreak s = GrStreakCreate(bone == kNone ? 0 : bone);
        if (!s) return false;
        Fx(m).streaks.push_back(s);
        parts->push_back(s);
        materials->push_back(ModelReadU32(r));
    }
    for (uint32_t k = 0; k < g->segmentCount; ++k) {
        const uint8_t* s = g->segments + 84 * k;
        // The index is local to the streak, so it is kept for each segment: segments naming
        // streaks 0, 1, 0 cannot be addressed by their own number.
        const int32_t index = GrStreakAdd(Fx(m).streaks[ModelReadU32(s)], ModelReadU32(s + 4) & 0x7, ModelReadF32(s + 40),
                                          ModelReadF32(s + 44), ModelReadF32(s + 48));
        if (index < 0) return false;
        Fx(m).segmentIndex.push_back(uint32_t(index));
    }
    // Segment k keeps its ends at 2k and 2k + 1. The zeros are not real positions; StepStreaks
    // takes no velocity from them until its first pass has filled them.
    Fx(m).segmentEnds.assign(size_t(g->segmentCount) * 2, Vec3{});
    return true;
}

// Unlike the other builders this one cannot fail. A light that was not created is still pushed as
// null, so that light numbers keep matching the records; users of the list test for it.
void BuildLights(CModelInstance* m) {
    const ModelGeomData* g = m->geom;
    for (uint32_t k = 0; k < g->lightCount; ++k) {
        const uint8_t* r = g->lights + 28 * k;
        // Bytes 1 to 3 are blue, green, red: 10 20 30 (hex) gives FF302010, always with full
        // alpha.
        const ArgbColor colour = 0xFF000000u | uint32_t(r[3]) << 16 | uint32_t(r[2]) << 8 | r[1];
        HGrLight light = GrLightCreate(ModelLightType(r[0]), &colour, ModelReadF32(r + 4));
        // Only point lights have a range; a directional one ignores the stored one.
        if (light && ModelLightType(r[0]) == GrLightPoint && ModelReadF32(r + 12) != 0)
            GrLightSetRange(light, ModelReadF32(r + 8), ModelReadF32(r + 12));
        Fx(m).lights.push_back(light);
        Fx(m).lightOn.push_back(1);
    }
}

// The point a bolt or target is placed at: its link slot's, or an effect point
// through the instance transform.
Vec3 EffectPoint(const CModelInstance* m, uint32_t param) {
    const float* p = m->effectParams[param];
    float rows[3][4];
    ModelBuildTransformRows(&m->position, &m->forward, &m->up, m->scale, rows);
    return {rows[0][0] * p[0] + rows[0][1] * p[1] + rows[0][2] * p[2] + rows[0][3],
            rows[1][0] * p[0] + rows[1][1] * p[1] + rows[1][2] * p[2] + rows[1][3],
            rows[2][0] * p[0] + rows[2][1] * p[1] + rows[2][2] * p[2] + rows[2][3]};
}

// No link means nothing can hide the effect, so it is visible. A link number past the instance's
// list counts as hidden.
bool LinkVisible(const CModelInstance* m, uint32_t link) {
    return link == kNone || (link < m->links.size() && m->links[link].visible);
}

// The absent mark is past the end of the list as well, so an effect without a link sits at the
// instance's position.
Vec3 LinkPoint(const CModelInstance* m, uint32_t link) {
    return link < m->links.size() ? m->links[link].position : m->position;
}

// Takes the top of stack 2 moved to the stage's local position.
void CaptureStage(ModelFxCloud& c, uint32_t k) {
    float p[3];
    Vec(c.stageRecords[k] + 4, p);
    const Vec3 at{p[0], p[1], p[2]};
    // The push gives a copy of the top to translate, and the pop below restores the caller's
    // transform, so several stages can be captured from the same one.
    GrTransPush(GrTransWorld);
    GrTransTranslate(GrTransWorld, &at);
    GrCloudCaptureEmitterTransform(c.cloud, k);
    GrTransPop(GrTransWorld, 1);
}

// Answers whether any cloud is still active. Without clouds that is false.
bool StepClouds(CModelInstance* m, int32_t n, uint32_t hidden) {
    ModelFxObjects& fx = Fx(m);
    if (fx.clouds.empty()) return false;
    // When the clock holds the step back, the clouds are not touched and are reported as active.
    // Once it lets a step through, all ticks gathered in it are spent in one update: 3200 ticks
    // become 0.032 seconds.
    if (!ModelEmitterClockAdd(&fx.emitterClock, n)) return true;
    const float seconds = float(fx.emitterClock) * kTickSeconds;
    fx.emitterClock = 0;
    bool active = false;
    // Stops new particles only. The update below still runs, so particles already out live on to
    // their end.
    const bool stopped = (m->flags & ModelFlagEmittersStopped) || hidden;
    std::vector<uint32_t> emit;
    for (uint32_t e = 0; e < fx.clouds.size(); ++e) {
        ModelFxCloud& c = fx.clouds[e];
        const uint32_t emitterBone = ModelReadU32(m->geom->emitters + 88 * e + 4);
        // Empty after ModelFxStopEmitters has cleared the stage lists; the cloud is then updated
        // with no emitters at all.
        emit.assign(c.stageLinks.size(), 0);
        for (uint32_t k = 0; k < c.stageLinks.size(); ++k) {
            // Only stages without a link are captured here, from the stage's own bone, else the
            // emitter's, else bone 0. Linked stages get their transform from ModelFxPlaceLink in
            // the bone pass.
            if (c.stageLinks[k] == kNone && m->mainModel) {
                const uint32_t bone = ModelReadU32(c.stageRecords[k]) == kNone ? emitterBone : ModelReadU32(c.stageRecords[k]);
                GrModelPushTransform(m->mainModel, bone == kNone ? 0 : bone);
                CaptureStage(c, k);
                GrTransPop(GrTransWorld, 1);
            }
            emit[k] = c.emitting && !stopped && LinkVisible(m, c.stageLinks[k]);
        }
        if (GrCloudUpdate(c.cloud, seconds, uint32_t(emit.size()), emit.data())) active = true;
    }
    return active;
}

void StepCloth(CModelInstance* m, int32_t n, uint32_t updateFlags) {
    ModelFxObjects& fx = Fx(m);
    if (fx.cloths.empty() || !m->mainModel) return;
    const bool reduced = (m->stateFlags & ModelStateLevels) != 1;
    // Update flag 0x2 holds the current level for this call. As fx.reduced is left alone too, the
    // switch is made by the next call without the flag.
    if (reduced != fx.reduced && !(updateFlags & 0x2)) {
        for (HGrCloth c : fx.cloths) GrClothSelectLevel(c, reduced ? 1 : 0);
        fx.reduced = reduced;
    }
    const Vec3* wind = ModelGetWind();
    // Parts are ordered geosets, clouds, cloth: with 4 geosets and 2 clouds the first cloth is
    // part 6. This must follow the order in ModelFxBuild.
    const uint32_t first = uint32_t(m->geom->geosets.size() + fx.clouds.size());
    for (uint32_t k = 0; k < fx.cloths.size(); ++k) {
        const float w = fx.clothWeights[k];
        // The wind is divided by the weight factor while the constant z term is multiplied by it:
        // a factor of 2 with wind z 10 gives 5 + 1960 = 1965.
        const float force[3] = {wind->x / w, wind->y / w, wind->z / w + 980.0f * w};
        GrClothSimulate(fx.cloths[k], fx.clothIterations[k], float(n) * kTickSeconds, m->mainModel, first + k, force, w);
    }
}

void StepLightning(CModelInstance* m, int32_t n) {
    const ModelGeomData* g = m->geom;
    uint32_t bolt = 0, target = 0;
    for (uint32_t k = 0; k < Fx(m).lightnings.size(); ++k) {
        const uint8_t* r = g->lightning + 48 * k;
        HGrLightning l = Fx(m).lightnings[k];
        uint32_t boltMask = 0, targetMask = 0;
        for (uint32_t b = 0; b < ModelReadU32(r + 40); ++b, ++bolt) {
            const uint8_t* br = Bolt(g, bolt);
            const uint32_t link = ModelReadU32(br + 8);
            // The flag changes only where the bolt starts. Its link still decides below whether it
            // is shown.
            const Vec3 p = (ModelReadU32(br + 4) & kBoltAtPoint) ? EffectPoint(m, 1) : LinkPoint(m, link);
            const float at[3] = {p.x, p.y, p.z};
            float range[2];
            BoltArgs(br, range);
            GrLightningSetSource(l, b, ModelLightningKind(ModelReadU32(br)), ModelReadF32(br + 12), range, at, kNone);
            // The mask has 32 bits, and shifting by 32 or more is undefined, so bolts from the
            // 33rd on are placed but get no bit.
            if (LinkVisible(m, link) && b < 32) boltMask |= 1u << b;
        }
        for (uint32_t t = 0; t < ModelReadU32(r + 44); ++t, ++target) {
            const uint8_t* tr = Target(g, target);
            const uint32_t link = ModelReadU32(tr + 8), flags = ModelReadU32(tr + 4);
            Vec3 p = LinkPoint(m, link);
            // With the link at (10, 20, 30) and effect point 2 at (1, 2, 90), flag 0x2 gives (1,
            // 2, 90) and flag 0x1 alone gives (10, 20, 90).
            if (flags & kTargetAtPoint) p = EffectPoint(m, 2);
            else if (flags & kTargetHeightOnly) p.z = EffectPoint(m, 2).z;
            const float at[3] = {p.x, p.y, p.z}, range[2] = {ModelReadF32(tr + 12), ModelReadF32(tr + 12)};
            GrLightningSetTarget(l, t, ModelLightningKind(ModelReadU32(tr)), range, at);
            if (LinkVisible(m, link) && t < 32) targetMask |= 1u << t;
        }
        // Comes after every source and target is set, so the update works with this step's
        // positions.
        GrLightningUpdate(l, boltMask, float(n) * kTickSeconds, targetMask);
    }
}

void StepStreaks(CModelInstance* m, int32_t n) {
    ModelFxObjects& fx = Fx(m);
    const ModelGeomData* g = m->geom;
    const float dt = float(n) * kTickSeconds;
    for (uint32_t k = 0; k < g->segmentCount; ++k) {
        const uint8_t* s = g->segments + 84 * k;
        const uint32_t streak = ModelReadU32(s);
        Vec3 ends[2];
        for (int e = 0; e < 2; ++e) {
            // End 0 has its link at byte 8 and its local point at 16, end 1 at 12 and 28.
            const uint32_t link = ModelReadU32(s + 8 + 4 * e);
            float local[3];
            Vec(s + 16 + 12 * e, local);
            if (link != kNone) {
                // On a link the local point is a plain offset in world axes; the link's rotation
                // does not turn it. Without a link the point goes through the full bone matrix
                // instead.
                ends[e] = LinkPoint(m, link);
                ends[e] = {ends[e].x + local[0], ends[e].y + local[1], ends[e].z + local[2]};
            } else if (m->mainModel) {
                const uint32_t bone = ModelReadU32(g->streaks + 16 * streak + 8);
                GrModelPushTransform(m->mainModel, bone == kNone ? 0 : bone);
                const GrMatrix* t = GrTransGetTop(GrTransWorld);
                ends[e] = {t->m[0][0] * local[0] + t->m[0][1] * local[1] + t->m[0][2] * local[2] + t->m[0][3],
                           t->m[1][0] * local[0] + t->m[1][1] * local[1] + t->m[1][2] * local[2] + t->m[1][3],
                           t->m[2][0] * local[0] + t->m[2][1] * local[1] + t->m[2][2] * local[2] + t->m[2][3]};
                // The matrix is reached through a pointer into the stack, so the pop has to wait
                // until the end is computed.
                GrTransPop(GrTransWorld, 1);
            }
        }
        Vec3* prev = &fx.segmentEnds[2 * k];
        float a[3] = {ends[0].x, ends[0].y, ends[0].z}, b[3] = {ends[1].x, ends[1].y, ends[1].z}, va[3] = {}, vb[3] = {};
        // Velocity is the way moved since the last step over its time: from x 10 to 12 in 2000
        // ticks is 2 / 0.02 = 100 per second. It stays 0 on the first pass, which has no earlier
        // ends, and for an empty step, which would divide by 0.
        if (dt > 0 && fx.started) {
            va[0] = (a[0] - prev[0].x) / dt, va[1] = (a[1] - prev[0].y) / dt, va[2] = (a[2] - prev[0].z) / dt;
            vb[0] = (b[0] - prev[1].x) / dt, vb[1] = (b[1] - prev[1].y) / dt, vb[2] = (b[2] - prev[1].z) / dt;
        }
        prev[0] = ends[0], prev[1] = ends[1];
        GrStreakUpdate(fx.streaks[streak], fx.segmentIndex[k], dt, a, va, b, vb);
        // A 1-based position in the colour tracks, 0 for none. A segment beyond the list has no
        // colour track either.
        const uint32_t position = k < g->segmentColours.size() ? g->segmentColours[k] : 0;
        if (position && position <= m->anim->colorTracks.size()) {
            const uint8_t* track = m->anim->colorTracks[position - 1];
            const uint32_t colour = ModelSampleColour(m, track, ModelReadU32(s + 4) & kSegmentSequenceTime);
            GrStreakSetColor(fx.streaks[streak], fx.segmentIndex[k], &colour);
        }
    }
    // Bounds are taken once per streak, after all segments have moved, because one streak can own
    // several.
    for (HGrStreak set : fx.streaks) GrStreakUpdateBounds(set);
    fx.started = true;
}

// Light animation: head {light, u32, Nc, N1, N2, N3}, colour keys (times, 3 bytes
// each), then intensity, range a and range b keys (times, f32 each).
void StepLights(CModelInstance* m) {
    const ModelGeomData* g = m->geom;
    const int32_t time = m->current.time;
    for (const uint8_t* anim : g->lightAnims) {
        // The stored light number is 1-based, so light 1 is entry 0.
        const uint32_t index = ModelReadU32(anim) - 1;
        HGrLight light = Fx(m).lights[index];
        if (!light) continue;
        const uint8_t* rec = g->lights + 28 * index;
        const uint32_t nc = ModelReadU32(anim + 8);
        const uint8_t* p = anim + 24;
        // Starts from the light record's own colour, which stays in force when the animation has
        // no colour keys. The three values below work the same way.
        uint8_t bgr[3] = {rec[1], rec[2], rec[3]};
        if (nc) ModelKeyBytes(p + 4 * nc, 3, ModelKeyFind(p, nc, time), bgr);
        // A colour key takes 7 bytes, a 4-byte time and 3 colour bytes: 2 keys move p on by 14.
        // What follows may therefore be unaligned and is read bytewise or through the ModelKey and
        // ModelRead helpers.
        p += 7 * nc;
        float values[3] = {ModelReadF32(rec + 4), ModelReadF32(rec + 8), ModelReadF32(rec + 12)};
        for (int v = 0; v < 3; ++v) {
            const uint32_t count = ModelReadU32(anim + 12 + 4 * v);
            if (count) values[v] = ModelKeyFloat(p + 4 * count, ModelKeyFind(p, count, time));
            // Moves on even when there were no keys, so that each value track is found behind the
            // one before it.
            p += 8 * count;
        }
        const ArgbColor colour = 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
        GrLightSetDiffuse(light, &colour, values[0]);
        // Same rule as in BuildLights: point lights only, and a second range value of 0 leaves the
        // range alone.
        if (values[2] != 0 && ModelLightType(rec[0]) == GrLightPoint) GrLightSetRange(light, values[1], values[2]);
    }
}

}  // namespace

uint32_t ModelSampleColour(const CModelInstance* m, const uint8_t* track, bool sequenceTime) {
    const uint32_t n = ModelReadU32(track + 4);
    const uint8_t* times = track + 8;
    int32_t t = m->current.time;
    if (!sequenceTime) {
        const int32_t first = n ? int32_t(ModelReadU32(times)) : 0;
        const int32_t last = ModelKeyEnd(times, n);
        // When the first and last times agree there is no span to run through, so time 0 is
        // sampled. Otherwise the shared model clock decides, independent of the instance's
        // sequence.
        t = first == last ? 0 : ModelClockPhase(ModelGetClock(), last);
    }
    // A track without keys gives opaque white, still subject to the opacity below.
    uint8_t rgba[4] = {255, 255, 255, 255};
    if (n) ModelKeyBytes(times + 4 * n, 4, ModelKeyFind(times, n, t), rgba);
    // Integer division rounds down: alpha 200 at opacity 128 gives 25600 / 255 = 100.
    const uint32_t alpha = uint32_t(rgba[3]) * m->opacity / 255;
    return alpha << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

// Stops at the first reason found, emitters before the rest. The text is a string literal, so the
// caller has nothing to free.
const char* ModelFxCheck(const ModelGeomData* g, const ModelAnimData* a) {
    if (const char* why = CheckEmitters(g, a)) return why;
    return CheckOthers(g, a);
}

bool ModelFxBuild(CModelInstance* m, std::vector<Handle>* parts, std::vector<uint32_t>* materials) {
    BuildLights(m);
    // The order of these calls is the part order and must match the part numbers in StepCloth and
    // ModelFxSetVisible. Lights are built apart because they add no parts.
    if (BuildClouds(m, parts, materials) && BuildCloth(m, parts, materials) && BuildLightning(m, parts, materials) &&
        BuildStreaks(m, parts, materials))
        return true;
    Refuse(m, "an effect object could not be built");
    // The builders store each handle in the instance as soon as it exists, so this closes whatever
    // a half-finished build left behind.
    ModelFxClose(&m->fx);
    return false;
}

void ModelFxAttach(CModelInstance* m) { ModelFxSetSurfaceSource(m, m); }

void ModelFxSetSurfaceSource(CModelInstance* m, const CModelInstance* source) {
    // Lists every geoset part by number, 0, 1, 2 for three geosets. A source without a main model
    // gives an empty list.
    std::vector<uint32_t> geosets(source->mainModel ? source->geom->geosets.size() : 0);
    std::iota(geosets.begin(), geosets.end(), 0u);
    for (ModelFxCloud& c : m->fx.clouds)
        for (uint32_t k = 0; k < c.surfaceStages.size(); ++k)
            if (c.surfaceStages[k])
                GrCloudSetEmitterSource(c.cloud, int32_t(k), source->mainModel, uint32_t(geosets.size()),
                                        geosets.data());
}

void ModelFxClose(ModelFxObjects* fx) {
    // A surface emitter holds the main model, which holds the cloud: let go first.
    for (ModelFxCloud& c : fx->clouds)
        for (uint32_t k = 0; k < c.surfaceStages.size(); ++k)
            if (c.surfaceStages[k]) GrCloudSetEmitterSource(c.cloud, int32_t(k), nullptr, 0, nullptr);
    // Null entries can occur here, as BuildLights keeps them. The final reset empties all lists,
    // so a second close finds nothing to do.
    for (HGrLight& h : fx->lights) HandleCloseSafe(h);
    for (ModelFxCloud& c : fx->clouds) HandleCloseSafe(c.cloud);
    for (HGrCloth& h : fx->cloths) HandleCloseSafe(h);
    for (HGrLightning& h : fx->lightnings) HandleCloseSafe(h);
    for (HGrStreak& h : fx->streaks) HandleCloseSafe(h);
    *fx = ModelFxObjects{};
}

// The index counts within its kind, from 0. Unknown kinds, indices past the list and null lights
// are ignored.
void ModelFxSetVisible(CModelInstance* m, uint32_t kind, uint32_t index, bool on) {
    ModelFxObjects& fx = m->fx;
    if (kind == ModelVisLight && index < fx.lights.size() && fx.lights[index]) {
        fx.lightOn[index] = on;
        on ? GrLightEnable(fx.lights[index]) : GrLightDisable(fx.lights[index]);
    } else if (kind == ModelVisEmitter && index < fx.clouds.size()) {
        // Takes effect at the next cloud step and stops new particles only, whereas lights and
        // cloth are switched at once.
        fx.clouds[index].emitting = on;
    } else if (kind == ModelVisCloth && index < fx.cloths.size() && m->mainModel) {
        GrModelSetPartEnabled(m->mainModel, uint32_t(m->geom->geosets.size() + fx.clouds.size()) + index, on);
    }
}

void ModelFxPlaceLight(CModelInstance* m, uint32_t light) {
    if (light >= m->fx.lights.size() || !m->fx.lights[light]) return;
    const uint8_t* r = m->geom->lights + 28 * light;
    float v[3];
    // The same three floats are a position for a point light and a direction for other types.
    Vec(r + 16, v);
    if (ModelLightType(r[0]) == GrLightPoint) GrLightSetPosition(m->fx.lights[light], v, 1);
    else GrLightSetDirection(m->fx.lights[light], v, 1);
}

void ModelFxPlaceLink(CModelInstance* m, uint32_t link) {
    // Several stages, even of different clouds, may share a link, so the search does not stop at
    // the first match.
    for (ModelFxCloud& c : m->fx.clouds)
        for (uint32_t k = 0; k < c.stageLinks.size(); ++k)
            if (c.stageLinks[k] == link) CaptureStage(c, k);
}

bool ModelFxStep(CModelInstance* m, int32_t n, uint32_t updateFlags) {
    const ModelFxObjects& fx = m->fx;
    // Lights without animation need no step, so an instance with only those returns early.
    if (fx.clouds.empty() && fx.cloths.empty() && fx.lightnings.empty() && fx.streaks.empty() &&
        m->geom->lightAnims.empty())
        return false;
    // Only clouds decide the answer; moving cloth, lightning or streaks do not make the instance
    // active. Flag 0x4 keeps the clouds from emitting but not from being updated.
    const bool active = StepClouds(m, n, updateFlags & 0x4);
    StepCloth(m, n, updateFlags);
    StepLightning(m, n);
    if (m->geom->segmentCount) StepStreaks(m, n);
    if (!m->geom->lightAnims.empty()) StepLights(m);
    return active;
}

float ModelFxStopEmitters(CModelInstance* m, bool stop) {
    float longest = 0.0f;
    for (ModelFxCloud& c : m->fx.clouds) {
        if (stop) {
            longest = std::max(longest, GrCloudStopEmitters(c.cloud));
            // With the lists empty, later steps pass no emitters and link or surface updates skip
            // this cloud, while its remaining particles still run out.
            c.stageLinks.clear();
            c.stageRecords.clear();
            c.surfaceStages.clear();
        } else if (GrCloudUpdate(c.cloud, 0.0f, 0, nullptr)) {
            // The update by 0 seconds moves nothing and is made for its answer, whether the cloud
            // is still active. The 1 is a yes, not a time.
            longest = std::max(longest, 1.0f);
        }
    }
    return longest;
}
