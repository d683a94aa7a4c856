// The character views' fixed tables: animation states, weapon animation sets with
// their letters and fallbacks, the movement rows by direction octant, the stance
// poses and the trigger kinds. Immutable data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t CharAnimStateCount = 63;
constexpr uint32_t CharAnimStateNone = 63;
// Special sequence ids of a state.
constexpr uint32_t CharSeqNone = 0xFFFFFFFFu;        // -1
constexpr uint32_t CharSeqCallerHeld = 0xFFFFFFFEu;  // -2
constexpr uint32_t CharSeqCallerNamed = 0xFFFFFFFDu; // -3
constexpr uint32_t CharSeqNoTable = 0xFFFFFFFCu;     // -4

constexpr uint8_t CharAnimOwnLetterOnly = 0x1;

struct CharAnimStateRow {
    uint32_t sequence;
    uint32_t second;
    int32_t priority;
    uint8_t flags;
    uint32_t setBits;
    uint32_t setBits2;
    uint32_t keepBits;
    uint32_t playFlags;
};
const CharAnimStateRow& CharAnimStateGet(uint32_t state);  // 0..62

constexpr uint32_t CharWeaponSetCount = 12;
struct WeaponAnimSet {
    char letter;
    uint8_t index;
    uint8_t fallbacks[7];
};
const WeaponAnimSet& CharWeaponSetGet(uint32_t set);  // 0..11

// Movement rows by octant (0 ahead, 4 back).
enum CharMoveRow : uint32_t {
    CharMoveStateFlag8 = 0,
    CharMoveSprint = 1,
    CharMoveRun = 2,
    CharMoveCombatRun = 3,
    CharMoveWalk = 4,
    CharMoveRowCount = 5,
};
uint32_t CharMoveState(CharMoveRow row, uint32_t octant);

constexpr uint32_t CharStancePoseCount = 7;
// 0 for pose 0 (none); a pose outside the table is the caller's to handle.
uint32_t CharStancePoseSequence(uint32_t pose);

constexpr uint32_t CharTriggerKindCount = 22;
constexpr uint32_t CharTriggerNoEvent = 22;
struct CharTriggerKindRow {
    uint32_t event;
    uint32_t pendingBit;
    uint8_t flushFires;
};
const CharTriggerKindRow& CharTriggerKindGet(uint32_t kind);  // 0..21

// Trigger kinds by name.
enum CharTrigger : uint32_t {
    CharTrigLeaveCombat = 1,
    CharTrigNock = 2,
    CharTrigSequenceEnd = 3,
    CharTrigHeldAttack = 4,
    CharTrigHeldCast = 5,
    CharTrigImpact = 6,
    CharTrigRelease = 7,
    CharTrigEarlyImpact = 8,
    CharTrigFidget = 9,
    CharTrigFootstep = 10,
    CharTrigHitFlashEnd = 13,
    CharTrigProjectile = 14,
    CharTrigPickup = 16,
    CharTrigWeaponSound = 18,
    CharTrigGetUp = 19,
    CharTrigUnlinkFaded = 21,
};
