// The character view: the agent view of every character (players, heroes,
// henchmen, monsters, NPCs). It owns the character's composite model and animation
// set, mirrors its record for the interface in a shown copy, chooses and plays its
// animations, keeps its shadow and footprints, its combat stance and weapons, and
// answers the base view's questions (ring colour, match, hit test). The module also
// starts and stops the character side of the agent views and keeps the hidden view
// of agent 0. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharbardraw.h"
#include "agentview/char/avchardata.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/view/avview.h"
#include "base/containers/array.h"
#include "base/containers/list.h"

struct CharAnimSet;
using HShadow = Handle;
using HComposite = Handle;

namespace IAgentView {
// A model linked to the character (effects, weapon replacements, markers).
struct LinkObject {
    uint32_t kind = 0;
    uintptr_t key = 0;
    uint32_t fading = 0;
    HModel models[2] = {nullptr, nullptr};
    uint32_t locations[2] = {0, 0};  // where each model hangs
    TLink<LinkObject> link;
};
}  // namespace IAgentView

// CharView.stateFlags.
constexpr uint32_t CharViewCombat = 0x1;
constexpr uint32_t CharViewAnnounced = 0x2;
constexpr uint32_t CharViewLocal = 0x4;
constexpr uint32_t CharViewDead = 0x8;
constexpr uint32_t CharViewAnnounceGone = 0x10;
constexpr uint32_t CharViewSexOne = 0x200;
constexpr uint32_t CharViewTeamEffect = 0x400;
constexpr uint32_t CharViewKeepTeamEffect = 0x800;
constexpr uint32_t CharViewCapeHidden = 0x1000;
constexpr uint32_t CharViewHitFlash = 0x2000;
constexpr uint32_t CharViewInWater = 0x4000;
constexpr uint32_t CharViewUnderWater = 0x8000;
constexpr uint32_t CharViewDying = 0x10000;
constexpr uint32_t CharViewPartyAlly = 0x20000;
constexpr uint32_t CharViewStancePose = 0x40000;
constexpr uint32_t CharViewReplay = 0x100000;
constexpr uint32_t CharViewRetime = 0x200000;
constexpr uint32_t CharViewFocus = 0x400000;

struct CharHealthBar {
    float fraction = 1.0f;
    uint32_t style = 0;
    uint32_t colour = 0;
    bool shown = false;  // the last draw's decision
    CharBarDrawing drawing;
};

class CharView final : public AgentView {
public:
    CharView() = default;
    void GetRingStyle(bool selected, AvRingStyle* out) override;
    void GetNamePlate(AvNamePlate* plate, AvNameDetail* detail) override;  // avcharplate.cpp
    ~CharView() override;
    void Update(float dt) override;
    void Flush() override;
    bool HitTest(const Vec3& origin, const Vec3& direction, float* distance) override;
    bool Draw(bool culled, float dt, TArray<HGrModel>* models) override;
    uint32_t Match(uint32_t mask, uint32_t* out) override;
    void OnTrigger(AvTrigger* trigger) override;

    TList<IAgentView::ActionChar> pendingActions{&IAgentView::ActionChar::link};
    TList<IAgentView::ActionChar> startedActions{&IAgentView::ActionChar::link};
    uint32_t animState = 63;
    float animScale = 1.0f;
    CharAnimSet* animSet = nullptr;
    CharAnimSet* transformAnimSet = nullptr;
    float attackSpeed = 0.0f;
    float attackSpeedScale = 1.0f;
    uint32_t appearanceKey = 0;
    uint32_t transformKey = 0;
    HComposite composite = nullptr;
    HComposite transformComposite = nullptr;
    IAgentView::CCharData* charData = nullptr;
    IAgentView::CCharData shown;
    TList<IAgentView::EffectChar> effects{&IAgentView::EffectChar::link};
    float opacityCurrent = 1.0f, opacityRate = 0.0f, opacityTarget = 1.0f;
    uint32_t animFlags = 0;
    uint32_t stateFlags = 0;
    CharHealthBar healthBar;
    TList<IAgentView::LinkObject> linkObjects{&IAgentView::LinkObject::link};
    uint32_t playerNumber = 0;
    float sequenceDuration = 0.0f;
    uint32_t sequenceId = 0;
    int32_t sequenceIndex = -1;
    HShadow shadow = nullptr;
    HSoundRef lastSound = nullptr;  // the latest sound played on the character
    HSoundRef speechSound = nullptr;  // the voice line the speaking layer follows
    uint8_t markerByte = 0;
    uint8_t allegiance = 7;
    uint8_t impactIndex = 0;
    uint8_t projectileStreak = 0;
    uint16_t activeSkill = 0;
    uint8_t weaponSet = 0;
    uint8_t weaponType = 46, offhandType = 46;
    uint16_t weaponItem = 0, offhandItem = 0;
    uint32_t appearanceFlags = 0;  // the appearance record's flag word
    uint32_t profession = 0;       // the appearance record's profession
    bool everDrawn = false;
    bool drawnLastFrame = false;
    TArray<char16_t> plateText;  // the name the plate was last given
    TArray<char16_t> titleText;  // and its title label
    float ownScale = 1.0f;  // the own composite's, for the revert
    uint32_t modelFiles = 0xFFFFFFFFu;  // the file request the model waits for (none)
};

// ---- module ----
void AvCharInitialize();
void AvCharShutdown();
// Per frame before the triggers: records, the marker, pending ghosts.
void AvCharPrepareFrame(float dt);
float AvCharMarkerAngle();
CharView* AvCharHiddenView();

// ---- views ----
// Makes the view of an agent (an existing view of the agent is replaced).
CharView* CharViewCreate(AgentId agent, uint32_t appearanceKey, uint8_t allegiance, uint32_t playerNumber);
CharView* AvGetCharViewOf(AgentId agent);
// The model's files have arrived: the model is built and posed as at creation.
void CharViewModelArrived(CharView* view);
void CharViewDestroyAgent(AgentId agent);

// The game state's view operations the character views serve: creating and
// destroying character and player views and setting an allegiance.
struct GameViewOps;
void CharFillViewOps(GameViewOps* ops);
void CharViewSetAllegiance(CharView* view, uint8_t allegiance);

uint32_t CharViewGetColour(const CharView* view, bool text);
void CharViewSetFocus(CharView* view, bool on);
void CharViewSetPartyAlly(CharView* view, bool on);
// Whether the character counts as the player's side, from the instance and its appearance.
void CharViewRecomputeParty(CharView* view);
void CharViewFade(CharView* view, float target, uint32_t ms);
// A level-2 line about the character, joined with its display name (the agent-view log).
void CharViewLogf(const CharView* view, const char16_t* format, ...);
// A 3D sound at the character, unless the previous one still plays; players' sounds
// carry 0x2000 and none keeps 0x40. It follows the character while it plays.
void CharViewPlaySound(CharView* view, const char16_t* name, uint32_t flags);
void CharViewSetAttackSpeed(CharView* view, float speed, float scale);
// The view's own setters: the record at once, the shown copy with it.
void CharViewSetLevel(CharView* view, uint8_t level);
void CharViewSetStateFlags(CharView* view, uint32_t flags, bool notify);
void CharViewSetBar(CharView* view, uint32_t bar, float value, float rate, float cap, float capRate);
void CharViewSetMaxUnits(CharView* view, uint32_t bar, uint32_t maxUnits);

// What combat music reads of a character view: its shown level byte and state flags.
struct AvMusicCharReader;
const AvMusicCharReader* CharMusicReader();
