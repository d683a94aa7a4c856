// The gadget client: the server's gadget definitions, one object per kind-2 agent
// driving its gadget view and name, map props animated, tinted, painted and switched
// on the server's command, and gadget texts relayed to the interface (messages 264
// to 278). State lives in property slot 14 of the game's context; game thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/agent/agtypes.h"

struct GadgetDef {
    uint32_t modelFile;
    uint32_t flags;  // bit 0: no view
    uint32_t scale;  // low byte: percent
    char16_t* name;  // owned, or null
};

constexpr uint32_t GdDefFlagViewless = 0x1;
// The server cannot grow the definition table past this (ours).
constexpr uint32_t GdCliMaxDefinitions = 65536;

// UiNotifyCode values. Notices (message 267) go out as the character client's 0x100000A0.
constexpr uint32_t GdNotifyText = 0x100000A1;   // {0, value, text}
constexpr uint32_t GdNotifyTextEnd = 0x100000A3; // {0, value, text or null}

// The payload of both: two words, then the text's address (the character client's
// 0x100000A3 carries 1 and an agent in the same words).
struct GdTextNotice {
    uint32_t first;
    uint32_t value;
    const char16_t* text;
};
static_assert(offsetof(GdTextNotice, value) == 4 && offsetof(GdTextNotice, text) == 8);

const GadgetDef* GdCliGetGadgetDef(uint32_t definition);  // null when not defined
const char16_t* GdCliGetGadgetName(AgentId agent);         // null when none
uint32_t GdCliDefinitionCount();
// Asks the gadget views again for every gadget agent with a view, in agent order, with
// the state the server last set (activation and the disabled flag): views that start
// after the server's first agents still get them.
void GdCliAnnounceViews();

// The painter map props use for mission sides.
void GdCliPaintSideFn(void* texture, uint32_t sideKey, bool useCape);

uint32_t GdCliOnMessage(const void* record, void* parameter);
void GdCliInstallRoutes();
