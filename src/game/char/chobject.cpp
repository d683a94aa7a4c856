// The character object's life: creation through the kind callback, the agent
// layer's notifications, flags and equipment. Local movement is chmove.cpp.
#include "game/char/chobject.h"

#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/char/chmove_internal.h"
#include "game/char/chpeers.h"
#include "game/char/chquery.h"
#include "game/host/frameops.h"
#include "game/host/viewops.h"
#include "text/chardata/chardata.h"
#include "text/text/text.h"

namespace {

void Post(uint32_t code, const void* payload) { GameFrame().notify(code, payload); }

// The controlled object's team must be the own team; a server that breaks it has
// its word logged, the object stays controlled.
void CheckOwnTeam(const ChCliContext* c, const ChCliBase* object, const char* operation) {
    const uint32_t team = AgGetTeam(object->agent);
    if (team != c->ownTeam)
        LogPrintfA(2, "%s: controlled agent %u on team %08x, own team %08x", operation,
                   object->agent, team, c->ownTeam);
}

// A player's view also gets the player number, which is the key less ChCliPlayerKeyBase. This runs
// at creation and again from ChCliAnnounceViews, so one agent can be asked for twice.
void AskForView(const ChCliBase* object) {
    if (ChCliIsPlayerKey(object->baseKey))
        GameViews().createPlayerView(object->agent, object->baseKey, object->baseKey - ChCliPlayerKeyBase);
    else
        GameViews().createCharacterView(object->agent, object->baseKey);
}

void OnCreate(ChCliBase* object) {
    ChCliContext* c = ChCliGetContext();
    AgGetDirection(object->agent, &object->facing[0], &object->facing[1]);
    object->team = AgGetTeam(object->agent);
    const PlayerNumber local = ChCliPeers().playerNumber();
    // A player number of 0 means there is none yet. Without that test an object whose key is
    // exactly ChCliPlayerKeyBase would be taken for the local character.
    if (local && object->baseKey == ChCliPlayerKeyBase + local) {
        c->controlled = object;
        object->control |= ChCliControlControlled;
        CheckOwnTeam(c, object, "ChCliBaseOnCreate");
    }
    AskForView(object);
    // Players are done here; the control flags below come from an NPC record.
    if (ChCliIsPlayerKey(object->baseKey)) return;
    // The subtraction is unsigned, so a key below ChCliNpcKeyBase wraps to a huge index, fails the
    // bounds test and leaves look at 0, which sets no flags.
    const uint32_t n = object->baseKey - ChCliNpcKeyBase;
    const uint32_t look = n < c->npcs.Count() ? c->npcs[n].appearance.words[4] : 0;
    // The shift moves appearance flags 0x10 and 0x20 to control bits 0x8 and 0x10: a word holding
    // 0x30 sets 0x18.
    object->control |= (look & (ChCliLookOwnSide1 | ChCliLookOwnSide2)) >> 1;
    if (look & ChCliLookNoTurn) object->control |= ChCliControlNoTurn;
    if (ChCliPeers().instanceType() == ChCliInstanceExplorable && ChCliAgentKeyFind(c, object->agent))
        object->control |= ChCliControlKnown;
}

// The id is copied first and the object destroyed last, because every step between still reads the
// object or needs the id.
void OnRemove(ChCliBase* object) {
    ChCliContext* c = ChCliGetContext();
    const AgentId agent = object->agent;
    if (c->controlled == object) {
        // The context must drop its pointer before the object is freed, or later requests would
        // act on freed memory.
        c->controlled = nullptr;
        c->lastSent = PathPositionNone();
    }
    // The override is reset in place, and only for an NPC without an agent key entry. Players keep
    // theirs, and so does an NPC with ChCliControlNpc8 in an outpost.
    if (ChCliAgentOverride* o = ChCliOverrideFind(c, agent)) {
        if (!ChCliIsPlayerKey(object->baseKey) &&
            (!(object->control & ChCliControlNpc8) ||
             ChCliPeers().instanceType() != ChCliInstanceOutpost) &&
            !ChCliAgentKeyFind(c, agent))
            *o = ChCliAgentOverride{};
    }
    // The team comes from the object's own copy, since the agent layer may no longer answer for a
    // removed agent.
    if (ChCliIsPlayerKey(object->baseKey) && object->team != c->ownTeam)
        GameViews().forgetAgent(agent);
    GameViews().destroyCharacterView(agent);
    ChCliBaseDestroy(object);
}

// Bit 0x2 resets the local state and bit 0x1 takes control of the object. With value 3 both
// changes are made before either notice is posted, so listeners see the finished state, reset
// notice first.
void OnEvent(ChCliBase* object, uint32_t value) {
    ChCliContext* c = ChCliGetContext();
    if (value & 0x2) {
        ChCliTopicsNewLocal();
        c->lastSent = PathPositionNone();
        const PlayerNumber n =
            ChCliIsPlayerKey(object->baseKey) ? object->baseKey - ChCliPlayerKeyBase : 0;
        const ChCliAppearance* look = ChCliGetPlayerAppearance(n);
        TextSetFemale(look ? CharDataUnpack(6, look->words[3]) : 0);
    }
    if (value & 0x1) {
        if (!ChCliIsPlayerKey(object->baseKey)) {
            LogPrintfA(2, "ChCliBaseOnEvent: local character %u without a player key", object->agent);
        } else {
            object->control |= ChCliControlControlled;
            c->localPlayer = object->baseKey - ChCliPlayerKeyBase;
            c->controlled = object;
            CheckOwnTeam(c, object, "ChCliBaseOnEvent");
        }
    }
    if (value & 0x2) Post(UiNotifyCharReset, nullptr);
    // The payload is the player number itself cast to a pointer, not an address to read through.
    if (value & 0x1)
        Post(UiNotifyLocalPlayer, reinterpret_cast<const void*>(uintptr_t{c->localPlayer}));
    GameViews().setCameraTarget(object->agent);
}

}  // namespace

ChCliBase::ChCliBase(AgentId id, AppearanceKey key) : AgTimed(id), agent(id), baseKey(key) {
    for (PathPosition& p : route) p = PathPositionNone();
}

ChCliBase::~ChCliBase() = default;

// This only builds and links the object. Facing, team, control flags and the view follow when
// AgNotifyCreated reaches ChCliBaseNotify.
void ChCliKindCallback(AgentId agent, uint32_t creationValue, uint32_t, AgNotifyFn* handler,
                       void** object) {
    ChCliContext* c = ChCliGetContext();
    void* block = MEM_ALLOC(sizeof(ChCliBase), 0);
    auto* o = new (block) ChCliBase(agent, creationValue);
    // Flags kept in the context for this agent id are carried over; an id past the end of that
    // table starts with 0.
    if (agent < c->agentFlags.Count()) o->flags = c->agentFlags[agent];
    c->objects.LinkTail(o);
    *handler = &ChCliBaseNotify;
    *object = o;
}

// The object was placed with new into a MEM_ALLOC block, so it needs an explicit destructor call
// and MemFree; a plain delete would not match that allocation.
void ChCliBaseDestroy(ChCliBase* object) {
    object->~ChCliBase();
    MemFree(object);
}

void ChCliAnnounceViews() {
    for (ChCliBase& o : ChCliGetContext()->objects) {
        AskForView(&o);
        // An override that came before the views started holds until the next 175.
        if (o.overrideKey) GameViews().setAppearanceOverride(o.agent, o.overrideKey);
    }
}

// The kind test is what makes the cast valid: objects of another kind are not ChCliBase.
ChCliBase* ChCliFindObject(AgentId agent) {
    AgentKind kind = 0;
    void* object = nullptr;
    if (!AgGetAgentInfo(agent, &kind, &object) || kind != 1) return nullptr;
    return static_cast<ChCliBase*>(object);
}

void ChCliBaseNotify(const AgentNotification& n) {
    auto* object = static_cast<ChCliBase*>(n.object);
    ED_ASSERT(object);
    ED_ASSERT(n.code == AgNotifyCreated || n.agentId == object->agent);
    switch (n.code) {
        case AgNotifyCreated:
            OnCreate(object);
            break;
        case AgNotifyRemoved:
            OnRemove(object);
            break;
        case AgNotifyEvent:
            OnEvent(object, n.value);
            break;
        case AgNotifyTeamChanged:
            // Refreshing the copy here lets OnRemove see the last team the agent had.
            object->team = AgGetTeam(object->agent);
            GameViews().setAllegiance(object->agent, ChCliGetAgentAllegiance(object->agent));
            break;
        case AgNotifyMoveStopped:
            ChCliMoveClearRoute(object);
            ChCliMoveArmFacing(object);
            break;
        case AgNotifyMoveArrived:
            ChCliMoveOnArrive(object, n.value);
            break;
        default:
            break;
    }
}

void ChCliBaseSetEquipSlot(ChCliBase* object, uint32_t slot, uint32_t item) {
    ED_ASSERT(slot < ChCliEquipSlots);
    object->equip[slot] = item;
    if (slot != 0) return;
    uint32_t model = 0, type = ChCliWeaponTypeNone;
    // With no item the lookup is skipped. A failed lookup sets the type back to none, so nothing
    // it may have written gets through.
    if (!item || !ChCliPeers().itemInfo(item, &model, &type)) type = ChCliWeaponTypeNone;
    object->weaponType = type;
}
