/*
 * Keeps music requests in a list whose front entry is the current one, and moves that entry one
 * state step per SndMusicUpdate. A request passes from open to load to play, fed by the outside
 * library or by a file copied whole into memory, and is destroyed when its step returns false.
 * Stop leaves it in kStopping while a decode task still has to end, else puts it straight into
 * kFinished. A script's handle and its Music point at each other, and whichever goes first clears
 * the pointer in the other.
 */
#include "sound/music/sndmusic.h"

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "platform/file/file.h"
#include "sound/category/sndcategory.h"
#include "sound/core/sndcore.h"
#include "sound/core/sndinstance.h"
#include "sound/decode/snddecode.h"
#include "sound/device/snddevice.h"
#include "sound/format/sndfilelabel.h"
#include "sound/musiclib/sndmusiclib.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"
#include "sound/script/sndscript.h"

namespace {

enum State : uint32_t { kOpen = 0, kLoad = 1, kPlay = 2, kStopping = 3, kFinished = 4 };
constexpr uint32_t kMusicFlags = 0x40040000;

class CMusicHandle;

struct Music {
    // Given to the task callback in place of a pointer, so a callback that arrives after this
    // music is deleted matches nothing.
    uint32_t serial = 0;
    // Not owned; null once the script has let go of its handle, while the music may still be
    // fading.
    CMusicHandle* handle = nullptr;
    HDecodeTask task = nullptr;
    uint32_t token = 0;  // of the outside library's stream
    SndCreateRecord record;
    DevSoundObject* sound = nullptr;
    uint32_t state = kOpen;
    HFile file = nullptr;
    SndFormat format = {};
    SndFileData data;
    uint32_t lastStepMs = 0;
    uint32_t fadeMs = kSndMusicFadeMs;
    std::u16string name;
};

class CMusicHandle final : public RefObject {
public:
    Music* music = nullptr;

protected:
    ~CMusicHandle() override;
};

struct MusicState {
    std::list<Music*> list;
    uint32_t serial = 0;
    uint32_t start[kSndMusicStartWords] = {1, 0, 0, 0, 0, 0};
};

MusicState& S() {
    static MusicState s;
    return s;
}

Music* Current() { return S().list.empty() ? nullptr : S().list.front(); }

CSndDevice* Device() { return SndGetDevice(); }

// The last level is cached in the record and an equal result skips the device call. A newly
// attached sound therefore needs the cache spoiled first, as Load does.
void ComputeLevel(Music* m) {
    const int32_t level = SndComputeLevel(m->record, kSndGroupMusic, SndCategoryFind(kSndCategoryMusic));
    if (level == m->record.level) return;
    m->record.level = level;
    if (m->sound) Device()->SetVolume(m->sound, level);
}

// Checking the front entry is enough: waiting entries are not stepped, so they have no task that
// could end. The state test keeps the callback from touching a music that is not being stopped.
void TaskEnded(void* user) {
    const uint32_t serial = uint32_t(reinterpret_cast<uintptr_t>(user));
    Music* m = Current();
    if (m && m->serial == serial && m->state == kStopping) m->state = kFinished;
}

void CloseTask(Music* m) {
    if (!m->task) return;
    // Detached first, so closing the task cannot report back on a music that is being deleted.
    SndDecodeTaskSetCallback(m->task, nullptr, nullptr);
    HandleClose(m->task);
    m->task = nullptr;
}

void StopLibrary(Music* m) {
    if (m->token) ArtistryStopStream(m->token);
    m->token = 0;
}

// Safe to repeat: the early return keeps a second stop from restarting the fade. The fade length
// is read here, so a caller that wants another one sets fadeMs beforehand.
void Stop(Music* m) {
    if (m->state == kStopping || m->state == kFinished) return;
    if (m->sound) {
        // The fade needs the sound, so it is started before the reference is given up. The pointer
        // is then cleared to keep Destroy from releasing it again.
        if (Device()->IsPlaying(m->sound)) SndFadeOut(m->sound, m->fadeMs, m->record.level);
        Device()->ReleaseSound(m->sound);
        m->sound = nullptr;
    }
    if (m->task) {
        // The stream ends at its next step; the music is over once it is collected.
        SndDecodeTaskSetCallback(m->task, &TaskEnded, reinterpret_cast<void*>(uintptr_t(m->serial)));
        HandleClose(m->task);
        m->task = nullptr;
        m->state = kStopping;
    } else {
        m->state = kFinished;
    }
    StopLibrary(m);
}

// Ends a music at once, without a fade, from any state. The handle is unlinked first so that
// SndMusicIsAlive turns false; no caller may use m afterwards.
void Destroy(Music* m) {
    if (m->handle) m->handle->music = nullptr;
    m->handle = nullptr;
    m->data.reset();
    CloseTask(m);
    StopLibrary(m);
    HandleCloseSafe(m->file);
    if (m->sound) Device()->ReleaseSound(m->sound);
    S().list.remove(m);
    delete m;
}

// Dropping the handle only begins the stop; the Music itself stays in the list until
// SndMusicUpdate finds it finished. The back pointer is cleared so that the later Destroy does not
// write into this freed object.
CMusicHandle::~CMusicHandle() {
    Music* m = music;
    music = nullptr;
    if (!m) return;
    m->handle = nullptr;
    Stop(m);
}

CMusicHandle* HandleOf(HMusic music) {
    auto* h = HandleGetAs<CMusicHandle>(music, kSndMusicKey);
    ED_ASSERT_MSG(h != nullptr, "HMusic: null handle");
    return h;
}

bool OpenStream(Music* m) {
    // The library is asked first unless the record insists on the file. A zero token means it
    // declined, and the same request then falls through to the file.
    if (!(m->record.flags & kSndFlagMusicFromFile)) {
        m->token = ArtistryStartStream(S().start);
        if (m->token) {
            m->task = SndLibraryStreamCreate(m->token);
            // The library's volume is held within the level range: -12000 becomes -10000 and 50
            // becomes 0.
            m->record.scriptVolume = std::clamp(ArtistryStreamVolume(m->token), kSndLevelSilent, 0);
            m->record.flags |= kSndFlagScriptVolume;
            return true;
        }
    }
    uint32_t error = 0;
    m->file = FileOpen(m->name.c_str(), FileFlagRead, &error);
    if (m->file) return true;
    const std::string label = SndFileLabel(m->name.c_str());
    const std::u16string wide(label.begin(), label.end());
    LogPrintfA(2, "Music '%S' failed to open (%d)", wide.c_str(), int(error));
    return false;
}

// False when the music has ended.
bool Load(Music* m) {
    // File music passes here twice: first without a task, until the file is read and a task made
    // from it, then with the task, polled until it has a sound. Library music already has its task
    // from OpenStream and starts with the polling.
    if (m->task) {
        DevSoundObject* sound = nullptr;
        uint32_t bytes = 0;
        SndFormat format = {};
        // A false poll means not ready yet. A true one without a sound ends the music.
        if (!SndDecodeTaskPoll(&m->task, &sound, &bytes, &format)) return true;
        if (!sound) return false;
        m->sound = sound;
        m->format = format;
        m->record.level = 1;  // forces the level onto the device
        ComputeLevel(m);
        Device()->PlaySound(SndRecordPlayParams(m->record), m->format, m->sound);
        m->lastStepMs = SndGetNow();
        m->state = kPlay;
        return true;
    }
    if (!m->file) return false;
    if (!FileIsReady(m->file)) return true;
    uint32_t size = 0;
    const void* bytes = FileReadAll(m->file, &size);
    // An empty file, or one that turns out to be a sound script, is not played.
    const bool usable = bytes && size && !SndScriptIsFile(bytes, size);
    if (usable) {
        const auto* first = static_cast<const uint8_t*>(bytes);
        // The bytes are copied because the file's own buffer is freed just below, while the decode
        // task goes on working from the data.
        m->data = std::make_shared<const std::vector<uint8_t>>(first, first + size);
    }
    if (bytes) FileFreeBuffer(m->file, bytes);
    HandleClose(m->file);
    m->file = nullptr;
    // Tested only after the buffer and the file are released, so an unusable file leaks neither.
    if (!usable) return false;
    m->task = SndDecodeTaskCreate(m->data, m->record.flags, nullptr);
    ED_ASSERT_MSG(m->task != nullptr, "SndMusicUpdate(): no stream task");
    return true;
}

void StepEnvelope(Music* m) {
    const uint32_t now = SndGetNow();
    // Unsigned subtraction stays right when the clock wraps. With the last step at 1000, a call at
    // 1030 does nothing and one at 1060 advances the envelope by the full 60 ms.
    if (now - m->lastStepMs < kSndMusicStepMs) return;
    const uint32_t step = now - m->lastStepMs;
    m->lastStepMs = now;
    SndCreateRecord& r = m->record;
    if (r.flags & kSndFlagVolumeEnvelope) {
        float v = 0.0f;
        r.volumeEnvelope.elapsedMs += step;
        // On its last evaluation the envelope is switched off, but the value it gave is still
        // applied below.
        if (!SndEnvelopeEval(&r.volumeEnvelope, true, &v)) r.flags &= ~kSndFlagVolumeEnvelope;
        // The fraction is cut off, so -12.7 counts as -12, and the level is recomputed only when
        // the whole number changes.
        if (int32_t(v) != r.scriptVolume) {
            r.scriptVolume = int32_t(v);
            ComputeLevel(m);
        }
    }
    // A sound that ran out by itself takes the same path as a stopped one; Stop skips the fade
    // because nothing is playing.
    if (!Device()->IsPlaying(m->sound)) Stop(m);
}

// False when the music has ended.
bool Step(Music* m) {
    switch (m->state) {
    case kOpen:
        if (!OpenStream(m)) return false;
        m->state = kLoad;
        return true;
    case kLoad: return Load(m);
    case kPlay: StepEnvelope(m); return true;
    // Nothing to drive here: TaskEnded moves the music on to kFinished.
    case kStopping: return true;
    case kFinished: return false;
    default: ED_ASSERT_MSG(false, "SndMusicUpdate(): no such state"); return false;
    }
}

// Keeps the start record current when a script sets the option directly instead of through
// SndSetMusic.
void OnMode(uint32_t v) { S().start[1] = v; }
void OnMap(uint32_t v) { S().start[2] = v; }
const SndOptionOps kOptionOps = {&OnMode, &OnMap};

}  // namespace

HMusic SndMusicCreate(const char16_t* name, const SndCreateRecord* record) {
    ED_ASSERT_MSG(name != nullptr, "SndMusicCreate(): no file name");
    ED_ASSERT_MSG(!(record->flags & kSndFlagFireAndForget), "SndMusicCreate(): music cannot be fire and forget");
    auto* h = new CMusicHandle;
    HMusic handle = HandleCreate(h, "HMusic", kSndMusicKey, nullptr, nullptr);
    // On the null device the caller still gets a valid handle, but one without a Music, so it
    // reads as not alive.
    if (SndIsNullDevice()) return handle;
    MusicState& s = S();
    auto* m = new Music;
    m->serial = ++s.serial;
    m->record = *record;
    m->handle = h;
    h->music = m;
    m->name = name;
    m->record.category = kSndCategoryMusic;
    m->record.flags |= kMusicFlags;
    m->record.level = 1;
    // Looked up before the new entry is added, so that a request into an empty list does not stop
    // itself.
    if (Music* current = Current(); current && !(current->record.flags & kSndFlagNotInterrupted)) Stop(current);
    s.list.push_back(m);
    return handle;
}

bool SndMusicIsAlive(HMusic music) { return HandleOf(music)->music != nullptr; }

void SndMusicSetVolume(HMusic music, float volume) {
    Music* m = HandleOf(music)->music;
    if (!m) return;
    // Clamped first because SndVolumeToLevel treats a volume outside 0..1 as fatal.
    m->record.volume = SndVolumeToLevel(std::clamp(volume, 0.0f, 1.0f));
    ComputeLevel(m);
}

// Waiting requests are removed from the back so that the current music stays in front and can
// fade; with the queue gone, nothing follows it.
void SndStopMusic() {
    MusicState& s = S();
    while (s.list.size() > 1) Destroy(s.list.back());
    if (Music* m = Current()) Stop(m);
}

void SndStopMusicFade(uint32_t fadeMs) {
    // Must precede the stop, which reads it. A request for 5000 ms is cut to 3500; a music already
    // stopping keeps the fade it began with.
    if (Music* m = Current()) m->fadeMs = std::min(fadeMs, kSndMusicFadeMaxMs);
    SndStopMusic();
}

void SndMusicRefreshVolume() {
    if (Music* m = Current()) ComputeLevel(m);
}

// With A playing and B, C and D waiting, the end of A destroys B and C in the same call. D becomes
// the front entry and is opened by the next update.
void SndMusicUpdate() {
    Music* m = Current();
    if (!m || Step(m)) return;
    Destroy(m);
    MusicState& s = S();
    // Of the requests queued meanwhile only the newest follows.
    while (s.list.size() > 1) Destroy(s.list.front());
}

void SndDestroyAllMusic() {
    while (Music* m = Current()) Destroy(m);
}

void SndSetMusic(uint32_t mode, uint32_t theme) {
    // Written directly as well, so the start record is right even when the option hook is not
    // installed. The theme has no word in the record and lives only in the option store.
    S().start[1] = mode;
    SndSetOption(kSndOptMusicMode, mode);
    SndSetOption(kSndOptMusicTheme, theme);
}

void SndSetMapId(uint32_t mapId) {
    S().start[2] = mapId;
    SndSetOption(kSndOptMapId, mapId);
}

uint32_t SndGetMusicMode() { return SndGetOption(kSndOptMusicMode); }
uint32_t SndGetMusicTheme() { return SndGetOption(kSndOptMusicTheme); }

void SndSetMusicParams(uint32_t a, uint32_t b, uint32_t c) {
    S().start[3] = a;
    S().start[4] = b;
    S().start[5] = c;
}

const uint32_t* SndMusicStartRecord() { return S().start; }

void SndMusicInstallOptionOps() { SndOptionSetOps(&kOptionOps); }

// The name points into the Music itself, so the view must not be kept past that music's
// destruction.
SndMusicView SndMusicInspect() {
    const Music* m = Current();
    if (!m) return {};
    return {uint32_t(S().list.size()), m->state, m->record.level, m->fadeMs, m->token != 0, m->name.c_str()};
}
