// The participants of one mission instance: members reachable by index and by a
// 32-bit key (keys may repeat), with optional player and guild details; the content
// masks derived from the account's content flags; and the mission-connection rule.
// A table belongs to the mission client that keeps it; no lock.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/containers/hash.h"

struct MsnTeamPlayer {
    uint32_t value;
    uint32_t value2;
    char16_t name[20];
};

struct MsnTeamGuild {
    uint32_t value;
    uint32_t value2;
    uint32_t block[7];
    char16_t name[32];
    char16_t tag[5];
};

constexpr uint32_t MsnMemberHasPlayer = 0x1;
constexpr uint32_t MsnMemberHasGuild = 0x2;

struct MsnTeamMember {
    uint32_t key = 0;
    uint32_t index = 0;
    uint32_t flags = 0;   // MsnMemberHas*
    uint32_t value2 = 0;
    uint32_t value3 = 7;  // 7 when not given
    char16_t name[20] = {};
    std::unique_ptr<MsnTeamPlayer> player;  // created on first use
    std::unique_ptr<MsnTeamGuild> guild;
    THashLink<MsnTeamMember> hashLink;
};

struct MsnTeamKeyEqual {
    bool operator()(const MsnTeamMember& m, uint32_t key) const { return m.key == key; }
};

struct MsnTeam {
    MsnTeam();
    ~MsnTeam();
    MsnTeam(const MsnTeam&) = delete;
    MsnTeam& operator=(const MsnTeam&) = delete;

    uint32_t count = 0;
    std::vector<std::unique_ptr<MsnTeamMember>> members;  // by index; null where free
    THash<MsnTeamMember, MsnTeamKeyEqual> byKey;
};

// Init empties the table and sets up its hash (8 buckets growing to at most 1024);
// the constructor does it. Clear frees every member; Destroy is Clear.
void MsnTeamInit(MsnTeam* team);
void MsnTeamClear(MsnTeam* team);
void MsnTeamDestroy(MsnTeam* team);

// The slot at index must be free (fatal otherwise); the array grows to index + 1.
// The name is cut to 19 characters; null is empty.
MsnTeamMember* MsnTeamAdd(MsnTeam* team, uint32_t index, uint32_t key, uint32_t flags, uint32_t value2,
                          uint32_t value3, const char16_t* name);
// The member must exist and carry the matching flag bit.
void MsnTeamSetPlayer(MsnTeam* team, uint32_t index, uint32_t value, uint32_t value2, const char16_t* name);
void MsnTeamSetGuild(MsnTeam* team, uint32_t index, uint32_t value, uint32_t value2, const uint32_t block[7],
                     const char16_t* name, const char16_t* tag);
// Null at or beyond the array's size, or where the slot is free.
MsnTeamMember* MsnTeamGetMember(const MsnTeam* team, uint32_t index);
// The n-th member (from 0) with that key, in hash order, or null.
MsnTeamMember* MsnTeamFind(const MsnTeam* team, uint32_t key, uint32_t n);
// Every member in the order added; null starts, null ends.
MsnTeamMember* MsnTeamNext(const MsnTeam* team, const MsnTeamMember* member);

// The content masks from the account's two 64-bit content masks: bits 1..5 each
// stand for a group of content, bit 0 is set whenever another bit is.
struct MsnContentMasks {
    uint32_t a, b, c, d;
};
MsnContentMasks MsnTeamMasks(uint64_t content0, uint64_t content1);
// Whether the mission-connection case applies: map kind 4, the international
// region (-2), or state 1 with map flag 0x40000 or map kind 6.
bool MsnTeamRule(int32_t region, uint32_t state, uint32_t mapKind, uint32_t mapFlags);
