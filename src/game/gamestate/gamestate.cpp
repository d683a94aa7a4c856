#include "game/gamestate/gamestate.h"

#include "base/time/prop.h"
#include "game/account/acctcli.h"
#include "game/agent/agmessages.h"
#include "game/char/chidentity.h"
#include "game/chatedit/ctchatedit.h"
#include "game/chatlog/ctchatlog.h"
#include "game/chstate/chtopics.h"
#include "game/chtopics/chtopics.h"
#include "game/cinematic/cicli.h"
#include "game/comm/commcli.h"
#include "game/friend/friend.h"
#include "game/gadget/gdcli.h"
#include "game/guild/gucli.h"
#include "game/item/item.h"
#include "game/mission/mscli.h"
#include "game/party/pycli.h"
#include "game/trade/trdcli.h"

namespace {

// In slot order, as a property set with creators makes them.
constexpr PropSlot kSlots[] = {PropSlotAgents, PropSlotAccount, PropSlotCharacter, PropSlotCinematic,
                               PropSlotWorldObjects, PropSlotGuild, PropSlotItem, PropSlotMission,
                               PropSlotParty, PropSlotTrade};

}  // namespace

void GameStateStartup() {
    for (PropSlot slot : kSlots) PropEnsure(slot);
    // Contexts install their routes as they are made; installing again is harmless and
    // covers a route table emptied since, and the modules without a context.
    AgMessagesInstall();
    AcctCliInstallRoutes();
    ChCliStatesRegister();
    ChCliMessagesInstall();
    ChCliTopicsInstall();
    CiCliInstallRoutes();
    GdCliInstallRoutes();
    GuCliInstallRoutes();
    ItCliMessagesInstall();
    MsCliInstallRoutes();
    PyCliInstallRoutes();
    TrdCliInstallRoutes();
    CommCliInstallRoutes();
    FriendStart();
    CtChatLogCreate();
    CtChatEditInit();
}

void GameStateShutdown() {
    CtChatEditShutdown();
    CtChatLogDestroy();
    CommCliFreeRing();
    FriendStop();
}
