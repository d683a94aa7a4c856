// Combat music: once a second the threat of enemy characters near the camera is
// weighed against the strength of the player's side; battle music starts while allies
// are engaged and the fight is dangerous enough, and ends once it is over. Only calm
// music (mode 0) gives way to battle music (mode 2) and back, so other music is never
// cut off. The sound subsystem and the character records are reached through tables
// their owners install; until then no music changes and no character counts.
// Game thread only.
#pragma once
#include <cstdint>

class AgentView;

// The sound options the music scripts read, and the key of their end query.
constexpr uint32_t AvMusicOptBattle = 0x8F249BB0;
constexpr uint32_t AvMusicOptElite = 0xCCBDD8BD;
constexpr uint32_t AvMusicOptBigThreat = 0x44F40CE5;
constexpr uint32_t AvMusicQueryKey = 0x4F262824;
constexpr uint32_t AvMusicModeCalm = 0;
constexpr uint32_t AvMusicModeBattle = 2;

// View masks of the two sides (the views' Match), and the state flags read.
constexpr uint32_t AvMusicPartyMask = 0x1F981;
constexpr uint32_t AvMusicThreatMask = 0x1F808;
constexpr uint32_t AvMusicAllied = 0x20000;
constexpr uint32_t AvMusicElite = 0x800;

struct AvMusicSoundOps {
    void (*setMusic)(uint32_t mode, uint32_t theme);  // SndSetMusic
    uint32_t (*musicMode)();                          // SndGetMusicMode
    void (*setOption)(uint32_t key, uint32_t value);  // SndSetOption
    void (*registerTrigger)(void (*callback)(void* user), uint32_t key, void* user);
    void (*unregisterTrigger)(uint32_t key);
};
void AvMusicSetSoundOps(const AvMusicSoundOps* ops);  // null: neutral; must outlive its use

// A character view's level byte and state flags (the character records).
struct AvMusicCharReader {
    uint32_t (*level)(AgentView* view);
    uint32_t (*stateFlags)(AgentView* view);
};
void AvMusicSetCharReader(const AvMusicCharReader* reader);  // null: no character counts

void AvMusicInit();
void AvMusicShutdown();
void AvMusicUpdate(float dt);
// Damage passed between an allied and a non-allied character.
void AvMusicNoteDamage();
// The music scripts ask whether battle music may end.
void AvMusicOnScriptQuery(void* user);

// The sums the ratio is made of, and the module's state (for the interface and tests).
uint32_t AvMusicPartyStrength();
uint32_t AvMusicThreat(bool* elite);
float AvMusicRatio();
bool AvMusicInBattle();
float AvMusicSinceDamage();
