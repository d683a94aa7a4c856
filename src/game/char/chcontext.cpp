// The character context of slot 11: creation, reset and destruction, the topic
// registry, and the growth of the indexed and sorted tables.
#include "game/char/chcontext.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/core/mem.h"
#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent.h"
#include "game/chtopics/chtopics.h"
#include "game/char/chidentity.h"
#include "game/chstate/chtopics.h"
#include "game/mission/mscli.h"
#include "game/start/gamestart.h"

namespace {

// Shared by all contexts, while the states made through it belong to one context each. A topic
// with no entry has null functions, so each use tests the function first.
ChCliTopicOps g_topics[ChCliTopicCount] = {};

// Leaving the game resets the character client.
const MsCliPeerOps kMissionPeer{&ChCliReset, nullptr, nullptr, nullptr, nullptr};

void* SlotCreator() { return ChCliContextCreate(); }
void SlotDestroyer(void* value) { ChCliContextDestroy(static_cast<ChCliContext*>(value)); }

}  // namespace

void ChCliContextRegister() {
    PropSetCreateFn(PropSlotCharacter, &SlotCreator);
    PropSetDestroyFn(PropSlotCharacter, &SlotDestroyer);
}

namespace {

// Takes the objects off the list without destroying them here; controlled is cleared along with it
// so that it does not name an object outside the list.
void UnlinkObjects(ChCliContext* c) {
    ListUnlinkAll(&c->objects);
    c->controlled = nullptr;
}

}  // namespace

// Makes states only for topics registered by now. Those registered later get theirs on first use
// in ChCliTopicState.
ChCliContext::ChCliContext() {
    for (uint32_t t = 0; t < ChCliTopicCount; ++t)
        if (g_topics[t].create) topics[t] = g_topics[t].create();
}

ChCliContext::~ChCliContext() {
    // Topics are destroyed in the reverse of their creation order, and before the objects. The
    // object loop below takes the first one each time, so it relies on ChCliBaseDestroy removing
    // the object from the list.
    for (uint32_t t = ChCliTopicCount; t-- > 0;)
        if (topics[t] && g_topics[t].destroy) g_topics[t].destroy(topics[t]);
    // Objects whose agents were never removed (the agent context ended first) go with
    // the context.
    while (ChCliBase* o = objects.First()) ChCliBaseDestroy(o);
    controlled = nullptr;
}

void ChCliTopicRegister(ChCliTopic topic, const ChCliTopicOps& ops) {
    ED_ASSERT(topic < ChCliTopicCount);
    g_topics[topic] = ops;
}

void* ChCliTopicState(ChCliTopic topic) {
    ED_ASSERT(topic < ChCliTopicCount);
    ChCliContext* c = ChCliGetContext();
    // Null comes back only if the topic has no create function or that function returned null, so
    // callers test the result.
    if (!c->topics[topic] && g_topics[topic].create) c->topics[topic] = g_topics[topic].create();
    return c->topics[topic];
}

void ChCliTopicForgetAgent(ChCliTopic topic, AgentId agent) {
    ED_ASSERT(topic < ChCliTopicCount);
    if (!g_topics[topic].forgetAgent) return;
    // The state is fetched through ChCliTopicState, so one that does not exist yet is made first.
    if (void* state = ChCliTopicState(topic)) g_topics[topic].forgetAgent(state, agent);
}

void ChCliTopicsNewLocal() {
    for (uint32_t t = 0; t < ChCliTopicCount; ++t)
        if (g_topics[t].newLocal)
            if (void* state = ChCliTopicState(static_cast<ChCliTopic>(t))) g_topics[t].newLocal(state);
}

ChCliContext* ChCliContextCreate() {
    // This comes before the constructor, which makes topic states from whatever is registered at
    // that point.
    ChCliStatesRegister();
    void* block = MEM_ALLOC(sizeof(ChCliContext), 0);
    // When ChCliGetContext is the caller, the slot is still empty while this runs. A topic's
    // create function must not call ChCliGetContext, or it would start a second creation.
    auto* context = new (block) ChCliContext();
    AgRegisterKind(1, &ChCliKindCallback);
    ChCliMessagesInstall();
    ChCliTopicsInstall();
    MsCliSetPeerOps(MsCliPeerCharacter, &kMissionPeer);
    return context;
}

void ChCliContextDestroy(ChCliContext* context) {
    if (!context) return;
    // The block came from MEM_ALLOC with placement new, so the destructor is called by hand and
    // the memory goes back through MemFree.
    context->~ChCliContext();
    MemFree(context);
}

ChCliContext* ChCliGetContext() {
    // The first use on a property set creates the context and stores it in the slot; later calls
    // find it there. The calling thread must already have a property set.
    if (auto* context = static_cast<ChCliContext*>(PropGet(PropSlotCharacter))) return context;
    ED_ASSERT_MSG(ExeGetThreadProps() != PropSetNone, "thread without a property set");
    PropSetValue(PropSlotCharacter, ChCliContextCreate());
    return static_cast<ChCliContext*>(PropGet(PropSlotCharacter));
}

// Returns the client to its starting state but keeps the context itself and its topic states, so
// pointers to those stay valid across a reset.
void ChCliReset() {
    ChCliContext* c = ChCliGetContext();
    c->agentFlags.SetCapacity(0, 0);
    c->agentKeys.SetCapacity(0, 0);
    c->flaggedAgents.SetCapacity(0, 0);
    c->keyValues.SetCapacity(0, 0);
    c->message91 = 0;
    std::memset(c->updateWords, 0, sizeof(c->updateWords));
    c->lastCode10 = 0;
    c->code64Agent = 0;
    c->ownTeam = 0;
    c->localPlayer = 0;
    UnlinkObjects(c);
    c->ownName.SetCapacity(0, 0);
    c->lastSent = PathPositionNone();
    c->overrides.SetCapacity(0, 0);
    c->npcs.SetCapacity(0, 0);
    c->players.SetCapacity(0, 0);
    // Topics come last and so find the tables empty and the objects unlinked. A topic whose state
    // was never made is skipped rather than created.
    for (uint32_t t = 0; t < ChCliTopicCount; ++t)
        if (c->topics[t] && g_topics[t].reset) g_topics[t].reset(c->topics[t]);
}

// ---- tables ----

ChCliPlayerRecord* ChCliPlayerGrow(ChCliContext* c, PlayerNumber n, const char* operation) {
    // The bound is tested before the table is sized, so a wild number costs a log line instead of
    // a huge allocation. Callers must handle the null. The returned pointer leads into the array
    // and should not be kept across a later resize.
    if (n >= ChCliPlayerLimit) {
        LogPrintfA(2, "%s: player number %u beyond the table's bound", operation, n);
        return nullptr;
    }
    c->players.SetCount(n + 1, false);
    return &c->players[n];
}

ChCliNpcRecord* ChCliNpcGrow(ChCliContext* c, uint32_t n, const char* operation) {
    if (n >= ChCliNpcLimit) {
        LogPrintfA(2, "%s: NPC record %u beyond the table's bound", operation, n);
        return nullptr;
    }
    c->npcs.SetCount(n + 1, false);
    return &c->npcs[n];
}

ChCliAgentOverride* ChCliOverrideGrow(ChCliContext* c, AgentId agent, const char* operation) {
    if (agent >= AgIdLimit) {
        LogPrintfA(2, "%s: agent id %u out of range", operation, agent);
        return nullptr;
    }
    c->overrides.SetCount(agent + 1, false);
    return &c->overrides[agent];
}

ChCliAgentOverride* ChCliOverrideFind(ChCliContext* c, AgentId agent) {
    // Looks up without growing the table. A record found here may never have been filled in, since
    // growing to a high id also creates the ones below it.
    return agent < c->overrides.Count() ? &c->overrides[agent] : nullptr;
}

const ChCliAgentKey* ChCliAgentKeyFind(const ChCliContext* c, AgentId agent) {
    const ChCliAgentKey* end = c->agentKeys.end();
    // Needs agentKeys sorted by ascending agent. The search stops at the first key not below the
    // one wanted, so with keys 3, 7 and 9 a search for 8 lands on 9 and the equality test turns
    // that into null.
    const ChCliAgentKey* it = std::lower_bound(
        c->agentKeys.begin(), end, agent,
        [](const ChCliAgentKey& k, AgentId a) { return k.agent < a; });
    return it != end && it->agent == agent ? it : nullptr;
}

bool ChCliAgentFlagsCover(ChCliContext* c, AgentId agent, const char* operation) {
    if (agent >= AgIdLimit) {
        LogPrintfA(2, "%s: agent id %u out of range", operation, agent);
        return false;
    }
    c->agentFlags.SetCount(agent + 1, true);
    return true;
}

void ChCliTextSet(TArray<char16_t>* text, const char16_t* value) {
    uint32_t n = 0;
    if (value)
        while (value[n]) ++n;
    // The old text is released before the new one is copied, so value must not point into it.
    text->SetCapacity(0, 0);
    char16_t* out = text->AddSpace(n + 1);
    if (n) std::memcpy(out, value, n * sizeof(char16_t));
    // The terminator is stored even for a null or empty value, so the array is not empty after a
    // set.
    out[n] = 0;
}

const char16_t* ChCliTextGet(const TArray<char16_t>& text) {
    // Null means that no text was set since creation or the last clearing; a text set to nothing
    // comes back as an empty string.
    return text.Empty() ? nullptr : text.Data();
}
