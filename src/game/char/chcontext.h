// The character client's context (property slot 11 of the game's event context):
// the player, NPC, override and character-agent tables, the per-agent words the
// update codes keep, the local player's number and controlled object, and one state
// per further topic, which that topic's module registers. Game thread only; the
// context lives with the event context and a reset empties it between servers.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "game/char/chobject.h"
#include "game/char/chrecords.h"
#include "game/host/mapops.h"

struct ChCliKeyValue {
    uint32_t key, value;
};

// The further topics of the character client, each keeping a state of its own in
// the context. Reset and destruction run in this order.
enum ChCliTopic : uint32_t {
    ChCliTopicTexts,        // dialogs, text buffers, word lists
    ChCliTopicExplored,     // explored area and map bit sets
    ChCliTopicNotices,      // entry, text, flag, preload and key lists; sounds; 251 set
    ChCliTopicScores,
    ChCliTopicAttributes,
    ChCliTopicBuffs,
    ChCliTopicQuests,
    ChCliTopicHeroes,
    ChCliTopicMorale,       // morale and professions
    ChCliTopicObserver,
    ChCliTopicProgress,     // progress, titles, tracks, named points
    ChCliTopicPets,
    ChCliTopicSkills,
    ChCliTopicCount
};

// A topic's state operations. create answers the new state; reset returns it to
// its freshly created state (keeping what the topic keeps across servers);
// forgetAgent drops the agent's records (message 249); newLocal runs when the server
// announces the local character anew (agent event bit 0x2: the flag entries go).
// Members may be null.
struct ChCliTopicOps {
    void* (*create)();
    void (*destroy)(void* state);
    void (*reset)(void* state);
    void (*forgetAgent)(void* state, AgentId agent);
    void (*newLocal)(void* state);
};

struct ChCliContext {
    ChCliContext();
    ~ChCliContext();
    ChCliContext(const ChCliContext&) = delete;
    ChCliContext& operator=(const ChCliContext&) = delete;

    TArray<uint32_t> agentFlags{4};              // per agent id (messages 241, 242)
    TArray<ChCliAgentKey> agentKeys{21};         // sorted by agent
    TArray<AgentId> flaggedAgents{64};           // sorted
    TArray<ChCliKeyValue> keyValues{32};
    uint32_t message91 = 0;                      // bit 0x2: views hear no agent values
    uint32_t updateWords[5] = {};                // w23..w27
    uint32_t lastCode10 = 0;
    AgentId code64Agent = 0;
    uint32_t ownTeam = 0;                        // message 243
    PlayerNumber localPlayer = 0;
    ChCliBase* controlled = nullptr;
    TArray<char16_t> ownName;                    // message 176; set once it holds text
    PathPosition lastSent = PathPositionNone();  // message 75
    TListDeclare<ChCliBase, &ChCliBase::link> objects;
    TArray<ChCliAgentOverride> overrides{4};     // by agent id
    TArray<ChCliNpcRecord> npcs{5};              // by n of the NPC key
    TArray<ChCliPlayerRecord> players{3};        // by player number
    void* topics[ChCliTopicCount] = {};
};

static constexpr uint32_t ChCliMessage91Quiet = 0x2;

// Registers a topic's operations (static initialisation); its state is created with
// the next context.
void ChCliTopicRegister(ChCliTopic topic, const ChCliTopicOps& ops);
// The topic's state in the current context, or null when the topic is not registered.
void* ChCliTopicState(ChCliTopic topic);

// Drops the agent's records from the topic's state (nothing when not registered).
void ChCliTopicForgetAgent(ChCliTopic topic, AgentId agent);
// Every registered topic hears that the local character is announced anew.
void ChCliTopicsNewLocal();

// The context of the current thread's property set, created on first use.
ChCliContext* ChCliGetContext();
ChCliContext* ChCliContextCreate();
void ChCliContextDestroy(ChCliContext* context);
// Back to the freshly created state (the topics keep what they keep across servers).
void ChCliReset();
// The agent layer's creation callback of kind 1.
void ChCliKindCallback(AgentId agent, uint32_t creationValue, uint32_t reserved,
                       AgNotifyFn* handler, void** object);

// ---- tables ----
// The record, growing the table with zeroed records; null (with a level-2 line naming
// the operation) for a number at or beyond the bound.
ChCliPlayerRecord* ChCliPlayerGrow(ChCliContext* context, PlayerNumber n, const char* operation);
ChCliNpcRecord* ChCliNpcGrow(ChCliContext* context, uint32_t n, const char* operation);
ChCliAgentOverride* ChCliOverrideGrow(ChCliContext* context, AgentId agent, const char* operation);
// The record, or null beyond the table.
ChCliAgentOverride* ChCliOverrideFind(ChCliContext* context, AgentId agent);
const ChCliAgentKey* ChCliAgentKeyFind(const ChCliContext* context, AgentId agent);
// Grows the flag words to include the agent; false (logged) for an id past the bound.
bool ChCliAgentFlagsCover(ChCliContext* context, AgentId agent, const char* operation);
// Copies a 0-terminated text in (null counts as empty): the array holds the characters
// and the terminator.
void ChCliTextSet(TArray<char16_t>* text, const char16_t* value);
// The stored text, or null when it was never set.
const char16_t* ChCliTextGet(const TArray<char16_t>& text);
