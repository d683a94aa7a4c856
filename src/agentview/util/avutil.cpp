/*
 * Maps sequence ids to aliases, sequence indices and timings, and gives the views small geometry,
 * naming and logging helpers. An id may first pass through the alias table, found by a hash built
 * on first use; AvSeqFind then yields an index into one model, which the duration and event-time
 * queries take, -1 included. Link positions go through one shared scratch vector that is empty
 * between calls. Debug lines wait in a map, keyed by a number, until the decode callback logs
 * them.
 */
#include "agentview/util/avutil.h"

#include <cmath>
#include <cstdarg>
#include <limits>
#include <map>
#include <string>

#include "agentview/mapops/avmapops.h"
#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/time/rand.h"
#include "frame/api/frapi.h"
#include "frame/start/frstart.h"
#include "model/link/mdllink.h"
#include "model/seq/mdlseq.h"
#include "text/skill/constskill.h"
#include "text/strings/textdecode.h"
#include "text/text/text.h"

namespace {

constexpr AvSeqAliasRow kAvSeqAliases[AvSeqAliasRowCount] = {
#include "agentview/util/avseqalias_data.inc"
};

// A power of two, so masking with kAvAliasSlots - 1 wraps the probe, and larger than the 57 rows,
// so a free slot remains to end a search.
constexpr uint32_t kAvAliasSlots = 128;
constexpr float kAvPi = 3.14159265358979f;

// Open addressing with linear probing over the table hash of the 4-byte id.
struct AvAliasHash {
    int32_t slot[kAvAliasSlots];
    AvAliasHash() {
        for (int32_t& s : slot) s = -1;
        for (uint32_t row = 0; row < AvSeqAliasRowCount; ++row) {
            uint32_t at = HashInit(&kAvSeqAliases[row].id, 4) & (kAvAliasSlots - 1);
            while (slot[at] != -1) at = (at + 1) & (kAvAliasSlots - 1);
            slot[at] = static_cast<int32_t>(row);
        }
    }
    const AvSeqAliasRow* Find(uint32_t id) const {
        uint32_t at = HashInit(&id, 4) & (kAvAliasSlots - 1);
        // An empty slot ends the search, because insertion would have filled it and nothing is
        // removed later.
        for (uint32_t n = 0; n < kAvAliasSlots && slot[at] != -1; ++n, at = (at + 1) & (kAvAliasSlots - 1))
            if (kAvSeqAliases[slot[at]].id == id) return &kAvSeqAliases[slot[at]];
        return nullptr;
    }
};

const AvAliasHash& AvAliases() {
    static const AvAliasHash hash;
    return hash;
}

std::vector<Vec3>& AvLinkScratch() {
    static std::vector<Vec3> scratch;
    return scratch;
}

}  // namespace

const AvSeqAliasRow* AvSeqAliasRows() { return kAvSeqAliases; }

// Each true comparison takes 1 off (4 for v): b stays 98, s goes from 115 to 114, w from 119 to
// 117, and v from 118 to 112.
uint32_t AvSeqLetterCode(char c) {
    const uint32_t v = static_cast<uint8_t>(c);
    return v - 4 * (c == 'v') - (c > 'y') - (c == 'z') - (c > 'u') - (c > 'j');
}

// The unsigned arithmetic is meant to wrap: id 0 with letter b gives 98 - 0x20000061 = 0xE0000001.
uint32_t AvSeqDerivedId(uint32_t id, char c) { return 23u * id + AvSeqLetterCode(c) - 0x20000061u; }

void AvSeqAliasPairs(std::vector<std::pair<uint32_t, uint32_t>>* out) {
    for (const AvSeqAliasRow& row : kAvSeqAliases) {
        if (row.target == AvSeqNone) continue;
        for (const char* c = AvSeqWeaponLetters; *c; ++c) out->push_back({AvSeqDerivedId(row.id, *c), row.target});
    }
}

void AvSeqRegisterAliases() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    AvSeqAliasPairs(&pairs);
    ModelSetSequenceAliases(static_cast<uint32_t>(pairs.size()), pairs.data());
}

uint32_t AvSeqAlias(uint32_t id, uint32_t variant) {
    ED_ASSERT_MSG(variant <= 2, "AvSeqAlias: variant above 2");
    if (variant == 0) return id;
    const AvSeqAliasRow* row = AvAliases().Find(id);
    if (!row) return AvSeqNone;
    return variant == 1 ? row->variant1 : row->variant2;
}

int32_t AvSeqFind(HModel model, uint32_t id, uint32_t variant) {
    uint32_t count = 0, first = 0;
    ModelFindSequences(model, id, &count, &first);
    if (count == 0) return -1;
    if (count == 1) return static_cast<int32_t>(first);
    // Matches lie in a row from first on. With 3 of them, variant 2 picks first + 1 and variant 4
    // wraps round to first; a single match has returned above without drawing a random number.
    const uint32_t pick = variant ? (variant - 1) % count : static_cast<uint32_t>(RandUIntThread() % count);
    return static_cast<int32_t>(first + pick);
}

float AvSeqDuration(HModel model, int32_t index) {
    if (index < 0) return 1.0f;
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(model, static_cast<uint32_t>(index), &info);
    return info.duration;
}

float AvSeqEventTime(HModel model, int32_t index, uint32_t key) {
    constexpr float kNever = std::numeric_limits<float>::infinity();
    if (index < 0) return kNever;
    uint32_t count = 0;
    const ModelSeqEvent* events = ModelGetSequenceExtra(model, static_cast<uint32_t>(index), &count);
    for (uint32_t i = 0; i < count; ++i)
        if (events[i].code == key) return events[i].time;
    return kNever;
}

bool AvGetLinkPosition(HModel model, uint32_t linkId, Vec3* out) { return AvGetLinkPositions(model, linkId, 1, out); }

bool AvGetLinkPositions(HModel model, uint32_t linkId, uint32_t count, Vec3* out) {
    std::vector<Vec3>& scratch = AvLinkScratch();
    // One vector serves each call, so a nested call would mix its positions with the outer one's.
    // The clear below restores the empty state but keeps the capacity.
    ED_ASSERT_MSG(scratch.empty(), "AvGetLinkPositions: the link scratch is in use");
    ModelGetLinkPositions(model, linkId, &scratch, nullptr);
    const bool enough = scratch.size() >= count && !scratch.empty();
    // On failure a single position is zeroed, while for larger counts out stays as it was.
    if (enough)
        for (uint32_t i = 0; i < count; ++i) out[i] = scratch[i];
    else if (count == 1)
        *out = {0, 0, 0};
    scratch.clear();
    return enough;
}

// Swapping with a temporary releases the memory, where clear would keep the capacity.
void AvUtilShutdown() { std::vector<Vec3>().swap(AvLinkScratch()); }

Vec3 AvPointToWorld(const PathPosition& at) {
    float ground = 0;
    AvMap().altitude(at, 1.0f, &ground, nullptr);
    return {at.x, at.y, ground};
}

// One step is enough for the difference of two angles already within pi of zero: 3.0 - (-3.0) =
// 6.0 becomes about -0.283.
float AvNormalizeAngle(float angle) {
    if (angle > kAvPi) return angle - 2 * kAvPi;
    if (angle < -kAvPi) return angle + 2 * kAvPi;
    return angle;
}

// Intersects the ray with the circle in plan, then compares heights at both crossings. A ray
// misses by height only if it is below the cylinder at both or above it at both, so one that
// enters through an end cap still counts, with t0, the side crossing, as its distance. The
// distance changes only on a hit.
bool AvRayHitsCylinder(const Vec2& centre, const Vec3& origin, AvCylinderRay* ray) {
    float t0 = 0, t1 = 0;
    const Vec2 dir{ray->direction.x, ray->direction.y};
    if (!RayCircleIntersect({centre.x, centre.y, ray->radius}, {origin.x, origin.y}, dir, &t0, &t1)) return false;
    if (t0 > ray->distance) return false;
    const float lo = std::min(ray->bottom, ray->top), hi = std::max(ray->bottom, ray->top);
    const float z0 = origin.z + t0 * ray->direction.z, z1 = origin.z + t1 * ray->direction.z;
    if ((z0 < lo && z1 < lo) || (z0 > hi && z1 > hi)) return false;
    ray->distance = t0;
    return true;
}

const char16_t* AvSkillName(uint32_t skill) {
    if (skill >= ConstSkillNone) return nullptr;
    const SkillRow* row = ConstGetSkill(skill);
    return row ? TextEncodeString(row->name) : nullptr;
}

void AvLogf(int32_t level, const char16_t* format, ...) {
    char16_t text[256];
    va_list args;
    va_start(args, format);
    StrVPrintf(text, 256, format, args);
    va_end(args);
    // Passed through %s so that percent signs in the finished text are not read as a format.
    LogPrintf(level, u"%s", text);
}

namespace {

constexpr TextStringId kAvDebugJoin = 1864;

struct AvDebugLine {
    int32_t level;
    std::u16string plain;
};
struct AvDebugLines {
    uint32_t next = 1;
    std::map<uint32_t, AvDebugLine> waiting;
};
AvDebugLines& AvDebug() {
    static AvDebugLines lines;
    return lines;
}

void AvDebugDecoded(void* user, const char16_t* text) {
    auto& waiting = AvDebug().waiting;
    // The user word carries the line's id, not an address, so an id that is no longer waiting is
    // simply ignored.
    const auto it = waiting.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)));
    if (it == waiting.end()) return;
    // A text whose strings could not be had decodes empty: the line still says what happened.
    LogPrintf(it->second.level, u"%s", text && text[0] ? text : it->second.plain.c_str());
    waiting.erase(it);
}

}  // namespace

void AvShowDebugTextV(int32_t level, const char16_t* name, const char16_t* format, va_list args) {
    char16_t text[256];
    StrVPrintf(text, 256, format, args);
    if (!name || !name[0]) {
        LogPrintf(level, u"%s", text);
        return;
    }
    AvDebugLines& lines = AvDebug();
    const uint32_t id = lines.next++;
    // Stored before the request, since a decode that finishes at once calls AvDebugDecoded inside
    // TextDecodeRequest and must find the entry.
    lines.waiting[id] = {level, text};
    const char16_t* joined = TextEncodeStringArgs(kAvDebugJoin, TextParamSeg1, name, TextParamStr2, text);
    TextDecodeRequest(joined, &AvDebugDecoded, reinterpret_cast<void*>(uintptr_t{id}));
}

void AvShowDebugText(int32_t level, const char16_t* name, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    AvShowDebugTextV(level, name, format, args);
    va_end(args);
}

uint32_t AvDebugTextPendingCount() { return static_cast<uint32_t>(AvDebug().waiting.size()); }

void AvNotifyFrames(uint32_t code, const uintptr_t* words, uint32_t count) {
    (void)count;
    if (!FrIsInitialized()) return;
    FrNotify(code, const_cast<uintptr_t*>(words), nullptr);
}
