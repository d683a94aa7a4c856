/*
 * Decides when combat music starts and stops, from a threat ratio, the combat state and the time
 * since the last damage. AvMusicUpdate runs each frame: it samples the ratio, moves the battle
 * flag through its start and end rules, then asks the sound table for a mode change when the
 * current mode disagrees with the flag. AvMusicNoteDamage feeds the damage timer, and the trigger
 * registered in AvMusicInit lets the music scripts end a battle early. All of them share g_music.
 */
#include "agentview/music/avmusic.h"

#include "agentview/manager/avmanager.h"
#include "agentview/view/avview.h"
#include "base/containers/array.h"

namespace {

constexpr float kSampleSeconds = 1.0f;
constexpr float kCalmAfterSeconds = 30.0f;   // no ally engaged, no damage since
constexpr float kQuietEndSeconds = 5.0f;     // a negligible threat, no damage since
constexpr float kQuietEndRatio = 0.1f;
constexpr float kStartRatio = 0.5f;
constexpr float kScriptEndRatio = 0.2f;
constexpr float kBigThreatRatio = 1.5f;
constexpr float kThreatRange = 2400.0f;
constexpr float kFarRange = 1200.0f;

struct MusicState {
    float ratio = 0.0f;
    float sampleTimer = 0.0f;
    // Starts at the calm limit, so no battle can begin before damage has been noted.
    float sinceDamage = kCalmAfterSeconds;
    bool battle = false;
    bool elite = false;
};
MusicState g_music;
const AvMusicSoundOps* g_sound = nullptr;
const AvMusicCharReader* g_chars = nullptr;

uint32_t MusicMode() { return g_sound && g_sound->musicMode ? g_sound->musicMode() : AvMusicModeCalm; }
void SetMusic(uint32_t mode) {
    if (g_sound && g_sound->setMusic) g_sound->setMusic(mode, 0);
}
void SetOption(uint32_t key, uint32_t value) {
    if (g_sound && g_sound->setOption) g_sound->setOption(key, value);
}

template <class Fn>
void ForEachCharacter(uint32_t mask, Fn fn) {
    // The callbacks read g_chars without a test of their own and rely on this return.
    if (!g_chars) return;
    TArray<AgentId> ids;
    AvCollectAgents(mask, &ids);
    for (AgentId id : ids)
        if (AgentView* view = AvGetCharView(id)) fn(view);
}

}  // namespace

void AvMusicSetSoundOps(const AvMusicSoundOps* ops) { g_sound = ops; }
void AvMusicSetCharReader(const AvMusicCharReader* reader) { g_chars = reader; }

void AvMusicInit() {
    g_music = MusicState{};
    if (g_sound && g_sound->registerTrigger) g_sound->registerTrigger(&AvMusicOnScriptQuery, AvMusicQueryKey, nullptr);
}

void AvMusicShutdown() {
    if (g_sound && g_sound->unregisterTrigger) g_sound->unregisterTrigger(AvMusicQueryKey);
}

uint32_t AvMusicPartyStrength() {
    uint32_t sum = 0;
    ForEachCharacter(AvMusicPartyMask, [&](AgentView* view) {
        if (g_chars->stateFlags(view) & AvMusicAllied) sum += g_chars->level(view) & 0xFF;
    });
    // At least 1, because AvMusicUpdate divides by it.
    return sum > 1 ? sum : 1;
}

uint32_t AvMusicThreat(bool* elite) {
    const Vec3& eye = AvGetCameraEye();
    uint32_t sum = 0;
    bool anyElite = false;
    ForEachCharacter(AvMusicThreatMask, [&](AgentView* view) {
        const float dx = view->pos.x - eye.x, dy = view->pos.y - eye.y, dz = view->pos.z - eye.z;
        const float distanceSq = dx * dx + dy * dy + dz * dz;
        if (distanceSq >= kThreatRange * kThreatRange) return;
        uint32_t value = g_chars->level(view) & 0xFF;
        if (g_chars->stateFlags(view) & AvMusicElite) {
            // An elite of level 20 counts 80, and beyond 1200 units a third of that: 80 / 3 gives
            // 26 in whole numbers.
            value *= 4;
            anyElite = true;
        }
        if (distanceSq > kFarRange * kFarRange) value /= 3;
        sum += value;
    });
    if (elite) *elite = anyElite;
    return sum;
}

void AvMusicUpdate(float dt) {
    MusicState& m = g_music;
    m.sampleTimer += dt;
    // The sample timer keeps running in this state, so the ratio is sampled at once when the
    // instance type changes after a second or more.
    if (AvGetInstanceType() == 0) {
        m.ratio = 0.0f;
    } else if (m.sampleTimer >= kSampleSeconds) {
        m.sampleTimer = 0.0f;
        bool elite = false;
        const uint32_t threat = AvMusicThreat(&elite);
        m.ratio = float(threat) / float(AvMusicPartyStrength());
        m.elite = elite;
    }
    m.sinceDamage += dt;

    const bool engaged = AvIsCombat();
    if (m.battle) {
        // Either end rule suffices: nobody engaged and 30 seconds without damage, or a ratio of at
        // most 0.1 and 5 seconds without damage. Starting takes a ratio of 0.5, and the gap keeps
        // the flag from flickering.
        if ((!engaged && m.sinceDamage >= kCalmAfterSeconds) ||
            (m.ratio <= kQuietEndRatio && m.sinceDamage >= kQuietEndSeconds))
            m.battle = false;
    } else if (engaged && m.sinceDamage < kCalmAfterSeconds && m.ratio >= kStartRatio) {
        m.battle = true;
    }

    const uint32_t mode = MusicMode();
    if (m.battle && mode == AvMusicModeCalm) {
        // The options are written before the mode, so they are already in place when setMusic is
        // called.
        SetOption(AvMusicOptElite, 0);
        SetOption(AvMusicOptBigThreat, 0);
        SetMusic(AvMusicModeBattle);
    } else if (!m.battle && mode == AvMusicModeBattle) {
        SetOption(AvMusicOptElite, m.elite ? 1 : 0);
        SetOption(AvMusicOptBigThreat, m.ratio >= kBigThreatRatio ? 1 : 0);
        SetMusic(AvMusicModeCalm);
    }
    SetOption(AvMusicOptBattle, m.battle ? 1 : 0);
}

void AvMusicNoteDamage() { g_music.sinceDamage = 0.0f; }

void AvMusicOnScriptQuery(void*) {
    MusicState& m = g_music;
    // A script may end the battle at a ratio of 0.2 or less without waiting for the damage timer.
    if (!m.battle || MusicMode() != AvMusicModeBattle || m.ratio > kScriptEndRatio) return;
    m.battle = false;
    SetMusic(AvMusicModeCalm);
}

float AvMusicRatio() { return g_music.ratio; }
bool AvMusicInBattle() { return g_music.battle; }
float AvMusicSinceDamage() { return g_music.sinceDamage; }
