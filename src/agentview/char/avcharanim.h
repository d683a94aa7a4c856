// Character animation choice: the animation set of a model file (its sequence groups,
// link locations, lookup memo and random idles) in a cache shared by every view, the
// state-to-sequence lookup through weapon letters and fallbacks, and the decisions a
// character view takes each frame or when a sequence ends: movement and idle states,
// what follows an ended state, the animation flags of a state change, attack timing,
// fidget delays and knock-down timing. Game thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/time/handle.h"

using HModel = Handle;

constexpr uint32_t CharAnimMemoCount = 63 * 12;
// Memo entries hold the group index + 1; none is kept apart from every group index.
constexpr uint16_t CharAnimMemoNone = 0xFFFF;

struct CharSeqGroup {
    uint32_t id, first, count;
};

struct CharAnimSet {
    std::u16string name;  // the model file, compared without case
    std::vector<CharSeqGroup> groups;  // sorted by id
    std::vector<uint32_t> links;       // sorted
    uint16_t memo[CharAnimMemoCount] = {};  // 0 not looked up
    std::vector<uint32_t> randomIdles;
    uint32_t refs = 0;
    uint32_t releasedAt = 0;
    bool released = false;
};

// The random-idle candidates (every one has (id - 0x30000000) mod 23 = 4).
constexpr uint32_t CharRandomIdleCount = 6;
extern const uint32_t CharRandomIdleIds[CharRandomIdleCount];

// A set from a sequence list in index order and the link ids.
void CharAnimSetFill(CharAnimSet* set, const std::vector<uint32_t>& sequences, const std::vector<uint32_t>& links,
                     bool wantRandomIdle);
const CharSeqGroup* CharAnimSetGroup(const CharAnimSet* set, uint32_t id);

// ---- the cache ----
CharAnimSet* CharAnimSetAcquire(HModel model, bool wantRandomIdle);
void CharAnimSetRelease(CharAnimSet* set);
// At most every 15 s: frees the released sets older than 60 s.
void CharAnimSetPurge();
void CharAnimSetClearAll();
uint32_t CharAnimSetCachedCount();
// The millisecond clock the cache ages sets by (null: the executive's).
void CharAnimSetUseClock(uint32_t (*now)());

struct CharSeqFound {
    bool found;
    uint32_t id;    // 0xFFFFFFFF when not found
    int32_t index;  // -1 when not found
};
CharSeqFound CharAnimSetLookup(CharAnimSet* set, uint32_t weaponSet, uint32_t state);
CharSeqFound CharAnimSetLookupSkill(const CharAnimSet* set, uint32_t weaponSet, uint32_t baseId);
// A random id of the random-idle list, or -1 (0xFFFFFFFF) when it is empty.
uint32_t CharAnimSetRandomIdle(const CharAnimSet* set);
bool CharAnimSetHasLink(const CharAnimSet* set, uint32_t linkId);

// ---- decisions ----
// The animation flags after moving from state `from` (63 none) to `to`.
uint32_t CharAnimFlagsAfter(uint32_t animFlags, uint32_t from, uint32_t to);
// Playback scale for a natural duration and a wanted one (infinite: 1); above 50 the
// answer is 1 and limited is set.
float CharAnimScaleFor(float natural, float duration, bool* limited);

// Direction octant 0..7 of a velocity against a facing (both in the ground plane).
uint32_t CharMoveOctant(float vx, float vy, float fx, float fy);
constexpr float CharSprintSq = 99225.0f, CharRunSq = 22500.0f;
struct CharMoveInput {
    float vx, vy, fx, fy;
    uint32_t baseFlags;   // view flags: 0x2000 and 0x4000 turning
    uint32_t shownState;  // shown server state bits
    bool player;
    bool combatStance;
};
uint32_t CharChooseMovement(const CharMoveInput& in);  // 63: standing

struct CharIdleInput {
    bool dead;
    uint32_t shownState;
    bool combatStance;
    bool appearance8000;
};
// r1 and r2 are random words (drawn only where the choice needs them).
uint32_t CharChooseIdle(const CharIdleInput& in, uint32_t r1, uint32_t r2);

// What follows an ended state.
enum class CharEndNext : uint32_t {
    Nothing,
    SameState,       // new random pick among equal ids
    SameSequence,    // same state and sequence
    Retime,          // the same sequence again, re-timed
    Idle,            // the idle choice
    MovementOrIdle,
    CombatThenMove,  // renew the combat stance, then movement or idle
    State,           // the state in `state`
    Finalise,        // the death is finalised
};
struct CharEndChoice {
    CharEndNext next;
    uint32_t state;
};
// rnd: a random word for state 3 in combat stance; priority and has57 for state 56.
CharEndChoice CharAfterEnd(uint32_t ended, bool combatStance, uint32_t rnd, int32_t priority, bool has57);

// Fidget delay in seconds for r in [0, 1).
float CharFidgetDelay(bool player, bool appearance200, float r);

// Attack timing from the sequence's event times (infinite when missing).
struct CharAttackInput {
    float hitEvent;      // event 1
    float releaseEvent;  // event 19
    float secondEvent;   // event 21
    float natural;       // the sequence's natural duration
    float duration;      // D
    bool secondKind;
    uint32_t weaponType;
};
struct CharAttackTrigger {
    float at;
    uint32_t kind;
};
struct CharAttackPlan {
    bool hold;          // state 35 plays for `wait` first
    float wait;
    float playDuration; // the attack sequence's duration (out duration)
    float impact;
    float streakTime;   // the streak's length when not held
    std::vector<CharAttackTrigger> triggers;  // in order of the plan
};
CharAttackPlan CharPlanAttack(const CharAttackInput& in);

// Knock-down over T seconds with the natural durations of states 56 and 58.
struct CharKnockPlan {
    bool onlyGetUp;   // the set lacks 56 or 58: state 58 plays over T
    float down, up;   // scaled durations
    float getUpAt;    // T - up
};
CharKnockPlan CharPlanKnockDown(float t, bool has56, bool has58, float d56, float d58);
