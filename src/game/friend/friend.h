// The friend module: the player's friends and ignored players as the authentication
// server keeps them (changed through the friend commands, learnt from connection
// events 38, 40 and 44), two kinds of entries kept only here, and the player's own
// online status. One process-wide table; game thread only. FriendStart and FriendStop
// bracket a login session on the game's context.
#pragma once
#include <cstdint>

struct GcEventView;

constexpr uint32_t FriendNameUnits = 20;  // 19 characters and the terminator
constexpr uint32_t FriendKindCount = 5;    // counts are kept for kinds 0..4
constexpr uint32_t FriendStatusUnknown = 4;

enum FriendKind : uint32_t {
    FriendKindRemove = 0,  // on the wire only
    FriendKindFriend = 1,
    FriendKindIgnored = 2,
    FriendKindClient3 = 3,  // kept only on the client
    FriendKindClient4 = 4,
};

struct FriendEntry {
    uint32_t kind;
    uint32_t status;  // 0..3 as the server reports it, 4 until it has
    char16_t name[FriendNameUnits];           // the server's key; unique in the table
    char16_t characterName[FriendNameUnits];  // the name itself when none is known
    uint32_t id;  // the entry's index in the table
    uint32_t map;
};

// UiNotifyCode values.
constexpr uint32_t FriendNotifyAdded = 0x10000085;    // payload: the entry
constexpr uint32_t FriendNotifyFailed = 0x10000086;   // none
constexpr uint32_t FriendNotifyRemoved = 0x10000087;  // {index}
constexpr uint32_t FriendNotifyChanged = 0x10000088;  // FriendChangeNotice
struct FriendChangeNotice {
    const FriendEntry* entry;  // already shows the new values
    uint32_t kind;             // as they were before the change
    uint32_t status;
};

void FriendStart();
void FriendStop();
void FriendReset();

// Both names non-empty (fatal otherwise). Client kinds answer the entry at once
// (an existing one of that name unchanged); server kinds answer null and the entry
// arrives with event 38.
const FriendEntry* FriendAdd(const char16_t* characterName, const char16_t* name, uint32_t kind);
void FriendRemove(uint32_t index);
void FriendChangeKind(uint32_t index, uint32_t kind);
void FriendSetStatus(uint32_t status);
uint32_t FriendGetStatus();

// The next live entry at or after *iterator (start at 0), which moves past it; null at the end.
const FriendEntry* FriendNext(uint32_t* iterator);
const FriendEntry* FriendGet(uint32_t index);
const FriendEntry* FriendFind(const char16_t* name);
uint32_t FriendCount(uint32_t kind);
// The entry whose current character name is this, or none.
const FriendEntry* FriendFindCharacter(const char16_t* characterName);
// 1 when the entry with that character name is an ignored player.
uint32_t FriendIsIgnored(const char16_t* characterName);

// The connection events the module applies (38, 40, 44); others are ignored.
void FriendOnConnEvent(const GcEventView& event);
