// What the game state asks of the agent views and the composite appearance module:
// creating, changing and destroying the views of characters and gadgets, their
// animations, sounds and selection, and the composite module's start, stop and
// appearance record. Until the views install their table no agent has a view:
// every change does nothing, queries answer "no view", deferred work runs at once.
// Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"
#include "game/host/soundops.h"

struct CpsAppearance {
    uint32_t words[17];  // the 68-byte appearance record of the current composite player
};
static_assert(sizeof(CpsAppearance) == 68);

// The AvCharUpdate family is one member: the operation is an agent update code (0..66),
// AvCharOpMessage + a forwarded character message id, or one of the named operations.
constexpr uint32_t AvCharOpMessage = 0x100;
constexpr uint32_t AvCharOpHit = 0x200;     // (other, value, last code-10 value, kind 0..2)
constexpr uint32_t AvCharOpChange = 0x201;  // (other, kind, value, last code-10 value, 0 or 1)
constexpr uint32_t AvObjectOpMessage = 0x400;  // + a message id: handed to a world object's view

struct GameViewOps {
    // ---- views of agents ----
    bool (*isAgentValid)(AgentId agent);                                                   // AvIsAgentValid
    float (*agentHeight)(AgentId agent);                                                   // AvGetAgentHeight
    void (*agentPosition)(AgentId agent, float* x, float* y, float* z);                   // AvGetAgentPosition
    void (*createCharacterView)(AgentId agent, uint32_t appearanceKey);                    // AvCreateCharacterView
    void (*createPlayerView)(AgentId agent, uint32_t appearanceKey, uint32_t player);      // AvCreatePlayerView
    void (*destroyCharacterView)(AgentId agent);                                           // AvDestroyCharacterView
    void (*forgetAgent)(AgentId agent);                                                    // AvForgetAgent
    void (*despawn)(AgentId agent);                                                        // AvDespawn
    void (*refreshAgentView)(AgentId agent);                                               // AvRefreshAgentView
    void (*refreshAllAgentViews)();                                                        // AvRefreshAllAgentViews
    void (*setAllegiance)(AgentId agent, uint32_t allegiance);                             // AvSetAllegiance
    void (*setAppearanceOverride)(AgentId agent, uint32_t key);                            // AvSetAppearanceOverride
    void (*clearAppearanceOverride)(AgentId agent);                                        // AvClearAppearanceOverride
    void (*setCharacterInfo)(AgentId agent, uint32_t a, uint32_t b);                       // AvSetCharacterInfo
    void (*setCharacterSlots)(AgentId agent, bool clear);                                  // AvSetCharacterSlots
    void (*setEquipment)(AgentId agent, uint32_t slot, uint32_t item);                     // AvSetEquipment
    void (*clearEquipment)(AgentId agent, uint32_t slot);                                  // AvClearEquipment
    void (*setAura)(AgentId agent, uint32_t aura, bool on);                                // AvSetAura
    void (*fadeOpacity)(AgentId agent, uint32_t durationMs, float opacity);                // AvFadeOpacity
    // ---- animation and sound ----
    void (*animate)(AgentId agent, uint32_t animation, bool loop, uint32_t startOffset);   // AvAnimate
    void (*animateLoopEnd)(AgentId agent);                                                 // AvAnimateLoopEnd
    void (*modelPlaySequence)(AgentId agent, uint32_t sequence, uint32_t flag);            // AvModelPlaySequence
    void (*modelStopSequence)(AgentId agent, uint32_t sequence);                           // AvModelStopSequence
    void (*modelSetSequencePos)(AgentId agent, uint32_t sequence, float fraction);         // AvModelSetSequencePos
    void (*attachSound)(AgentId agent, GameSoundId sound);                                 // AvAttachSound
    void (*detachSound)(AgentId agent);                                                    // AvDetachSound
    // ---- gadgets ----
    void (*gadgetCreate)(AgentId agent, uint32_t definition);                              // AvGadgetCreate
    void (*gadgetDestroy)(AgentId agent);                                                  // AvGadgetDestroy
    void (*gadgetActivate)(AgentId agent, uint32_t stateFlags);                            // AvGadgetActivate
    void (*gadgetDeactivate)(AgentId agent, uint32_t stateFlags);                          // AvGadgetDeactivate
    void (*gadgetLaunch)(AgentId agent);                                                   // AvGadgetLaunch
    void (*gadgetPaintSide)(AgentId agent, uint32_t sideKey);                              // AvGadgetPaintSide
    void (*gadgetSetFlag)(AgentId agent, uint32_t flag);                                   // AvGadgetSetFlag
    void (*gadgetTint)(AgentId agent, uint32_t teamColour);                                // AvGadgetTint
    // ---- selection, camera, modes ----
    void (*selectAgent)(AgentId agent);                                                    // AvSelectAgent
    AgentId (*selectedAgent)();                                                            // AvGetSelectedAgent
    void (*holdSelection)();                                                               // AvHoldSelection
    void (*setCameraTarget)(AgentId agent);                                                // AvSetCameraTarget
    void (*watchPoint)(uint32_t namedPoint);                                               // AvWatchPoint
    void (*setModeFlags)(uint32_t bits);                                                   // AvSetModeFlags
    void (*leaveCinematic)();                                                              // AvLeaveCinematic
    bool (*steersFacing)();                                                                // AvSteersFacing
    void (*selectMusic)(uint32_t value);                                                   // AvSelectMusic
    void (*showGain)(AgentId agent, uint32_t value);                                       // AvShowGain
    void (*showCounter)(AgentId agent, uint32_t kind, uint32_t value);                     // AvShowCounter
    uint32_t (*shadowMode)();                                                              // AvShadowGetMode
    void (*shadowFreeTexture)();                                                           // AvShadowFreeTexture
    void (*shadowSetQuality)(uint32_t mode);                                               // AvShadowSetQuality
    // ---- deferred work ----
    void (*deferCall)(void (*fn)());                                                       // AvDeferCall
    void (*runDeferred)(void (*fn)());                                                     // AvRunDeferred
    // ---- composites ----
    void (*compositeStartup)();                                                            // CpsStartup
    void (*compositeShutdown)();                                                           // CpsShutdown
    void (*compositeAppearance)(const void* handle, CpsAppearance* out);                  // CpsGetAppearance
    // ---- character updates ----
    // The agent first, then the operation's words; fractions travel as float bits.
    void (*charUpdate)(uint32_t operation, AgentId agent, const uint32_t* words, uint32_t count);  // AvCharUpdate
};

// Members left null keep the neutral behaviour; null restores it whole. The table
// must outlive its use.
void GameSetViewOps(const GameViewOps* ops);
const GameViewOps& GameViews();
