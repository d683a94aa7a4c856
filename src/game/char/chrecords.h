// The character client's records: appearance keys, the appearance record handed to
// the agent views, and the NPC, player, override and character-agent records the
// context keeps. Plain data owned by the character context (chcontext.h); texts are
// owned copies, an empty array meaning "never set". Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"

using AppearanceKey = uint32_t;
using PlayerNumber = uint32_t;

constexpr AppearanceKey ChCliNpcKeyBase = 0x20000000;
constexpr AppearanceKey ChCliPlayerKeyBase = 0x30000000;
constexpr uint32_t ChCliKeyIndexLimit = 0x10000000;  // n of a key lies below

// The server numbers players and NPC records itself; the tables grow only below
// these bounds of ours, and a number beyond them is refused with a log line.
constexpr PlayerNumber ChCliPlayerLimit = 1u << 13;
constexpr uint32_t ChCliNpcLimit = 1u << 14;
constexpr uint32_t ChCliNpcModelFilesMax = 8;
constexpr uint32_t ChCliNameMax = 32;  // characters of a name from the server

inline bool ChCliIsNpcKey(AppearanceKey key) {
    return key >= ChCliNpcKeyBase && key < ChCliNpcKeyBase + ChCliKeyIndexLimit;
}
inline bool ChCliIsPlayerKey(AppearanceKey key) {
    return key >= ChCliPlayerKeyBase && key < ChCliPlayerKeyBase + ChCliKeyIndexLimit;
}

// Appearance flag bits (word 4).
enum ChCliAppearanceFlag : uint32_t {
    ChCliLookPlayer = 0x8,
    ChCliLookOwnSide1 = 0x10,
    ChCliLookOwnSide2 = 0x20,
    ChCliLookKind5 = 0x100,
    ChCliLookKind6 = 0x200,
    ChCliLookBit11 = 0x800,
    ChCliLookNoTurn = 0x1000,
    ChCliLookRule18 = 0x4000,
};

// Layout (32 bytes): eight u32 words. 0, 1 look words (NPC); 2 scale word (top byte the
// size in percent); 3 packed character data; 4 flags; 5 NPC byte or character-data
// field 3; 6 player byte; 7 look word.
struct ChCliAppearance {
    uint32_t words[8];
};
static_assert(sizeof(ChCliAppearance) == 32);

struct ChCliNpcRecord {
    ChCliAppearance appearance{};
    TArray<char16_t> name;         // encoded
    TArray<uint32_t> modelFiles;   // archive file ids, at most 8
};

// The players whose group leader is a player.
struct ChCliGroup {
    PlayerNumber number = 0;  // the player's own number once message 177 named it
    uint32_t value = 0;
    TArray<PlayerNumber> members{64};
};

struct ChCliPlayerRecord {
    AgentId agent = 0;
    ChCliAppearance appearance{};
    TArray<char16_t> encodedName;  // text 2729 with the plain name as literal
    TArray<char16_t> name;         // plain
    PlayerNumber leader = 0;
    uint32_t word12 = 0;
    ChCliGroup group;
};

struct ChCliAgentOverride {
    uint32_t word0 = 0;
    uint32_t setB[5] = {};
    uint32_t setA[5] = {};
    uint32_t look = 0;   // replaces appearance word 7 when nonzero
    uint32_t scale = 0;  // replaces an NPC's scale word when its top byte is nonzero
    TArray<char16_t> displayName;  // set once it holds the terminator
};

// The character-agent table's entry, sorted by agent.
struct ChCliAgentKey {
    AgentId agent;
    uint32_t sideKey;
    AppearanceKey appearanceKey;
};
