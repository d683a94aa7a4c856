// The mission context of slot 17: creation, reset, the instance getters, chapter
// masks and the peer clients' tables.
#include <cstring>
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/login/gclogin.h"
#include "game/agent/agent.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/msmanifest.h"
#include "game/mission/msflow.h"
#include "text/chardata/charsummary.h"
#include "text/mission/constmission.h"
#include "game/start/gamestart.h"

namespace {

// Creates, resets and destroys the mission context kept in a property slot, and gives the rest of
// the program access to its fields. MsCliGet returns the calling thread's context and builds it
// when the slot is empty; nearly everything else here goes through it. Creation, MsCliContextReset
// and MsCliLeaveGame share one reset routine, which restores the state of having no instance. The
// peer tables are different: they are one global array, not part of a context, and leaving a game
// calls their reset functions.
MsCliPeerOps g_peers[MsCliPeerCount] = {};

// Constructs the context in place over a zeroed block, so plain fields start at 0. The block comes
// from MEM_ALLOC, so it must be released the way DestroyContext does it, not with delete.
MsCliContext* CreateContext() {
    void* block = MEM_ALLOC(sizeof(MsCliContext), 0);
    std::memset(block, 0, sizeof(MsCliContext));
    auto* c = new (block) MsCliContext();
    // -1 marks a mask as not computed yet; the mask getters test for it.
    for (int32_t& mask : c->chapterMask) mask = -1;
    // The own map and own instance type are set here and not in ResetContext, so they survive
    // leaving a game.
    c->ownMapId = MsCliMapNone;
    c->ownInstanceType = InstanceNone;
    MsnScoreInit(&c->scores);
    return c;
}

// Runs the destructor by hand, which frees the clock, bars and other owned members, and then
// returns the raw block.
void DestroyContext(void* value) {
    auto* c = static_cast<MsCliContext*>(value);
    c->~MsCliContext();
    MemFree(c);
}

// Works on the pointer it is given because during creation the context is not in its slot yet;
// calling MsCliGet from here would start a second creation. Chapter masks, character key, account
// email and the connect and redirect records are left as they are.
void ResetContext(MsCliContext* c) {
    MsClockClear(c);
    c->mapId = MsCliMapNone;
    c->characterName[0] = 0;
    c->gameFlags = 0;
    c->district = -1;
    c->language = 18;
    c->instanceType = InstanceNone;
    // This also clears MsInstInGame, so after a reset MsCliLeaveGame returns at once.
    c->instanceFlags = 0;
    c->instanceTag = 0;
    c->textAccumulator.Truncate(0);
    MsnTeamClear(&c->parties);
    MsnScoreClear(&c->scores);
    MsProgressClear(c);
    MsListsClear(&c->lists);
    MsManifestClear(&c->manifest);
}

void* SlotCreator() {
    MsCliContext* c = CreateContext();
    ResetContext(c);
    // The routes are installed before the context is stored in the slot, so installing them must
    // not need MsCliGet.
    MsCliInstallRoutes();
    return c;
}

}  // namespace

void MsCliContextRegister() {
    PropSetCreateFn(PropSlotMission, &SlotCreator);
    PropSetDestroyFn(PropSlotMission, &DestroyContext);
}

namespace {

const MapRow* CurrentRow() {
    const uint32_t map = MsCliGet()->mapId;
    // ResetContext sets the map to MsCliMapNone, so the getters built on this row may only be
    // called once an instance message has set a map.
    ED_ASSERT_MSG(map < ConstMissionCount, "Mission map row asked for without an instance");
    return ConstGetMission(map);
}

// Fills all four masks at once from the account's content, replacing whatever they held.
void ComputeMasks(MsCliContext* c) {
    const MsnContentMasks m = MsnTeamMasks(GcGetAccountContent(1), GcGetAccountContent2(1));
    c->chapterMask[0] = int32_t(m.a);
    c->chapterMask[1] = int32_t(m.b);
    c->chapterMask[2] = int32_t(m.c);
    c->chapterMask[3] = int32_t(m.d);
}

}  // namespace

MsCliContext* MsCliGet() {
    if (auto* c = static_cast<MsCliContext*>(PropGet(PropSlotMission))) return c;
    // A thread without a property set has nowhere to keep a context, so this is checked before one
    // is built.
    ED_ASSERT_MSG(ExeGetThreadProps() != PropSetNone, "thread without a property set");
    PropSetValue(PropSlotMission, SlotCreator());
    return static_cast<MsCliContext*>(PropGet(PropSlotMission));
}

// Ids from the server must pass this test before they are used to look up a map row.
bool MsCliCheckMap(uint32_t map, const char* operation) {
    if (map < ConstMissionCount) return true;
    LogPrintfA(2, "%s: map id %u is not in the map table, message dropped", operation, map);
    return false;
}

// The comparison converts to exactly 1 or 0: kind 14 gives 1, kind 3 gives 0.
uint32_t MsCliKindGroupFlag(uint32_t map) {
    const uint32_t kind = ConstGetMission(map)->kind;
    return kind == 2 || kind == 14 || kind == 18;
}

uint32_t MsCliGetRedirectCode(uint32_t map, uint32_t flag) {
    return MsCliGetRedirectCodeOfKind(ConstGetMission(map)->kind, flag);
}

void MsCliSetPeerOps(MsCliPeer peer, const MsCliPeerOps* ops) {
    ED_ASSERT_MSG(peer < MsCliPeerCount, "MsCliSetPeerOps: no such peer client");
    // The table is copied, so the caller's struct need not outlive the call. Null empties the
    // entry.
    g_peers[peer] = ops ? *ops : MsCliPeerOps{};
}

// Returns the live entry without a range check. Its functions can be null, so test each one before
// calling it.
const MsCliPeerOps& MsCliPeerOpsOf(MsCliPeer peer) { return g_peers[peer]; }

void MsCliContextReset() { ResetContext(MsCliGet()); }

void MsCliLeaveGame() {
    MsCliContext* c = MsCliGet();
    // Outside a game this does nothing, so a repeated call is harmless.
    if (!(c->instanceFlags & MsInstInGame)) return;
    MsCliStopManifests();
    // The world's agents go first, while the clients that describe them still know
    // them: a world item removed after the item client is empty reads as unknown.
    AgRemoveAll(true);
    // Reset before the peers, so their reset functions already see a context without a map; the
    // map row getters would assert there.
    ResetContext(c);
    for (uint32_t peer = 0; peer < MsCliPeerCount; ++peer)
        if (g_peers[peer].reset) g_peers[peer].reset();
    c->instanceFlags &= ~MsInstInGame;
}

// ---- instance getters ----
uint32_t MsCliGetInstanceType() { return MsCliGet()->instanceType; }
uint32_t MsCliGetMapId() { return MsCliGet()->mapId; }
// The last map entered other than as an onlooker; while looking on it can differ from
// MsCliGetMapId.
uint32_t MsCliGetOwnMapId() { return MsCliGet()->ownMapId; }
uint32_t MsCliGetOwnInstanceType() { return MsCliGet()->ownInstanceType; }
int32_t MsCliGetCurrentDistrict() { return MsCliGet()->district; }
uint32_t MsCliGetCurrentLanguage() { return MsCliGet()->language; }
uint32_t MsCliGetPlayerNumber() { return MsCliGet()->playerNumber; }
uint32_t MsCliGetInstanceTag() { return MsCliGet()->instanceTag; }
uint32_t MsCliGetInstanceBit2() { return (MsCliGet()->instanceFlags & MsInstPrivilege1) ? 1 : 0; }
uint32_t MsCliGetInstanceBit3() { return (MsCliGet()->instanceFlags & MsInstPrivilege2) ? 1 : 0; }
// Reports the onlooker bit.
uint32_t MsCliIsInstanceFlagSet() { return (MsCliGet()->instanceFlags & MsInstOnlooker) ? 1 : 0; }
uint32_t MsCliIsInGame() { return (MsCliGet()->instanceFlags & MsInstInGame) ? 1 : 0; }
uint32_t MsCliIsGameActive() { return (MsCliGet()->gameFlags & MsGameActive) ? 1 : 0; }

uint32_t MsCliGetMapFlags() { return CurrentRow()->flags; }
uint32_t MsCliGetMapKind() { return CurrentRow()->kind; }
// Returns the row's worldMap field, not its chapter.
uint32_t MsCliGetMapCampaign() { return CurrentRow()->worldMap; }
// Tests the row's chapter, not its kind.
bool MsCliIsMapType5() { return CurrentRow()->chapter == 5; }

bool MsCliIsCrossRegionArea() {
    const MapRow* row = CurrentRow();
    return MsnTeamRule(GcGetRegion(), MsCliGet()->instanceType, row->kind, row->flags);
}

bool MsCliIsSpecialTerritory() {
    const int32_t territory = GcGetTerritory();
    return territory == 5 || territory == 6;
}

// This and the two getters below return pointers into the context, so the contents change with the
// next set, and the name also with a reset.
const char16_t* MsCliGetCharacterName() { return MsCliGet()->characterName; }
const uint8_t* MsCliGetCharacterKey() { return MsCliGet()->characterKey; }
const char16_t* MsCliGetAccountEmail() { return MsCliGet()->accountEmail; }

void MsCliSetCharacterName(const char16_t* name) {
    // A null name is stored as an empty one.
    StrCopy(MsCliGet()->characterName, name ? name : u"", MsCliCharacterNameUnits);
}

void MsCliSetCharacterKey(const uint8_t key[16]) {
    ED_ASSERT(key);
    // The key is 16 raw bytes with no terminator, so zero bytes inside it are copied too.
    std::memcpy(MsCliGet()->characterKey, key, 16);
}

void MsCliSetAccountEmail(const char16_t* email) {
    StrCopy(MsCliGet()->accountEmail, email ? email : u"", MsCliAccountEmailUnits);
}

// ---- chapter masks ----
void MsCliResetChapterMasks() {
    // Makes the next getter compute the masks again from the account's content.
    for (int32_t& mask : MsCliGet()->chapterMask) mask = -1;
}

uint32_t MsCliGetChapterMask() {
    MsCliContext* c = MsCliGet();
    // One test is enough for two masks because ComputeMasks fills all four together. Masks sent by
    // the server are kept, as they replace the -1.
    if (c->chapterMask[0] == -1) ComputeMasks(c);
    // Joins the first and third masks: 0x1 and 0x4 give 0x5.
    return uint32_t(c->chapterMask[2]) | uint32_t(c->chapterMask[0]);
}

uint32_t MsCliGetChapterMask1() {
    MsCliContext* c = MsCliGet();
    if (c->chapterMask[0] == -1) ComputeMasks(c);
    return uint32_t(c->chapterMask[0]);
}

uint32_t MsCliGetChapterMask2() {
    MsCliContext* c = MsCliGet();
    if (c->chapterMask[1] == -1) ComputeMasks(c);
    return uint32_t(c->chapterMask[1]);
}

void MsCliPackCharacterSummary(const uint32_t words[CharSummaryWords], TArray<uint8_t>* out) {
    CharSummaryEncode(words, out);
}

int MsCliUnpackCharacterSummary(uint32_t size, const void* record, uint32_t words[CharSummaryWords], bool* converted) {
    return CharSummaryDecode(size, record, words, converted);
}
