// The game state's table: its 32-bit sound ids stand for open HSound handles.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/diag/log.h"
#include "game/host/soundops.h"
#include "sound/core/sndrecord.h"
#include "sound/host/sndhost.h"
#include "sound/host/sndhost_internal.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"

namespace {

// The game keeps 32-bit sound ids; each stands for one open handle until the sound
// is stopped, or until it has ended and the table is swept.
struct GameHandles {
    std::unordered_map<uint32_t, Handle> byId;
    uint32_t next = 1;
    size_t sweepAt = 64;
};

GameHandles& Handles() {
    static GameHandles h;
    return h;
}

void Sweep() {
    GameHandles& h = Handles();
    for (auto it = h.byId.begin(); it != h.byId.end();) {
        if (SndHostAlive(it->second)) {
            ++it;
            continue;
        }
        HandleClose(it->second);
        it = h.byId.erase(it);
    }
    h.sweepAt = std::max<size_t>(64, h.byId.size() * 2);
}

uint32_t Keep(Handle sound) {
    if (!sound) return GameSoundNone;
    GameHandles& h = Handles();
    if (h.byId.size() >= h.sweepAt) Sweep();
    uint32_t id = h.next++;
    if (h.next == 0) h.next = 1;
    h.byId[id] = sound;
    return id;
}

Handle Find(uint32_t id) {
    auto it = Handles().byId.find(id);
    return it == Handles().byId.end() ? nullptr : it->second;
}

// The game's flags come from content: bits a caller may not pass are refused, not fatal.
bool FlagsAllowed(const char* operation, uint32_t flags, uint32_t forbidden) {
    if (!(flags & forbidden) && (flags & 0x50) != 0x50) return true;
    LogPrintfA(2, "%s: flags %#x not allowed", operation, flags);
    return false;
}

GameSoundId GameCreate(uint32_t fileId, uint32_t flags) {
    if (!FlagsAllowed("SndCreate", flags, kSndFlagsForbidden2d)) return GameSoundNone;
    return Keep(SndHostCreate(fileId, flags));
}

GameSoundId GameCreate3d(uint32_t fileId, uint32_t flags, float x, float y, float z) {
    if (!FlagsAllowed("SndCreate3D", flags, kSndFlagsForbidden3d)) return GameSoundNone;
    const float at[3] = {x, y, z};
    return Keep(SndHostCreate3d(fileId, flags, at));
}

void GameStop(GameSoundId id, uint32_t fadeMs) {
    Handle sound = Find(id);
    if (!sound) return;
    SndHostStop(sound, fadeMs);
    HandleClose(sound);
    Handles().byId.erase(id);
}

void GameSetSoundVolume(GameSoundId id, float volume) {
    if (Handle sound = Find(id)) SndHostSetVolume(sound, std::clamp(volume, 0.0f, 1.0f));
}

// The game's handlers take the key and the option's value; the trigger store keeps
// its own rule (one record per registration, fired by key).
struct EventHandler {
    SndEventFn callback;
    uint32_t key;
    void* user;
};
std::vector<EventHandler*>& EventHandlers() {
    static std::vector<EventHandler*> list;
    return list;
}

void FireEvent(void* user) {
    auto* h = static_cast<EventHandler*>(user);
    h->callback(h->key, SndGetOption(h->key), h->user);
}

void GameRegister(SndEventFn callback, uint32_t key, void* user) {
    if (!callback) return;
    auto* h = new EventHandler{callback, key, user};
    EventHandlers().push_back(h);
    SndRegisterTrigger(&FireEvent, key, h);
}

void GameUnregister(SndEventFn callback) {
    auto& list = EventHandlers();
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->callback != callback) {
            ++it;
            continue;
        }
        SndUnregisterTrigger((*it)->key);
        delete *it;
        it = list.erase(it);
    }
}

const GameSoundOps kGameOps = {
    &GameCreate,
    &GameCreate3d,
    &GameStop,
    &GameSetSoundVolume,
    [](uint32_t group, uint32_t ms, float level) {
        if (group < kSndGroupCount) SndFadeVolume(group, ms, std::clamp(level, 0.0f, 1.0f));
    },
    [](uint32_t group) { return group < kSndGroupCount ? SndGetVolume(group) : 1.0f; },
    [](uint32_t group, float volume) {
        if (group < kSndGroupCount) SndSetVolume(group, std::clamp(volume, 0.0f, 1.0f));
    },
    &GameRegister,
    &GameUnregister,
};

}  // namespace

void SndInstallGameOps() { GameSetSoundOps(&kGameOps); }

void SndRemoveGameOps() {
    GameSetSoundOps(nullptr);
    GameHandles& h = Handles();
    for (auto& [id, sound] : h.byId) HandleClose(sound);
    h.byId.clear();
    for (EventHandler* e : EventHandlers()) delete e;
    EventHandlers().clear();
}

unsigned SndGameHandleCount() { return unsigned(Handles().byId.size()); }
