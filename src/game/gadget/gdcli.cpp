/*
 * Messages 264 to 278 arrive in one handler, which keeps gadget definitions and per-agent state
 * and passes the visible effects to the view, scene and frame interfaces. Definitions are stored
 * by number; creating an agent of the gadget kind copies its definition's flags into an object
 * held by the context. Later messages find that object through the agent and update it. Viewless
 * gadgets keep their state but make no view calls. GdCliContextRegister must run before the
 * context is used, since creating the context also registers the agent kinds and the message
 * routes.
 */
#include "game/gadget/gdcli.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "client/catalog/catalog.h"
#include "game/agent/agent.h"
#include "game/chnotice/chnotice.h"
#include "game/host/frameops.h"
#include "game/host/sceneops.h"
#include "game/host/viewops.h"
#include "game/mission/mscli.h"
#include "game/start/gamestart.h"

namespace {

constexpr AgentKind kGadgetKind = 2;
constexpr AgentKind kMarkerKind = 3;

// Indexed by the animation number of message 271, whose range check must match the 26 entries.
constexpr uint32_t kAnimations[26] = {
    0,          0x35E6AE29, 0, 0, 0, 0, 0, 0, 0, 0x36F05E31, 0, 0, 0x6EBF21C4,
    0,          0,          0, 0, 0, 0, 0, 0, 0, 0, 0,          0, 0,
};

struct Gadget {
    AgentId agent = 0;
    uint32_t defFlags = 0;
    uint32_t definition = 0;
    uint32_t state = 0;
    std::u16string name;
    // Tells a name given by message 276 from none, in which case the definition's name applies.
    bool hasName = false;
    bool Viewless() const { return defFlags & GdDefFlagViewless; }
};

// The definitions' names are separate arrays behind plain pointers, which is why the destructor
// frees them by hand. Copying a definition copies only the pointer, so the vector must remain the
// one owner.
struct GdCliContext {
    std::vector<GadgetDef> defs;
    // The gadget objects, owned here so that agents still alive when the context
    // goes free theirs too.
    std::unordered_map<AgentId, std::unique_ptr<Gadget>> gadgets;
    std::u16string text;  // accumulated by 268
    ~GdCliContext() {
        for (GadgetDef& d : defs) delete[] d.name;
    }
};

GdCliContext* Ctx() {
    auto* c = static_cast<GdCliContext*>(PropGet(PropSlotWorldObjects));
    ED_ASSERT_MSG(c, "Gadget client used without its context");
    return c;
}

// The copy includes the terminator and belongs to the caller, who releases it with delete[].
char16_t* Copy(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    auto* out = new char16_t[n + 1];
    std::memcpy(out, text, 2 * (n + 1));
    return out;
}

// Code 0 brings up the agent's view. Code 1 takes it down and then frees the gadget object.
void GdCliOnAgentNotify(const AgentNotification& n) {
    ED_ASSERT_MSG(n.object, "GdCliOnAgentNotify: no gadget object");
    // After the context is gone its objects are too.
    auto* c = static_cast<GdCliContext*>(PropGet(PropSlotWorldObjects));
    if (!c) return;
    const auto it = c->gadgets.find(n.agentId);
    if (it == c->gadgets.end()) return;
    const Gadget& g = *it->second;
    if (n.code == 0) {
        if (!g.Viewless()) GameViews().gadgetCreate(g.agent, g.definition);
    } else if (n.code == 1) {
        if (!g.Viewless()) GameViews().gadgetDestroy(g.agent);
        // Has to come last, as the reference g points into the object freed here.
        c->gadgets.erase(it);
    }
}

// The flags are copied once, so a definition that arrives or changes later does not alter gadgets
// already created.
void GdCliCreateAgent(AgentId id, uint32_t definition, uint32_t, AgNotifyFn* handler, void** object) {
    GdCliContext* c = Ctx();
    // An undefined definition gets a viewless object: nothing reads a definition for it.
    uint32_t flags = GdDefFlagViewless;
    if (definition < c->defs.size())
        flags = c->defs[definition].flags;
    else
        LogPrintfA(2, "GdCliCreateAgent: agent %u names undefined gadget %u", id, definition);
    *handler = &GdCliOnAgentNotify;
    auto g = std::make_unique<Gadget>();
    g->agent = id;
    g->defFlags = flags;
    g->definition = definition;
    *object = g.get();
    // The object pointer handed out stays valid, because moving the unique_ptr does not move the
    // gadget. An older object under the same agent id is freed by this assignment.
    c->gadgets[id] = std::move(g);
}

void IgnoreNotification(const AgentNotification&) {}
// Markers need no data here, so they get a null object and a handler that does nothing.
void GdCliCreateMarker(AgentId, uint32_t, uint32_t, AgNotifyFn* handler, void** object) {
    *handler = &IgnoreNotification;
    *object = nullptr;
}

void* CreateContext() {
    AgRegisterKind(kGadgetKind, &GdCliCreateAgent);
    AgRegisterKind(kMarkerKind, &GdCliCreateMarker);
    GdCliInstallRoutes();
    return new GdCliContext();
}

}  // namespace

void GdCliContextRegister() {
    PropSetCreateFn(PropSlotWorldObjects, &CreateContext);
    // The slot holds an untyped pointer; casting it back to its real type is what makes the
    // destructor run.
    PropSetDestroyFn(PropSlotWorldObjects, [](void* value) { delete static_cast<GdCliContext*>(value); });
}

namespace {

// The kind is checked before the cast, since the object pointer of an agent of another kind does
// not point to a Gadget.
Gadget* GadgetOf(AgentId agent) {
    AgentKind kind = 0;
    void* object = nullptr;
    if (!AgGetAgentInfo(agent, &kind, &object) || kind != kGadgetKind) return nullptr;
    return static_cast<Gadget*>(object);
}

// Makes room for a definition number from the server, whose upper bound keeps one message from
// forcing a huge allocation. With 3 definitions stored, number 7 grows the list to 8 and zeroes
// entries 3 to 7. The pointer returned is good only until the list grows again.
GadgetDef* Grow(GdCliContext& c, uint32_t definition) {
    if (definition >= GdCliMaxDefinitions) {
        LogPrintfA(2, "GdCliDefine: definition %u beyond %u dropped", definition, GdCliMaxDefinitions);
        return nullptr;
    }
    if (c.defs.size() <= definition) c.defs.resize(definition + 1, GadgetDef{0, 0, 0, nullptr});
    return &c.defs[definition];
}

void Post(uint32_t code, uint32_t value, const char16_t* text) {
    const GdTextNotice notice{0, value, text};
    GameFrame().notify(code, &notice);
}

// Record layouts as the unpacker writes them: numbers in 4 bytes, texts inline.
struct Rec264 {
    uint32_t id, definition, model, flags, scale;
    char16_t name[32];
};
static_assert(sizeof(Rec264) == 84);
struct RecText {
    uint32_t id, value;
    char16_t text[122];
};
struct Rec267 {
    uint32_t id, byte;
    char16_t text[122];
    uint32_t value, value2;
};
// Two numbers, 122 units of text and two more numbers: 8 + 244 + 8 = 260, with no padding.
static_assert(sizeof(Rec267) == 260);
struct Rec268 {
    uint32_t id;
    char16_t text[122];
};
struct Rec276 {
    uint32_t id, agent;
    char16_t name[32];
};

// Copies the raw record into a typed local, which avoids relying on the alignment of the incoming
// pointer.
template <class R>
R Read(const void* record) {
    R r;
    std::memcpy(&r, record, sizeof r);
    return r;
}

// Side keys name mission parties, which exist only in explorable instances.
bool IsMissionSide(uint32_t sideKey, const char* operation) {
    if (MsCliGetInstanceType() == InstanceExplorable && MsCliIsSideInMission(sideKey)) return true;
    LogPrintfA(2, "%s: side key %u is no mission party's", operation, sideKey);
    return false;
}

// The state is stored even for viewless gadgets. Bit 0 is passed on with every message, but bit
// 0x20 only when it differs from before: going from 0x01 to 0x21 activates again and sets the flag
// to 1.
void OnState(Gadget* g, uint32_t flags) {
    const uint32_t old = g->state;
    g->state = flags;
    if (g->Viewless()) return;
    if (flags & 1)
        GameViews().gadgetActivate(g->agent, flags);
    else
        GameViews().gadgetDeactivate(g->agent, flags);
    if ((old ^ flags) & 0x20) GameViews().gadgetSetFlag(g->agent, (flags >> 5) & 1);
}

}  // namespace

// The pointer refers into the growing list, so it must not be kept across a message that may
// define a gadget.
const GadgetDef* GdCliGetGadgetDef(uint32_t definition) {
    const GdCliContext* c = Ctx();
    return definition < c->defs.size() ? &c->defs[definition] : nullptr;
}

uint32_t GdCliDefinitionCount() { return uint32_t(Ctx()->defs.size()); }

// Replays the view calls for gadgets that already exist: creation first, then the set state bits,
// as the view must exist before it can be changed.
void GdCliAnnounceViews() {
    GdCliContext* c = Ctx();
    std::vector<Gadget*> shown;
    for (auto& [agent, g] : c->gadgets)
        if (!g->Viewless() && AgIsIdValid(agent)) shown.push_back(g.get());
    // The map has no defined order, so sorting by agent id makes the order of the calls
    // repeatable.
    std::sort(shown.begin(), shown.end(), [](const Gadget* a, const Gadget* b) { return a->agent < b->agent; });
    for (const Gadget* g : shown) {
        GameViews().gadgetCreate(g->agent, g->definition);
        if (g->state & 1) GameViews().gadgetActivate(g->agent, g->state);
        if (g->state & 0x20) GameViews().gadgetSetFlag(g->agent, 1);
    }
}

const char16_t* GdCliGetGadgetName(AgentId agent) {
    const Gadget* g = GadgetOf(agent);
    if (!g) return nullptr;
    if (g->hasName) return g->name.c_str();
    const GadgetDef* d = GdCliGetGadgetDef(g->definition);
    return d ? d->name : nullptr;
}

// Serves as the painter callback that message 273 installs on a prop. A cape is drawn only if
// asked for and present; otherwise the party's colour tints the texture, with 0 counting as no
// colour.
void GdCliPaintSideFn(void* texture, uint32_t sideKey, bool useCape) {
    if (!IsMissionSide(sideKey, "GdCliPaintSideFn")) return;
    const uint32_t party = MsCliFindPartyBySide(sideKey, 0);
    const uint32_t color = MsCliGetPartyColor(party);
    const uint32_t* cape = MsCliGetPartyCape(party);
    if (useCape && cape)
        GameScene().blitCape(texture, cape, color);
    else if (color != 0)
        GameScene().adjustColor(texture, ConstColorGetTint(color));
    else
        LogPrintfA(2, "GdCliPaintSideFn: side key %u has no team colour", sideKey);
}

uint32_t GdCliOnMessage(const void* record, void*) {
    GdCliContext& c = *Ctx();
    uint32_t w[4] = {};
    // Only the id is read at first, because the records differ in length and a longer copy could
    // run past a short one.
    std::memcpy(w, record, 4);
    const uint32_t id = w[0];
    // Records of numbers only: at most three after the id.
    if (id != 264 && id != 266 && id != 267 && id != 268 && id != 276)
        std::memcpy(w + 1, static_cast<const uint8_t*>(record) + 4, id == 265 || id == 269 || id == 270 ? 4 : id == 271 || id == 274 ? 12 : 8);
    switch (id) {
    case 264: {
        const Rec264 r = Read<Rec264>(record);
        GadgetDef* d = Grow(c, r.definition);
        if (!d) break;
        d->modelFile = r.model;
        d->flags = r.flags;
        d->scale = r.scale;
        // An empty name keeps the one from an earlier message, and a new one replaces it only
        // after the old array is freed.
        if (r.name[0]) {
            delete[] d->name;
            d->name = Copy(r.name);
        }
        break;
    }
    case 265:
        // Marks the number as viewless and leaves its other fields as they were.
        if (GadgetDef* d = Grow(c, w[1])) d->flags = GdDefFlagViewless;
        break;
    case 266: {
        const RecText r = Read<RecText>(record);
        Post(GdNotifyText, r.value, r.text);
        break;
    }
    case 267: {
        const Rec267 r = Read<Rec267>(record);
        ChCliOnNotify126({r.byte, r.text, r.value, r.value2});
        break;
    }
    case 268: {
        const Rec268 r = Read<Rec268>(record);
        // The size is tested before appending, so at 65535 units one more chunk is still taken.
        if (c.text.size() > 0xFFFF) {
            LogPrintfA(2, "GdCliOnTextChunk: accumulated text beyond 65535 units dropped");
            break;
        }
        c.text += r.text;
        break;
    }
    case 269:
        // The text is cleared only after the notification, as the notice points straight into it.
        // With nothing accumulated, the notice carries null.
        Post(GdNotifyTextEnd, w[1], c.text.empty() ? nullptr : c.text.c_str());
        c.text.clear();
        break;
    case 270:
        if (Gadget* g = GadgetOf(w[1])) {
            if (!g->Viewless()) GameViews().gadgetLaunch(g->agent);
            // Clearing bit 0 keeps a later GdCliAnnounceViews from activating a gadget that has
            // been launched.
            g->state &= ~1u;
        }
        break;
    case 271:
        if (w[2] >= 26) {
            LogPrintfA(2, "GdCliOnPropAnimate: animation %u beyond the table dropped", w[2]);
            break;
        }
        // Bit 0 of the last word adds 3 and bit 1 adds 4, so a value of 3 passes 7.
        GameScene().propAnimate(w[1], kAnimations[w[2]], (w[3] & 1 ? 3 : 0) + (w[3] & 2 ? 4 : 0));
        break;
    case 272:
        // Colour 0 takes the tint away by resetting textures 1 and 2.
        if (w[2] == 0) {
            GameScene().propResetTexture(w[1], 1);
            GameScene().propResetTexture(w[1], 2);
        } else {
            GameScene().propTint(w[1], ConstColorGetTint(w[2]));
        }
        break;
    // A side key of 0 removes the painter.
    case 273: GameScene().propSetPainter(w[1], w[2], w[2] ? &GdCliPaintSideFn : nullptr); break;
    case 274:
        // The last word selects which of the 32 parts change and the one before holds their new
        // values. With a mask of 5 and values of 1, part 0 goes on, part 2 goes off and part 1 is
        // left alone. Pathing and sight are set together so they agree.
        for (uint32_t n = 0; n < 32; ++n) {
            if (!(w[3] >> n & 1)) continue;
            const bool on = w[2] >> n & 1;
            GameScene().setPropPathing(w[1], n, on);
            GameScene().sightSetProp(w[1], n, on ? 2 : 1);
        }
        break;
    case 275:
        if (Gadget* g = GadgetOf(w[1]); g && !g->Viewless()) GameViews().gadgetTint(g->agent, w[2]);
        break;
    case 276: {
        const Rec276 r = Read<Rec276>(record);
        // An empty name is ignored, so the gadget keeps the name it had.
        if (Gadget* g = GadgetOf(r.agent); g && r.name[0]) {
            g->name = r.name;
            g->hasName = true;
        }
        break;
    }
    case 277:
        if (Gadget* g = GadgetOf(w[1]); g && !g->Viewless()) {
            if (IsMissionSide(w[2], "GdCliOnSide")) GameViews().gadgetPaintSide(g->agent, w[2]);
        }
        break;
    case 278:
        if (Gadget* g = GadgetOf(w[1])) OnState(g, w[2]);
        break;
    default: break;
    }
    return 1;
}

void GdCliInstallRoutes() {
    CatRoute routes[15];
    // Fifteen consecutive ids starting at 264 end at 278, the last case the handler knows.
    for (uint32_t k = 0; k < 15; ++k) routes[k] = {264 + k, &GdCliOnMessage};
    CatGameRoutesInstall(routes, 15);
}
