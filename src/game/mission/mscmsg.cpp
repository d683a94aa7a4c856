// The mission context's server messages: privileges, chapter masks, the character
// name, instance info and entry, the instance tag, the mission parties and the
// district. Records come as the catalogue unpacks them: the id word, four bytes per
// number, texts at their full capacity.
#include <cstring>
#include <iterator>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/catalog/catalog.h"
#include "client/notify/uinotify.h"
#include "game/agent/agent.h"
#include "game/host/frameops.h"
#include "game/host/mapops.h"
#include "game/mission/mscli_internal.h"

namespace {

#pragma pack(push, 1)
// 369, 384 (name), 390, 425, 430: id, one number or text.
struct MsgWord {
    uint32_t msg, value;
};
struct MsgName {
    uint32_t msg;
    char16_t name[20];
};
// 383: id, four bytes.
struct MsgMasks {
    uint32_t msg, masks[4];
};
// 408: id, player number, map, instance type, district, language, onlooker.
struct MsgInstance {
    uint32_t msg, player, map, type, district, language, onlooker;
};
// 418: the fields of 408, map file id, spawn x, y, plane, heading byte, value, name.
struct MsgEntry {
    MsgInstance info;
    uint32_t fileId;
    float x, y;
    uint32_t plane, heading, value;
    char16_t name[20];
};
// 426: party id, two values, player name.
struct MsgPartyPlayer {
    uint32_t msg, party, value1, value2;
    char16_t name[20];
};
// 427: party id, side key, flags, colour index, style, name.
struct MsgPartyAdd {
    uint32_t msg, party, side, flags, color, style;
    char16_t name[20];
};
// 428: party id, the seven cape values, two values, guild name, guild tag.
struct MsgPartyGuild {
    uint32_t msg, party, cape[7], value1, value2;
    char16_t name[32];
    char16_t tag[6];
};
#pragma pack(pop)
static_assert(sizeof(MsgWord) == 8 && sizeof(MsgName) == 44 && sizeof(MsgMasks) == 20);
static_assert(sizeof(MsgInstance) == 28 && sizeof(MsgEntry) == 28 + 24 + 40);
static_assert(sizeof(MsgPartyPlayer) == 56 && sizeof(MsgPartyAdd) == 64 && sizeof(MsgPartyGuild) == 44 + 64 + 12);

constexpr uint32_t kPlayerNumberLimit = 0x10000000;

template <class T>
T Read(const void* record) {
    T value;
    std::memcpy(&value, record, sizeof value);
    return value;
}

void Notify(uint32_t code, const void* payload = nullptr) { GameFrame().notify(code, payload); }

uint32_t OnPrivileges(const void* record, void*) {
    const auto m = Read<MsgWord>(record);
    MsCliContext* c = MsCliGet();
    c->instanceFlags &= ~(MsInstStored0 | MsInstPrivilege1 | MsInstPrivilege2);
    if (m.value & 1) c->instanceFlags |= MsInstStored0;
    if (m.value & 2) c->instanceFlags |= MsInstPrivilege1;
    if (m.value & 4) c->instanceFlags |= MsInstPrivilege2;
    if (GameMap().pathDataOutOfDate()) {
        LogPrintfA(2,
                   "Client pathing data out of sync with server.  You may observe your character 'warping' during "
                   "movement.");
        AgSuppressSyncLog();
    }
    Notify(UiNotifyInstanceEntered);
    return 1;
}

uint32_t OnChapterMasks(const void* record, void*) {
    const auto m = Read<MsgMasks>(record);
    for (int k = 0; k < 4; ++k) MsCliGet()->chapterMask[k] = int32_t(m.masks[k]);
    Notify(UiNotifyChapterMasks);
    return 1;
}

uint32_t OnCharacterName(const void* record, void*) {
    const auto m = Read<MsgName>(record);
    StrCopy(MsCliGet()->characterName, m.name, MsCliCharacterNameUnits);
    return 1;
}

uint32_t OnNoticeNumber(const void* record, void*) {
    MsCliGet()->noticeNumber = Read<MsgWord>(record).value;
    return 1;
}

// The instance fields of 408 and 418; false (logged) when the server breaks a rule.
bool TakeInstance(const MsgInstance& m, const char* operation) {
    if (!MsCliCheckMap(m.map, operation)) return false;
    if (m.type > InstanceNone) {
        LogPrintfA(2, "%s: instance type %u out of range, message dropped", operation, m.type);
        return false;
    }
    // The character client names player n by appearance key 0x30000000 + n.
    if (m.player >= kPlayerNumberLimit) {
        LogPrintfA(2, "%s: player number %u out of range, message dropped", operation, m.player);
        return false;
    }
    MsCliContext* c = MsCliGet();
    c->district = int32_t(m.district);
    c->language = m.language;
    c->playerNumber = m.player;
    c->mapId = m.map;
    c->instanceType = m.type;
    if (m.onlooker) {
        c->instanceFlags |= MsInstOnlooker;
    } else {
        c->ownMapId = m.map;
        c->ownInstanceType = m.type;
    }
    return true;
}

uint32_t OnInstanceInfo(const void* record, void*) {
    if (!TakeInstance(Read<MsgInstance>(record), "MsCliOnInstanceInfo")) return 1;
    MsCliGet()->gameFlags |= MsGameInstanceInfo;
    MsFlowSendReady();
    return 1;
}

uint32_t OnInstanceEntry(const void* record, void*) {
    const auto m = Read<MsgEntry>(record);
    if (!TakeInstance(m.info, "MsCliOnInstanceEntry")) return 1;
    StrCopy(MsCliGet()->characterName, m.name, MsCliCharacterNameUnits);
    MsFlowStartMapLoad(m.fileId, m.x, m.y, m.plane, m.heading, m.value, false);
    return 1;
}

uint32_t OnInstanceTag(const void* record, void*) {
    if (const auto watch = MsCliPeerOpsOf(MsCliPeerItem).setFileWatch) watch();
    MsCliGet()->instanceTag = Read<MsgWord>(record).value;
    return 1;
}

// The entry the server names for attached data; null (logged) when it has none with that flag.
MsnTeamMember* PartyWith(uint32_t party, uint32_t flag, const char* operation) {
    MsnTeamMember* m = MsnTeamGetMember(&MsCliGet()->parties, party);
    if (m && (m->flags & flag)) return m;
    LogPrintfA(2, "%s: party %u %s, message dropped", operation, party,
               m ? "does not announce that data" : "has no entry");
    return nullptr;
}

uint32_t OnPartyPlayer(const void* record, void*) {
    const auto m = Read<MsgPartyPlayer>(record);
    if (!PartyWith(m.party, MsnMemberHasPlayer, "MsCliOnPartyPlayer")) return 1;
    char16_t name[20];
    StrCopy(name, m.name, 20);
    MsnTeamSetPlayer(&MsCliGet()->parties, m.party, m.value1, m.value2, name);
    return 1;
}

uint32_t OnPartyAdd(const void* record, void*) {
    const auto m = Read<MsgPartyAdd>(record);
    MsnTeam* team = &MsCliGet()->parties;
    if (MsnTeamGetMember(team, m.party)) {
        LogPrintfA(2, "MsCliOnPartyAdd: party %u already has an entry, message dropped", m.party);
        return 1;
    }
    char16_t name[20];
    StrCopy(name, m.name, 20);
    MsnTeamAdd(team, m.party, m.side, m.flags, m.color, m.style, name);
    return 1;
}

uint32_t OnPartyGuild(const void* record, void*) {
    const auto m = Read<MsgPartyGuild>(record);
    if (!PartyWith(m.party, MsnMemberHasGuild, "MsCliOnPartyGuild")) return 1;
    char16_t name[32], tag[5];
    StrCopy(name, m.name, 32);
    StrCopy(tag, m.tag, 5);  // at most four characters
    MsnTeamSetGuild(&MsCliGet()->parties, m.party, m.value1, m.value2, m.cape, name, tag);
    return 1;
}

uint32_t OnDistrict(const void* record, void*) {
    const uint32_t district = Read<MsgWord>(record).value;
    MsCliGet()->district = int32_t(district);
    Notify(UiNotifyDistrict, reinterpret_cast<const void*>(uintptr_t{district}));
    return 1;
}

const CatRoute kRoutes[] = {
    {369, &OnPrivileges},   {383, &OnChapterMasks}, {384, &OnCharacterName}, {390, &OnNoticeNumber},
    {408, &OnInstanceInfo}, {418, &OnInstanceEntry}, {425, &OnInstanceTag},  {426, &OnPartyPlayer},
    {427, &OnPartyAdd},     {428, &OnPartyGuild},   {430, &OnDistrict},
};

}  // namespace

void MsCliInstallRoutes() {
    CatGameRoutesInstall(kRoutes, uint32_t(std::size(kRoutes)));
    MsFlowInstallRoutes();
    MsClockInstallRoutes();
    MsListsInstallRoutes();
}
