/*
 * Blends the settings of the regions around a focus point with the defaults and passes the result
 * on to post-processing, fog, wind, clouds, lights, sky and water. Each update gathers the
 * regions, sums their settings by weight into rows of floats, divides, and stores the rows into a
 * new settings value. That value is compared with the current one, so that several receivers hear
 * only of changes, and replaces it at the end. Rendering reads the current settings, so an update
 * belongs before it. The region list, query stamp and wind clock are shared by every environment
 * in the process.
 */
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "graphics/device/grdev.h"
#include "graphics/postproc/ppmanager.h"
#include "graphics/state/grdevstate.h"
#include "map/env/envhost.h"
#include "map/env/environment.h"

namespace {

// Time for the gusts, in the units of the update's seconds. It moves only when EnvUpdateWind runs,
// so it stands still while a steady wind is unchanged.
float g_windClock = 0;
TArray<EnvRegion*> g_collected{64};
uint32_t g_queryStamp = 0;

// The blended groups as rows of numbers; colour bytes are rounded when stored back.
enum EnvGroupId : uint32_t { EnvGPost, EnvGFog, EnvGLight, EnvGSky, EnvGWater, EnvGWind, EnvGroupCount };
// Indexed by EnvGroupId, so the order must match the enum.
constexpr uint32_t kGroupFlags[EnvGroupCount] = {EnvFlagPost, EnvFlagFog, EnvFlagLight,
                                                 EnvFlagSky,  EnvFlagWater, EnvFlagWind};
// The longest row, water: 9 numbers and two colours of 4 channels each.
constexpr uint32_t kMaxValues = 17;

// Sums of value times weight, with the sum of the weights; the blended value is v / weight.
struct EnvAcc {
    float weight = 0;
    float v[kMaxValues] = {};
};

// Writes a group as a row and returns its length. EnvStore reads the same places, so a change of
// order or a new value must be made in both. Textures, water kind, flags and level are left out of
// the rows; EnvUpdate takes them from a single region.
uint32_t EnvLoad(uint32_t group, const EnvSettings& s, float* o) {
    switch (group) {
    case EnvGPost:
        o[0] = s.post.level, o[1] = s.post.second, o[2] = s.post.first;
        o[3] = s.post.color.b, o[4] = s.post.color.g, o[5] = s.post.color.r;
        return 6;
    case EnvGFog:
        o[0] = s.fog.color.b, o[1] = s.fog.color.g, o[2] = s.fog.color.r;
        o[3] = s.fog.start, o[4] = s.fog.end, o[5] = s.fog.hazeLow, o[6] = s.fog.hazeHigh;
        return 7;
    case EnvGLight:
        o[0] = s.light.ambient.b, o[1] = s.light.ambient.g, o[2] = s.light.ambient.r;
        o[3] = s.light.ambientIntensity;
        o[4] = s.light.sun.b, o[5] = s.light.sun.g, o[6] = s.light.sun.r;
        o[7] = s.light.sunIntensity;
        return 8;
    case EnvGSky:
        o[0] = s.sky.horizonSize, o[1] = s.sky.hazeOffset, o[2] = s.sky.hazeFalloff;
        o[3] = s.sky.scroll1, o[4] = s.sky.scroll2, o[5] = s.sky.sunSize;
        return 6;
    case EnvGWater: {
        const EnvWaterGroup& w = s.water;
        const float f[] = {w.amplitude, w.patternScale, w.bumpStrength, w.bumpScroll, w.colorScale, w.colorScroll,
                           w.fresnel,   w.specular,     w.projection,   float(w.color1.b), float(w.color1.g),
                           float(w.color1.r), float(w.color1.a), float(w.color2.b), float(w.color2.g),
                           float(w.color2.r), float(w.color2.a)};
        std::memcpy(o, f, sizeof f);
        return 17;
    }
    default:
        o[0] = s.wind.azimuth, o[1] = s.wind.elevation, o[2] = s.wind.gust, o[3] = s.wind.speed;
        return 4;
    }
}

// Rounds by the current rounding mode, by default halves to even: 2.5 becomes 2. The bound is
// 255.5 because that would round to 256, which a byte cannot hold; negative values become 0.
uint8_t EnvByte(float v) {
    const float r = std::nearbyint(v);
    ED_ASSERT_MSG(v < 255.5f, "EnvUpdate: colour byte out of range");
    return static_cast<uint8_t>(r < 0 ? 0 : r);
}

// The inverse of EnvLoad. Fields that are not in the row keep what the target already had.
void EnvStore(uint32_t group, const float* v, EnvSettings* s) {
    switch (group) {
    case EnvGPost:
        s->post.level = v[0], s->post.second = v[1], s->post.first = v[2];
        // The colour is filled by position, so this relies on the members being declared in the
        // order b, g, r.
        s->post.color = {EnvByte(v[3]), EnvByte(v[4]), EnvByte(v[5])};
        return;
    case EnvGFog:
        s->fog.color = {EnvByte(v[0]), EnvByte(v[1]), EnvByte(v[2])};
        s->fog.start = v[3], s->fog.end = v[4], s->fog.hazeLow = v[5], s->fog.hazeHigh = v[6];
        return;
    case EnvGLight:
        s->light.ambient = {EnvByte(v[0]), EnvByte(v[1]), EnvByte(v[2])};
        s->light.ambientIntensity = v[3];
        s->light.sun = {EnvByte(v[4]), EnvByte(v[5]), EnvByte(v[6])};
        s->light.sunIntensity = v[7];
        return;
    case EnvGSky:
        s->sky.horizonSize = v[0], s->sky.hazeOffset = v[1], s->sky.hazeFalloff = v[2];
        s->sky.scroll1 = v[3], s->sky.scroll2 = v[4], s->sky.sunSize = v[5];
        return;
    case EnvGWater: {
        EnvWaterGroup& w = s->water;
        w.amplitude = v[0], w.patternScale = v[1], w.bumpStrength = v[2], w.bumpScroll = v[3];
        w.colorScale = v[4], w.colorScroll = v[5], w.fresnel = v[6], w.specular = v[7], w.projection = v[8];
        w.color1 = {EnvByte(v[9]), EnvByte(v[10]), EnvByte(v[11]), EnvByte(v[12])};
        w.color2 = {EnvByte(v[13]), EnvByte(v[14]), EnvByte(v[15]), EnvByte(v[16])};
        return;
    }
    default: s->wind = {v[0], v[1], v[2], v[3]}; return;
    }
}

// May be called repeatedly for one group; the sums stay unscaled until EnvUpdate divides by the
// weight.
void EnvAccumulate(EnvAcc* acc, uint32_t group, const EnvSettings& s, float w) {
    float row[kMaxValues];
    const uint32_t n = EnvLoad(group, s, row);
    for (uint32_t i = 0; i < n; ++i) acc->v[i] += row[i] * w;
    acc->weight += w;
}

// Leaves the candidate regions in g_collected, or an empty list when the partition is not set up.
// They come from whole cells, so a candidate need not reach the focus; EnvRegionWeight decides
// that later.
void EnvCollect(Environment* env, const Vec3& focus) {
    g_collected.Truncate(0);
    Partition* p = &env->partition;
    if (!p->initialised) return;
    // A 16 by 16 rectangle with the focus at its low corner, not at its centre.
    PartitionCollectCells(p, PartitionRectToCells(p, WorldRect{focus.x, focus.y, focus.x + 16, focus.y + 16}));
    const uint32_t stamp = ++g_queryStamp;
    for (PartitionCell* cell : p->result) {
        for (IPartition::Tag& tag : cell->tags) {
            auto* region = static_cast<EnvRegion*>(tag.object);
            // A region can be tagged in several cells. Its stamp equals this query's number once
            // it has been taken, so it is added once and its weight is not counted twice.
            if (region->entry.stamp[0] == stamp) continue;
            region->entry.stamp[0] = stamp;
            g_collected.Add(region);
        }
    }
}

// A zero vector comes back unchanged, which avoids a division by zero.
Vec3 EnvNormalised(Vec3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// Keeps the steady direction for the clouds and water and gives the host the gusty one, scaled by
// the speed.
void EnvUpdateWind(Environment* env, const EnvWindGroup& w, float seconds) {
    g_windClock += seconds;
    const float t = g_windClock;
    // Two sines of different frequency make the horizontal gust direction wander.
    const Vec3 g = EnvNormalised({std::sin(2.223f * t), std::sin(3.223f * t + 0.1243123f), 0});
    // A unit vector from angles in radians; azimuth 0 and elevation 0 give (1, 0, 0).
    const Vec3 d{std::cos(w.elevation) * std::cos(w.azimuth), std::cos(w.elevation) * std::sin(w.azimuth),
                 std::sin(w.elevation)};
    env->windDirection = d;
    // Gust 0 gives the steady direction and gust 1 the wandering one. The mix is made unit length
    // again so that gusts turn the wind without changing its speed; if the two cancel out, the
    // result is zero and there is no wind for that update.
    const Vec3 mix = EnvNormalised({d.x + w.gust * (g.x - d.x), d.y + w.gust * (g.y - d.y), d.z + w.gust * (g.z - d.z)});
    if (EnvHost().setWind) EnvHost().setWind({mix.x * w.speed, mix.y * w.speed, mix.z * w.speed});
}

// Alpha is in the top byte: r 255, g 128, b 0 with a 255 gives 0xFFFF8000.
uint32_t EnvArgb(EnvColor c, uint8_t a) { return uint32_t(a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

// The water may be null, which skips the whole water part and leaves reflectionNeeded as it was.
void EnvUpdate(Environment* env, void* water, float seconds, const Vec3& focus, const Vec3& direction) {
    ED_ASSERT(env);
    if (env->show && EnvHost().showUpdate) EnvHost().showUpdate(env->show, focus, seconds, direction);
    // The clouds and the sky get their entries anew on each update; without this the weights would
    // pile up.
    env->clouds.entries.Truncate(0);
    env->sky.entries.Truncate(0);
    const EnvSettings& def = env->defaults.s;
    const EnvSettings* bestCloud = &def;
    const EnvSettings* bestSky = &def;
    const EnvSettings* bestWater = &def;
    // Starting at -1 lets even a region of weight 0 win over the defaults.
    float bestCloudW = -1, bestSkyW = -1, bestWaterW = -1, total = 0;
    EnvAcc acc[EnvGroupCount];

    EnvCollect(env, focus);
    for (EnvRegion* r : g_collected) {
        float w = 0;
        // A region whose tag has bit 0 set adds neither settings nor weight.
        if (r->tag && (r->tag->flags & 1u)) continue;
        if (!EnvRegionWeight(*r, {focus.x, focus.y}, &w)) continue;
        const uint32_t f = r->s.flags;
        // The comparison is strict, so of equally heavy regions the first one collected wins.
        if (w > bestCloudW && (f & EnvFlagCloud)) bestCloud = &r->s, bestCloudW = w;
        if (w > bestSkyW && (f & EnvFlagSky)) bestSky = &r->s, bestSkyW = w;
        if (w > bestWaterW && (f & EnvFlagWater)) bestWater = &r->s, bestWaterW = w;
        // A region without clouds or sky of its own still adds its weight, under the default's key
        // -1, so the entries sum to the same total as the regions.
        EnvCloudAddWeight(&env->clouds, (f & EnvFlagCloud) ? r->index : -1, w);
        EnvSkyAddWeight(&env->sky, (f & EnvFlagSky) ? r->index : -1, w);
        total += w;
        // Likewise, a group the region does not define is counted with the default values at the
        // region's weight.
        for (uint32_t g = 0; g < EnvGroupCount; ++g)
            EnvAccumulate(&acc[g], g, (f & kGroupFlags[g]) ? r->s : def, w);
    }

    EnvSettings next = def;
    // Weights of 1 or more are scaled down to sum to 1: 0.5 and 1.5 become 0.25 and 0.75. Below 1
    // the default takes the rest, so a lone region at 0.3 leaves it 0.7.
    if (total >= 1) {
        for (EnvEntry& e : env->clouds.entries) e.weight /= total;
        for (EnvEntry& e : env->sky.entries) e.weight /= total;
    } else {
        EnvCloudAddWeight(&env->clouds, -1, 1 - total);
        EnvSkyAddWeight(&env->sky, -1, 1 - total);
    }
    for (uint32_t g = 0; g < EnvGroupCount; ++g) {
        // The same rule for the rows, which also keeps the divisor from being 0. A fog start of
        // 100 at weight 0.25 over a default of 500 gives 25 + 375 = 400.
        if (acc[g].weight < 1) EnvAccumulate(&acc[g], g, def, 1 - acc[g].weight);
        float row[kMaxValues];
        // Called for the row's length; the values it loads are overwritten by the next line.
        const uint32_t n = EnvLoad(g, def, row);
        for (uint32_t i = 0; i < n; ++i) row[i] = acc[g].v[i] / acc[g].weight;
        EnvStore(g, row, &next);
    }
    // What is not blended comes whole from the heaviest region that has the group, or from the
    // defaults if there is none.
    next.cloud = bestCloud->cloud;
    next.sky.sunTexture = bestSky->sky.sunTexture;
    next.water.kind = bestWater->water.kind;
    next.water.flags = bestWater->water.flags;
    next.water.level = bestWater->water.level;
    // A region's water without a texture falls back to the default one, whereas a sky without a
    // sun texture keeps none.
    next.water.colorTexture = bestWater->water.colorTexture ? bestWater->water.colorTexture : def.water.colorTexture;
    next.water.bumpTexture = bestWater->water.bumpTexture ? bestWater->water.bumpTexture : def.water.bumpTexture;

    PostProcSetBloomBase(0, next.post.level);
    const ArgbColor postColor = EnvArgb(next.post.color, 255);
    PostProcSetColorBase(&postColor, next.post.first, next.post.second);
    PostProcUpdate(seconds);

    EnvSettings& cur = env->current;
    const float scale = EnvGetFogScale();
    if (GrDevExists()) {
        // The fog scale is not part of the settings, so it is remembered and compared separately;
        // otherwise a new scale would not reach the device until the fog itself changed.
        if (scale != env->fogScaleApplied || !(next.fog.color == cur.fog.color) || next.fog.start != cur.fog.start ||
            next.fog.end != cur.fog.end) {
            const uint32_t fog = EnvArgb(next.fog.color, 255);
            GrDevSetFog(nullptr, &fog, next.fog.start * scale, next.fog.end * scale);
        }
        if (next.fog.hazeLow != cur.fog.hazeLow || next.fog.hazeHigh != cur.fog.hazeHigh)
            GrDevSetHaze(nullptr, -next.fog.hazeLow, -next.fog.hazeHigh);
    }
    // Gusts move with time and need a call on each update, while a steady wind is sent only when
    // its settings change.
    if (next.wind.gust > 0 || std::memcmp(&next.wind, &cur.wind, sizeof next.wind) != 0)
        EnvUpdateWind(env, next.wind, seconds);

    // After the wind, so that the clouds drift by this update's direction. The lights come before
    // the water, which reads their sun direction.
    EnvCloudUpdate(&env->clouds, seconds, env->windDirection);
    EnvLightUpdate(&env->lights, direction, cur.light, next.light);
    EnvSkyUpdate(&env->sky, seconds, env, next);

    if (water) {
        // Textures are compared by pointer, not by text, and the host gets an empty string in
        // place of null.
        if (next.water.colorTexture != cur.water.colorTexture && EnvHost().waterSetColorTexture)
            EnvHost().waterSetColorTexture(water, next.water.colorTexture ? next.water.colorTexture : u"");
        if (next.water.bumpTexture != cur.water.bumpTexture && EnvHost().waterSetBumpTexture)
            EnvHost().waterSetBumpTexture(water, next.water.bumpTexture ? next.water.bumpTexture : u"");
        const EnvWaterGroup& w = next.water;
        // The horizontal part of the wind alone; a vertical wind gives (0, 0).
        const Vec3 h = EnvNormalised({env->windDirection.x, env->windDirection.y, 0});
        const EnvWaterParams params{w.level,    EnvDomeRadius, w.amplitude, w.patternScale, w.bumpStrength,
                                    w.bumpScroll, w.colorScale, w.colorScroll, w.fresnel,    w.specular,
                                    w.projection, {h.x, h.y},   w.color1,      w.color2};
        // The intensity scales each channel and the product must stay below 255.5: 200 at 1.2
        // gives 240.
        const float i = next.light.sunIntensity;
        const EnvColor spec{EnvByte(next.light.sun.b * i), EnvByte(next.light.sun.g * i),
                            EnvByte(next.light.sun.r * i)};
        env->reflectionNeeded = EnvHost().waterUpdate
                                    ? EnvHost().waterUpdate(water, focus, seconds, env->lights.sunDirection, spec, params)
                                    : 0;
    }
    // Last, because the comparisons above and the light update need the previous settings.
    cur = next;
    env->fogScaleApplied = scale;
}

// Draws nothing itself: clouds, sky and then the show are each given the caller's list of models.
void EnvRender(Environment* env, const Vec3& eye, TArray<void*>* models) {
    ED_ASSERT(env && models);
    EnvCloudRender(&env->clouds, eye, models);
    EnvSkyRender(&env->sky, env->current.sky.horizonSize, env->current.sky.hazeOffset, env->current.sky.hazeFalloff,
                 models);
    if (env->show && EnvHost().showRender) EnvHost().showRender(env->show, models);
}
