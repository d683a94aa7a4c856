/*
 * Collapses a model's sequence list into a table of groups sorted by id, shares that table between
 * holders through a counted cache, and answers which sequence a state should play. The lookup
 * walks sequence, alias and weapon letter in a fixed order and remembers the resulting group in
 * the set itself, so holders of one set profit from each other's searches. Acquire and release
 * must pair up, since the count alone tells the purge what may age out. The decision functions
 * further down hold no state: they work from their arguments and the state tables, and random
 * words come in as parameters.
 */
#include "agentview/char/avcharanim.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "agentview/char/avchartables.h"
#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/time/rand.h"
#include "model/link/mdllink.h"
#include "model/seq/mdlseq.h"
#include "model/instance/mdlinstance.h"

const uint32_t CharRandomIdleIds[CharRandomIdleCount] = {0x3036F616, 0x313AC9D1, 0x358F8A7B,
                                                         0x48A1B171, 0x5E4178FF, 0xBEC590C6};

namespace {

constexpr uint32_t kCharAnimPurgeEveryMs = 15000;
constexpr uint32_t kCharAnimKeepMs = 60000;
constexpr uint32_t kCharMaxGroups = 65535;

// Process-wide state behind the acquire, release and purge calls. The map owns the sets through
// unique_ptr, so a set's address stays put when the map rehashes and holders can keep raw
// pointers.
struct CharAnimCache {
    std::unordered_map<std::u16string, std::unique_ptr<CharAnimSet>> sets;
    uint32_t lastPurge = 0;
    bool purged = false;
    uint32_t (*clock)() = nullptr;
};

CharAnimCache& CharAnimCacheGet() {
    static CharAnimCache cache;
    return cache;
}

uint32_t CharAnimNow() {
    CharAnimCache& c = CharAnimCacheGet();
    return c.clock ? c.clock() : ExeTimeGetMs();
}

// A set belongs to the model's animation source, which a file name does not always
// name: combined models and unnamed ones have none, and two of them may stand on
// different skeletons. The set is made of the sequence and link ids alone, so they
// (with the idle choice) key it beside the case-blind name.
std::u16string CharAnimKey(const std::u16string& name, const std::vector<uint32_t>& ids,
                           const std::vector<uint32_t>& links, bool wantRandomIdle) {
    std::u16string key;
    // Two counts of two units each and the idle mark make the 5; each id adds two more units.
    key.reserve(5 + name.size() + 2 * (ids.size() + links.size()));
    const auto put = [&key](uint32_t w) {
        key += static_cast<char16_t>(w & 0xFFFF);
        key += static_cast<char16_t>(w >> 16);
    };
    // The counts first: every key reads back one way.
    put(static_cast<uint32_t>(ids.size()));
    put(static_cast<uint32_t>(links.size()));
    key += wantRandomIdle ? u'r' : u'-';
    for (char16_t ch : name) key += (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
    for (uint32_t id : ids) put(id);
    for (uint32_t id : links) put(id);
    return key;
}

bool CharIsSpecialId(uint32_t id) { return id >= CharSeqNoTable; }

// Members of a group sit next to each other in the model's list, so first plus an offset below
// count stays inside it. A group of one draws no random number.
int32_t CharPickIndex(const CharSeqGroup& g) {
    uint32_t index = g.first;
    if (g.count >= 2) index += RandUIntThread() % g.count;
    return static_cast<int32_t>(index);
}

}  // namespace

// Only neighbouring equal ids form a group: the list 5, 5, 9 gives {5, 0, 2} and {9, 2, 1}. A set
// can be filled again, because everything derived from the old list is replaced here.
void CharAnimSetFill(CharAnimSet* set, const std::vector<uint32_t>& sequences, const std::vector<uint32_t>& links,
                     bool wantRandomIdle) {
    set->groups.clear();
    for (uint32_t i = 0; i < sequences.size();) {
        uint32_t j = i + 1;
        while (j < sequences.size() && sequences[j] == sequences[i]) ++j;
        if (set->groups.size() < kCharMaxGroups) set->groups.push_back({sequences[i], i, j - i});
        i = j;
    }
    // An id that occurs in two separate runs yields two groups. The stable sort keeps the earlier
    // run in front, and that is the one CharAnimSetGroup finds.
    std::stable_sort(set->groups.begin(), set->groups.end(),
                     [](const CharSeqGroup& a, const CharSeqGroup& b) { return a.id < b.id; });
    set->links = links;
    std::sort(set->links.begin(), set->links.end());
    // Memo entries are indices into groups, so old ones would point at the wrong group after a
    // refill.
    std::fill(std::begin(set->memo), std::end(set->memo), uint16_t{0});
    set->randomIdles.clear();
    if (!wantRandomIdle) return;
    for (const CharSeqGroup& g : set->groups) {
        // A cheap test that spares most ids the list search. The subtraction wraps for ids below
        // 0x30000000, which does no harm because the search below decides.
        if ((g.id - 0x30000000u) % 23u != 4u) continue;
        if (std::find(std::begin(CharRandomIdleIds), std::end(CharRandomIdleIds), g.id) != std::end(CharRandomIdleIds))
            set->randomIdles.push_back(g.id);
    }
}

// Needs groups sorted by id. The pointer leads into the vector and is good only until the set is
// refilled or freed.
const CharSeqGroup* CharAnimSetGroup(const CharAnimSet* set, uint32_t id) {
    auto it = std::lower_bound(set->groups.begin(), set->groups.end(), id,
                               [](const CharSeqGroup& g, uint32_t v) { return g.id < v; });
    return it != set->groups.end() && it->id == id ? &*it : nullptr;
}

// ---- the cache ----

CharAnimSet* CharAnimSetAcquire(HModel model, bool wantRandomIdle) {
    // Purging comes before the search, so an aged set is dropped and rebuilt rather than erased
    // after it was found.
    CharAnimSetPurge();
    char16_t name[260] = {};
    ModelGetFileName(model, 260, name);
    std::vector<uint32_t> ids, links;
    ModelGetSequenceIds(model, &ids);
    ModelGetLinkIds(model, &links);
    const std::u16string key = CharAnimKey(name, ids, links, wantRandomIdle);
    CharAnimCache& c = CharAnimCacheGet();
    auto it = c.sets.find(key);
    if (it == c.sets.end()) {
        auto set = std::make_unique<CharAnimSet>();
        set->name = name;
        CharAnimSetFill(set.get(), ids, links, wantRandomIdle);
        set->refs = 1;  // the cache's own
        it = c.sets.emplace(key, std::move(set)).first;
    }
    CharAnimSet* set = it->second.get();
    // Taken up again before its time ran out, the set must lose its mark or the next purge would
    // free it while held.
    set->released = false;
    ++set->refs;
    return set;
}

void CharAnimSetRelease(CharAnimSet* set) {
    if (!set) return;
    ED_ASSERT_MSG(set->refs >= 2, "CharAnimSetRelease: set not held");
    // One reference left means only the cache holds the set. It is stamped rather than freed, so
    // its age counts from the last release and a quick return finds it ready.
    if (--set->refs == 1) {
        set->released = true;
        set->releasedAt = CharAnimNow();
    }
    CharAnimSetPurge();
}

void CharAnimSetPurge() {
    CharAnimCache& c = CharAnimCacheGet();
    const uint32_t now = CharAnimNow();
    // The flag lets the first purge run whatever the clock reads; without it, a zero lastPurge
    // would be compared as if it were a real time.
    if (c.purged && ExeTimeDiff(now, c.lastPurge) < static_cast<int32_t>(kCharAnimPurgeEveryMs)) return;
    c.purged = true;
    c.lastPurge = now;
    for (auto it = c.sets.begin(); it != c.sets.end();) {
        const CharAnimSet& s = *it->second;
        // A set exactly 60000 ms old stays. It can also outlive that age, since sweeps happen only
        // when a set is acquired or released or the purge is called directly.
        if (s.released && ExeTimeDiff(now, s.releasedAt) > static_cast<int32_t>(kCharAnimKeepMs))
            it = c.sets.erase(it);
        else
            ++it;
    }
}

// Destroys the sets whatever their count, so a pointer still held afterwards dangles; hence the
// check first.
void CharAnimSetClearAll() {
    CharAnimCache& c = CharAnimCacheGet();
    for (const auto& entry : c.sets)
        ED_ASSERT_MSG(entry.second->refs <= 1, "CharAnimSetClearAll: a view still holds an animation set");
    c.sets.clear();
    c.purged = false;
}

uint32_t CharAnimSetCachedCount() { return static_cast<uint32_t>(CharAnimCacheGet().sets.size()); }
void CharAnimSetUseClock(uint32_t (*now)()) { CharAnimCacheGet().clock = now; }

// ---- lookup ----

CharSeqFound CharAnimSetLookup(CharAnimSet* set, uint32_t weaponSet, uint32_t state) {
    ED_ASSERT_MSG(weaponSet < CharWeaponSetCount && state < CharAnimStateCount, "CharAnimSetLookup: out of range");
    uint16_t& memo = set->memo[state * CharWeaponSetCount + weaponSet];
    if (memo == 0) {
        // Set before the search, so a miss is remembered too, and the loops below run on for as
        // long as it stands.
        memo = CharAnimMemoNone;
        const CharAnimStateRow& row = CharAnimStateGet(state);
        const WeaponAnimSet& own = CharWeaponSetGet(weaponSet);
        // Own letter, the seven fallbacks, then the rest by index.
        uint8_t order[CharWeaponSetCount];
        uint32_t n = 0;
        // Fallbacks may repeat a set or name the own one. Marking them puts each index into order
        // once, which keeps n within the array.
        bool used[CharWeaponSetCount] = {};
        order[n++] = own.index;
        used[own.index] = true;
        for (uint8_t f : own.fallbacks)
            if (!used[f]) used[f] = true, order[n++] = f;
        for (uint8_t i = 0; i < CharWeaponSetCount; ++i)
            if (!used[i]) order[n++] = i;
        const uint32_t ids[2] = {row.sequence, row.second};
        for (uint32_t k = 0; k < 2 && memo == CharAnimMemoNone; ++k) {
            if (ids[k] == CharSeqNone || CharIsSpecialId(ids[k])) continue;
            // Letters turn fastest, then aliases, then sequences: the row's second sequence is
            // tried only after the first has failed under its aliases and the letters allowed.
            for (uint32_t v = 0; v < 3 && memo == CharAnimMemoNone; ++v) {
                const uint32_t base = AvSeqAlias(ids[k], v);
                if (base == AvSeqNone) continue;
                // The flag narrows only step 0 to the own letter; steps 1 and 2 still walk the
                // whole order.
                const uint32_t letters = (v == 0 && (row.flags & CharAnimOwnLetterOnly)) ? 1 : n;
                for (uint32_t l = 0; l < letters; ++l) {
                    const CharSeqGroup* g = CharAnimSetGroup(set, AvSeqDerivedId(base, CharWeaponSetGet(order[l]).letter));
                    if (!g) continue;
                    // Stored one higher because 0 means not looked up: the third group is kept as
                    // 3 and read back as groups[2].
                    memo = static_cast<uint16_t>(g - set->groups.data() + 1);
                    break;
                }
            }
        }
    }
    if (memo == CharAnimMemoNone) return {false, CharSeqNone, -1};
    const CharSeqGroup& g = set->groups[memo - 1u];
    return {true, g.id, CharPickIndex(g)};
}

// A shorter search than the state lookup: own letter, two fallbacks, then 'u', with no aliases and
// no memo. It returns the group's first index, so the same arguments give the same sequence.
CharSeqFound CharAnimSetLookupSkill(const CharAnimSet* set, uint32_t weaponSet, uint32_t baseId) {
    const WeaponAnimSet& own = CharWeaponSetGet(weaponSet);
    const char letters[4] = {own.letter, CharWeaponSetGet(own.fallbacks[0]).letter,
                             CharWeaponSetGet(own.fallbacks[1]).letter, 'u'};
    for (char letter : letters) {
        const CharSeqGroup* g = CharAnimSetGroup(set, AvSeqDerivedId(baseId, letter));
        if (g) return {true, g->id, static_cast<int32_t>(g->first)};
    }
    return {false, CharSeqNone, -1};
}

uint32_t CharAnimSetRandomIdle(const CharAnimSet* set) {
    if (set->randomIdles.empty()) return CharSeqNone;
    return set->randomIdles[RandUIntThread() % set->randomIdles.size()];
}

// Relies on the sort in CharAnimSetFill.
bool CharAnimSetHasLink(const CharAnimSet* set, uint32_t linkId) {
    return std::binary_search(set->links.begin(), set->links.end(), linkId);
}

// ---- decisions ----

uint32_t CharAnimFlagsAfter(uint32_t animFlags, uint32_t from, uint32_t to) {
    ED_ASSERT_MSG(to < CharAnimStateCount, "CharViewPlayState: state above 62");
    const CharAnimStateRow& r = CharAnimStateGet(to);
    // Bit 0x20 falls on a state change unless the new state's row keeps it.
    uint32_t clear = (r.keepBits & 0x20) ? 0u : 0x20u;
    // Only the old row's setBits are withdrawn; bits it raised through setBits2 stay.
    if (from != CharAnimStateNone) clear |= CharAnimStateGet(from).setBits;
    // Setting comes after clearing, so a bit that both states set survives the change.
    return (animFlags & ~clear) | r.setBits | r.setBits2;
}

float CharAnimScaleFor(float natural, float duration, bool* limited) {
    *limited = false;
    if (!std::isfinite(duration)) return 1.0f;
    const float scale = natural / duration;
    // A zero duration with a positive natural one divides to infinity and is caught here as well.
    // Exactly 50 still passes.
    if (scale > 50.0f) {
        *limited = true;
        return 1.0f;
    }
    return scale;
}

// The velocity must not be zero, as it is divided by its length, and the facing must have unit
// length for d to be a cosine. The limits are the cosines of 22.5 and 67.5 degrees, giving eight
// sectors of 45 degrees centred on the facing. With facing (1, 0), velocity (0, 1) has d = 0 and w
// = 1 and gives 6; (0, -1) gives 2.
uint32_t CharMoveOctant(float vx, float vy, float fx, float fy) {
    const float len = std::sqrt(vx * vx + vy * vy);
    const float ux = vx / len, uy = vy / len;
    const float d = ux * fx + uy * fy;
    const float w = uy * fx - ux * fy;
    if (d > 0.92388f) return 0;
    if (d < -0.92388f) return 4;
    const bool first = w >= 0.0f;
    if (d > 0.382683f) return first ? 7 : 1;
    if (d > -0.382683f) return first ? 6 : 2;
    return first ? 5 : 3;
}

uint32_t CharChooseMovement(const CharMoveInput& in) {
    const float s = in.vx * in.vx + in.vy * in.vy;
    // Standing still must leave here, before CharMoveOctant divides by the speed.
    if (s == 0.0f) {
        if (in.baseFlags & 0x2000) return 31;
        if (in.baseFlags & 0x4000) return 32;
        return CharAnimStateNone;
    }
    const uint32_t octant = CharMoveOctant(in.vx, in.vy, in.fx, in.fy);
    // Speeds are compared squared: 150 and 315 units are the run and sprint limits. State bit 0x8
    // overrides speed, and sprint overrides the combat stance. A non-player at 320 only runs.
    CharMoveRow row = CharMoveWalk;
    if (in.shownState & 0x8)
        row = CharMoveStateFlag8;
    else if (in.player && s >= CharSprintSq)
        row = CharMoveSprint;
    else if (s >= CharRunSq)
        row = in.combatStance ? CharMoveCombatRun : CharMoveRun;
    return CharMoveState(row, octant);
}

uint32_t CharChooseIdle(const CharIdleInput& in, uint32_t r1, uint32_t r2) {
    if (in.dead) return 61;
    if (in.shownState & 0x4000) return 0;
    if (in.shownState & 0x2000) return 1;
    // Out of combat, appearance8000 takes this branch one time in four. Inside it, five values of
    // eight give state 7 and three give state 3.
    if (in.combatStance || (in.appearance8000 && (r1 & 3u) == 3u)) return (r2 & 7u) < 5u ? 7 : 3;
    return 2;
}

CharEndChoice CharAfterEnd(uint32_t ended, bool combatStance, uint32_t rnd, int32_t priority, bool has57) {
    switch (ended) {
    case 0: case 1: case 2: case 35: case 36: case 37: case 38: case 39: case 40:
        return {CharEndNext::SameState, ended};
    case 3:
        // The same five-in-eight odds as in CharChooseIdle.
        if (combatStance) return {CharEndNext::State, (rnd & 7u) <= 4u ? 7u : 3u};
        return {CharEndNext::Idle, 0};
    case 4: case 5: case 6: case 7:
        // States 4 to 7 lead into 0 to 3, so 7 is followed by 3, which in combat draws between 7
        // and 3 again.
        return {CharEndNext::State, ended - 4};
    case 12: case 59: case 58:
        return {CharEndNext::Idle, 0};
    case 13: case 60:
        return {CharEndNext::SameSequence, ended};
    case 17: case 18: case 19: case 20: case 24: case 25: case 26: case 27: case 28: case 29: case 30:
        return {CharEndNext::Retime, ended};
    case 8: case 9: case 10: case 11: case 14: case 15: case 16: case 33: case 34: case 55:
        return {CharEndNext::MovementOrIdle, 0};
    case 56:
        if (priority <= 512 && has57) return {CharEndNext::State, 57};
        return {CharEndNext::Nothing, 0};
    case 57:
        // State 57 names itself, so it repeats for as long as its end is decided here.
        return {CharEndNext::State, 57};
    case 62:
        return {CharEndNext::Finalise, 0};
    default:
        // What remains outside 41 to 52, such as 31, 32 and the dead idle 61, has no successor.
        if (ended >= 41 && ended <= 52) return {CharEndNext::CombatThenMove, 0};
        return {CharEndNext::Nothing, 0};
    }
}

// Players wait 5 to 20 seconds, appearance200 60 to 400, others 5 to 15; the player test wins when
// both flags are set.
float CharFidgetDelay(bool player, bool appearance200, float r) {
    if (player) return 5.0f + 15.0f * r;
    if (appearance200) return 60.0f + 340.0f * r;
    return 5.0f + 10.0f * r;
}

// Fits the hit event to the impact time by delaying or rescaling the sequence. With duration 2 and
// secondKind off, impact is 1.0: a hit at 0.4 waits 0.6, while one at 1.25 is scaled by 0.8.
CharAttackPlan CharPlanAttack(const CharAttackInput& in) {
    const float inf = INFINITY;
    const float hit = std::isfinite(in.hitEvent) ? in.hitEvent : 0.001f;
    // Infinity marks an absent event. It stays non-finite through the shifts and scalings below,
    // and the isfinite tests then leave its trigger out.
    float release = in.weaponType == 5 ? in.releaseEvent : inf;
    const float launch = (in.secondKind ? 0.4f : 0.5f) * in.duration - 0.1f;
    const float impact = launch + 0.1f;
    float second = in.secondEvent;
    if (!std::isfinite(second)) second = in.secondKind ? in.duration * 0.3f + impact : inf;
    CharAttackPlan plan{};
    plan.impact = impact;
    // A hit less than 0.05 early, or late, is corrected by scaling instead of a wait.
    if (hit + 0.05f < impact) {
        plan.hold = true;
        plan.wait = impact - hit;
        release += plan.wait;
        second += plan.wait;
        plan.playDuration = in.duration;
        plan.triggers.push_back({plan.wait, CharTrigHeldAttack});
    } else {
        const float scale = impact / hit;
        plan.playDuration = in.natural * scale;
        release *= scale;
        second *= scale;
        plan.streakTime = impact;
    }
    // Triggers are appended in this fixed order, not sorted by time, so a later entry can carry an
    // earlier time.
    plan.triggers.push_back({launch, CharTrigWeaponSound});
    plan.triggers.push_back({launch + 0.05f, CharTrigEarlyImpact});
    plan.triggers.push_back({impact, CharTrigImpact});
    if (std::isfinite(release)) plan.triggers.push_back({release, CharTrigNock});
    if (std::isfinite(second)) {
        plan.triggers.push_back({std::max(second - 0.05f, 0.0f), CharTrigWeaponSound});
        plan.triggers.push_back({second, CharTrigRelease});
    }
    return plan;
}

CharKnockPlan CharPlanKnockDown(float t, bool has56, bool has58, float d56, float d58) {
    CharKnockPlan plan{};
    if (!has56 || !has58) {
        plan.onlyGetUp = true;
        plan.up = t;
        return plan;
    }
    // When both phases exceed t they shrink alike: 1.5 and 2.5 in t = 2 become 0.75 and 1.25, with
    // getting up at 0.75. When t is longer they keep their lengths and the spare time lies between
    // them: t = 6 gives getting up at 3.5.
    if (d56 + d58 > t) {
        const float k = t / (d56 + d58);
        d56 *= k;
        d58 *= k;
    }
    plan.down = d56;
    plan.up = d58;
    plan.getUpAt = t - d58;
    return plan;
}
