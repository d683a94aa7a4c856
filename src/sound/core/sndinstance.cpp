/*
 * Keeps every sound instance from creation to deletion and decides which of them may occupy a
 * device voice. A new instance joins the live queue while its data is still being decoded; Start
 * or PollStream then makes it play, makes it virtual or refuses it, and StartScript turns it into
 * a script context instead. The per-frame functions walk shared lists to reap, fade, cull and run
 * scripts. Each instance remembers its place in these lists, and its destructor takes it out of
 * all of them and returns its counts, so deleting an instance is the one way to end it.
 */
#include "sound/core/sndinstance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/core/edassert.h"
#include "sound/category/sndcategory.h"
#include "sound/core/sndcore_internal.h"
#include "sound/core/sndinstance_internal.h"
#include "sound/device/snddevice.h"
#include "sound/filter/sndfilter.h"
#include "sound/options/sndsettings.h"
#include "sound/script/sndscript.h"

namespace {

// All lists hold plain pointers to the same objects. An instance is in `all` for its whole life
// and in the others only while they apply to it.
struct InstanceState {
    std::list<CSoundImp*> all;
    std::array<std::list<CSoundImp*>, kSndPriorityCount> live;  // the queue's top is the lowest row
    // Kept beside the rows so that the limit test needs no walk; JoinLive and LeaveLive must be
    // the only ones to change either.
    uint32_t liveCount = 0;
    // One-shots and other non-looping sounds that began to play, in the order SndReapEnded will
    // look at them.
    std::list<CSoundImp*> started;
    std::list<CSoundImp*> envelope;
    std::list<CSoundImp*> loop3d;
    std::list<CSoundImp*> scripted;
    std::list<CSoundImp*> eaxSources;
    uint32_t streaming = 0;
    uint32_t runs = 0;  // updates that ran scripts
};

InstanceState& SndInstances() {
    static InstanceState s;
    return s;
}

// Stores the iterator for a later removal without a search. List iterators stay valid while other
// elements come and go. Link and flag have to belong to the same list.
void Join(std::list<CSoundImp*>& list, CSoundImp* s, CSoundImp::Link* link, bool* in) {
    if (*in) return;
    *link = list.insert(list.end(), s);
    *in = true;
}

void Leave(std::list<CSoundImp*>& list, CSoundImp::Link* link, bool* in) {
    if (!*in) return;
    list.erase(*link);
    *in = false;
}

// LeaveLive finds the row again by priority, so an instance's priority must not change while it is
// in the queue.
void JoinLive(CSoundImp* s) {
    if (s->inLive) return;
    Join(SndInstances().live[s->priority], s, &s->live, &s->inLive);
    ++SndInstances().liveCount;
}

void LeaveLive(CSoundImp* s) {
    if (!s->inLive) return;
    Leave(SndInstances().live[s->priority], &s->live, &s->inLive);
    --SndInstances().liveCount;
}

// The lowest-priority live sound other than `self`.
CSoundImp* LowestLive(const CSoundImp* self) {
    // Rows run from priority 0 upwards and each row is in joining order, so among equals the one
    // that joined earliest is returned.
    for (auto& row : SndInstances().live)
        for (CSoundImp* s : row)
            if (s != self) return s;
    return nullptr;
}

float SquaredDistance(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Also stores the squared distance in d2, which SndCull3D sorts by. A sound exactly at its range
// counts as outside; one that is not 3D is always in range and leaves d2 alone.
bool InRange(CSoundImp* s) {
    if (!s->Is3d()) return true;
    const SndCoreState& c = SndCore();
    s->d2 = SquaredDistance(s->record.position, c.listener);
    const float range2 = (s->record.flags & kSndFlagOwnDistance)
                             ? c.maxFactorSq * s->record.distance * s->record.distance
                             : c.defaultMaxSq;
    return range2 > s->d2;
}


void RefreshEax(CSoundImp* s, uint32_t nowMs, uint32_t frameMs) {
    const SndCoreState& c = SndCore();
    // A sound without a position is treated as being at the listener.
    const float* at = s->Is3d() ? s->record.position : c.listener;
    SndRefreshEaxRecord(&s->occlusion, at, c.listener, s->category ? s->category->effects : -10000, nowMs,
                        frameMs, SndCoreDevice(), s->sound);
}

void Virtualise(CSoundImp* s) {
    if (s->isVirtual) return;
    s->isVirtual = true;
    LeaveLive(s);
    // A streamed sound keeps its device sound so that MakeReal can pick it up again; others get a
    // fresh copy from the cache.
    if (s->sound && !s->Streamed()) {
        SndCoreDevice()->ReleaseSound(s->sound);
        s->sound = nullptr;
    }
}

void MakeReal(CSoundImp* s) {
    if (!s->isVirtual) return;
    CSndDevice* device = SndCoreDevice();
    // A stream that is still running only rejoins the live queue. One that has stopped falls
    // through and is played again.
    if (s->sound && s->Streamed() && device->IsPlaying(s->sound)) {
        s->isVirtual = false;
        JoinLive(s);
        return;
    }
    if (!s->sound) s->sound = SndCachePlayableCopy(s->entry);
    if (!s->sound) return;  // no copy: it stays virtual and tries at the next commit
    s->isVirtual = false;
    JoinLive(s);
    s->Play();
}

// Gives the first Play the envelopes' opening values. The volume is read from a rewound copy, so
// the record's own progress stays as it was.
void SeedEnvelopes(CSoundImp* s) {
    float v = 0.0f;
    SndCreateRecord& r = s->record;
    if (r.flags & kSndFlagPitchEnvelope) {
        SndEnvelopeEval(&r.pitchEnvelope, false, &v);
        r.pitch = v;
    }
    if (r.flags & kSndFlagPanEnvelope) {
        SndEnvelopeEval(&r.panEnvelope, false, &v);
        r.pan = v;
    }
    if (r.flags & kSndFlagVolumeEnvelope) {
        SndEnvelope at0 = r.volumeEnvelope;
        at0.segment = 0;
        at0.elapsedMs = 0;
        SndEnvelopeEval(&at0, true, &v);
        r.scriptVolume = int32_t(v);
    }
}

}  // namespace

// Returns true while the envelope is still moving and false at its last point, whose value it
// still delivers. An empty envelope gives false and leaves *value alone. The segment only moves
// forward, so elapsed time must not run back.
bool SndEnvelopeEval(SndEnvelope* e, bool asLevel, float* value) {
    const auto& p = e->points;
    if (p.empty()) return false;
    while (e->segment + 1 < p.size() && p[e->segment + 1].timeMs <= e->elapsedMs) ++e->segment;
    const SndEnvelopePoint& a = p[e->segment];
    if (e->segment + 1 >= p.size()) {
        *value = asLevel ? float(a.level) : a.value;
        return false;
    }
    const SndEnvelopePoint& b = p[e->segment + 1];
    const float va = asLevel ? float(a.level) : a.value;
    const float vb = asLevel ? float(b.level) : b.value;
    // Before the first point's time its value is held.
    if (e->elapsedMs <= a.timeMs) {
        *value = va;
        return true;
    }
    // The divisor can't be zero: the loop left b later than the elapsed time, and the test above
    // left a earlier. Levels are cut to whole steps: from 0 at 0 ms to -601 at 1000 ms, 250 ms
    // gives -150.25, stored as -150.
    const float t = float(e->elapsedMs - a.timeMs) / float(b.timeMs - a.timeMs);
    const float v = va + t * (vb - va);
    *value = asLevel ? std::trunc(v) : v;
    return true;
}

// The first match wins, so a loop outranks every group and the interface flag matters only below
// group 2. An interface sound in group 1 gets 2, the same sound in group 3 gets 4.
uint32_t SndPriorityOf(uint32_t flags, uint32_t group) {
    if (flags & kSndFlagLoop) return 6;
    if (group == 4) return 5;
    if (group == 3) return 4;
    if (group == 2) return 3;
    if (flags & kSndFlagInterface) return 2;
    if (group == 1) return 1;
    return 0;
}

// A group in the flags wins over the category's sound type. A type that is negative or too large
// falls back to group 0.
uint32_t SndInstanceGroupOf(uint32_t flags, const SndCreateRecord* record) {
    const uint32_t group = flags & kSndFlagGroupMask;
    if (group) return group;
    const uint32_t key = record && (flags & kSndFlagCategory) ? record->category : kSndCategoryDefault;
    const int32_t type = SndCategoryFind(key)->soundType;
    return type >= 0 && uint32_t(type) < kSndGroupCount ? uint32_t(type) : 0;
}

CSndCacheUser* SndInstanceCreate(CSndCacheImp* entry, Handle handle, const SndCreateRecord* record) {
    InstanceState& st = SndInstances();
    auto* s = new CSoundImp;
    // The record is copied, so the caller's may go away once this returns.
    s->record = *record;
    SndCreateRecord& r = s->record;
    s->entry = entry;
    s->handle = handle;
    if (handle) HandleGetAs<CSoundHandle>(handle, kSndHandleKey)->instance = s;
    s->all = st.all.insert(st.all.end(), s);
    s->occlusion = SndOcclusionStart();
    // The flag is set along with the default category because SndComputeLevel adds the category's
    // volume only when it sees the flag.
    if (!(r.flags & kSndFlagCategory)) {
        r.category = kSndCategoryDefault;
        r.flags |= kSndFlagCategory;
    }
    s->category = SndCategoryFind(r.category);
    // Has to come before the envelopes are seeded, or it would wipe the volume they put here.
    if (!(r.flags & kSndFlagScriptVolume)) r.scriptVolume = 0;
    if (r.flags & kSndFlagsEnvelope) {
        Join(st.envelope, s, &s->envelope, &s->inEnvelope);
        SeedEnvelopes(s);
    }
    // The order matters: the priority depends on the group, and the live row depends on the
    // priority.
    s->group = SndInstanceGroupOf(r.flags, &r);
    s->priority = SndPriorityOf(r.flags, s->group);
    s->ComputeLevel();
    JoinLive(s);
    return s;
}

// Undoes whatever the instance had reached, each part guarded by its own flag or pointer, so it
// fits a sound that never started as well as a playing one.
CSoundImp::~CSoundImp() {
    InstanceState& st = SndInstances();
    CSndDevice* device = SndCoreDevice();
    // Done first, so the handle no longer leads to an object that is half destroyed.
    if (handle) SndHandleForget(handle);
    handle = nullptr;
    if (streaming) {
        if (!entryGone) SndCacheStreamEnded(entry, streamBytes);
        --st.streaming;
    }
    if (sound) device->ReleaseSound(sound);
    // Start sets this flag together with the increment, so sounds it refused, and 3D loops, don't
    // lower a count they never raised.
    if (record.flags & kSndFlagCounted) {
        ED_ASSERT_MSG(category && category->count > 0, "CSoundImp: category count below zero");
        category->Decrement();
    }
    HandleCloseSafe(task);
    if (filter) SndFilterRelease(filter);
    // Its script's sounds go with it: looping and scripted ones stop, one-shots play on.
    Handle context = script;
    // Cleared before the close, so anything reached from there no longer finds a script on this
    // instance.
    script = nullptr;
    HandleCloseSafe(context);
    Leave(st.scripted, &scripted, &inScripted);
    Leave(st.eaxSources, &eaxSource, &inEaxSource);
    LeaveLive(this);
    Leave(st.started, &started, &inStarted);
    Leave(st.envelope, &envelope, &inEnvelope);
    Leave(st.loop3d, &loop3d, &inLoop3d);
    st.all.erase(all);
    // Last: the entry may go with its last instance.
    if (!entryGone) SndCacheRemoveInstance(entry, this);
}

bool CSoundImp::Waiting() { return !sound && !isVirtual && !script; }

// Returns 0 when the limit is reached or the entry has no script, and the instance is then
// unchanged.
int CSoundImp::StartScript() {
    InstanceState& st = SndInstances();
    // Scripts may play scripts; their number stays within the live limit.
    if (st.scripted.size() >= kSndLiveLimit) return 0;
    Handle code = SndCacheScript(entry);
    if (!code) return 0;
    script = SndScriptContextCreate(code, record.position, record.distance, record.flags);
    // A scripted sound holds no device sound and no place among the live ones.
    LeaveLive(this);
    dueMs = SndCoreNow();
    // Marks the script as already run in the current pass; the next pass has a higher number and
    // takes it.
    ranAt = st.runs;
    Join(st.scripted, this, &scripted, &inScripted);
    return 1;
}

// For an entry that is itself going away: the flag keeps the destructor from touching it.
void CSoundImp::Discard() {
    entryGone = true;
    delete this;
}

// Virtual and scripted sounds count as alive without a device sound. One still waiting for its
// data does not, which is harmless to reaping because it joins the started list only later.
bool CSoundImp::IsAlive() { return isVirtual || script || (sound && SndCoreDevice()->IsPlaying(sound)); }

SndPlayParams SndRecordPlayParams(const SndCreateRecord& r) {
    SndPlayParams p = {};
    p.flags = r.flags;
    p.level = r.level;
    p.pan = r.pan;
    p.pitch = r.pitch;
    p.distance = r.distance;
    std::copy(r.position, r.position + 3, p.position);
    return p;
}

// Levels add up as hundredths of a decibel, with 0 as the loudest. Group -600, volume -300 and
// category -200 give -1100; a sum above 0 becomes 0. The 64-bit sum can't overflow before the
// clamp.
int32_t SndComputeLevel(const SndCreateRecord& record, uint32_t group, const CSndCategory* category) {
    if (!SndCore().appFocus && !SndGetGlobalFocus()) return kSndLevelSilent;
    int64_t sum = int64_t(SndGetGroupLevel(group)) + record.volume + record.scriptVolume;
    if ((record.flags & kSndFlagCategory) && category) sum += category->volume;
    return int32_t(std::clamp<int64_t>(sum, kSndLevelSilent, 0));
}

void CSoundImp::ComputeLevel() {
    const int32_t level = SndComputeLevel(record, group, category);
    // The device hears only about real changes, so this is cheap to call often.
    if (level == record.level) return;
    record.level = level;
    if (sound && !isVirtual) SndCoreDevice()->SetVolume(sound, level);
}

void CSoundImp::Play() {
    ComputeLevel();
    if (Is3d()) {
        RefreshEax(this, SndCoreNow(), SndCore().frameMs);
        // Asks for a listener commit, so that the new 3D sound is placed soon.
        SndCore().commitDue = true;
    }
    SndCoreDevice()->PlaySound(SndRecordPlayParams(record), Streamed() ? format : SndCacheFormat(entry), sound);
}

// Returns 1 once the sound has started, 0 while the data is not ready and -1 when the stream
// failed or Start refused it. The first call creates the task and already polls it.
int CSoundImp::PollStream() {
    if (!task) {
        task = SndCacheStartStream(entry, &filter);
        if (!task) return -1;
        record.flags |= kSndFlagStreamedData;
    }
    DevSoundObject* made = nullptr;
    uint32_t bytes = 0;
    if (!SndDecodeTaskPoll(&task, &made, &bytes, &format)) return 0;
    if (!made) return -1;
    sound = made;
    // The bytes and the streaming count are booked before Start, because the destructor gives them
    // back even if Start refuses the sound.
    streamBytes = bytes;
    SndCacheAddStreamBytes(entry, bytes);
    streaming = true;
    ++SndInstances().streaming;
    return Start() ? 1 : -1;
}

// Returns 0 when the sound may not play: out of range, no place, category full or no copy to be
// had. The category count is raised only after the last of these tests.
int CSoundImp::Start() {
    InstanceState& st = SndInstances();
    startMs = lastEnvelopeMs = lastFilterMs = SndCoreNow();
    if (!Streamed()) format = SndCacheFormat(entry);
    if (Is3d() && format.channels > 1) record.flags &= ~uint32_t(0x400 | 0x800);
    const bool looping = (record.flags & kSndFlagLoop) != 0;
    if (Is3d() && looping) {
        Join(st.loop3d, this, &loop3d, &inLoop3d);
        // A virtual sound holds no place among the live ones until the culler makes it real.
        isVirtual = true;
        LeaveLive(this);
        SndCore().commitDue = true;
        return 1;
    }
    // Only one-shots get here, so a sound out of range is refused for good; the culler brings back
    // loops alone.
    if (Is3d() && !Streamed() && !InRange(this)) return 0;
    // The instance has been in the queue since its creation, so it is left out of its own count.
    if (st.liveCount - (inLive ? 1 : 0) >= kSndLiveLimit) {
        CSoundImp* lowest = LowestLive(this);
        // Only a strictly lower priority gives way; among equals the newcomer is refused.
        if (!lowest || lowest->priority >= priority) return 0;
        SndInstanceDelete(lowest);
    }
    ED_ASSERT_MSG(category != nullptr, "CSoundImp::Start(): no category");
    if (category->count >= category->limit) return 0;
    if (!Streamed()) {
        sound = SndCachePlayableCopy(entry);
        if (!sound) return 0;
    }
    record.flags |= kSndFlagCounted;
    category->Increment();
    // Loops stay off this list, so SndReapEnded never ends them.
    if (!looping) Join(st.started, this, &started, &inStarted);
    Play();
    return 1;
}

void CSoundImp::OnGroupVolume(uint32_t g) {
    if (g == group) ComputeLevel();
}

void SndInstanceDelete(CSoundImp* s) { delete s; }

// Clears only the instance's side of the link; the caller has to clear the handle's.
void SndInstanceDetach(CSoundImp* s) { s->handle = nullptr; }

void SndInstanceSetPosition(CSoundImp* s, const float position[3]) {
    if (!(s->record.flags & kSndFlagMoving)) return;
    // Measured from the last accepted position, so a slow drift still gets through once it adds
    // up.
    if (SquaredDistance(position, s->record.position) < SndPresetValue(kSndPresetMoveDistanceSq)) return;
    std::copy(position, position + 3, s->record.position);
    SndCore().commitDue = true;
    if (s->sound && !s->isVirtual) SndCoreDevice()->SetPosition(s->sound, position);
    if (s->script) SndScriptSetPosition(s->script, position);
}

void SndInstanceSetVolume(CSoundImp* s, float volume) {
    s->record.volume = SndVolumeToLevel(volume);
    s->ComputeLevel();
    // The script takes the plain 0..1 volume, not the level made from it.
    if (s->script) SndScriptSetVolume(s->script, volume);
}

Handle SndInstanceScript(const CSoundImp* s) { return s->script; }

DevSoundObject* SndInstanceDeviceSound(const CSoundImp* s) { return s->sound; }
int32_t SndInstanceLevel(const CSoundImp* s) { return s->record.level; }
uint32_t SndInstanceFlags(const CSoundImp* s) { return s->record.flags; }
bool SndInstanceIsVirtual(const CSoundImp* s) { return s->isVirtual; }
bool SndInstanceLooping(const CSoundImp* s) { return (s->record.flags & kSndFlagLoop) != 0; }
float SndInstanceAmplitude(const CSoundImp* s) {
    if (s->script) return SndScriptGetAmplitude(s->script);
    // A sound with a filter of its own reports its own amplitude; others share the one kept with
    // the cache entry.
    return s->filter ? s->amplitude : SndCacheAmplitude(s->entry);
}

// Deletes ended sounds from the front until it meets one that still plays, moves that one to the
// back and stops. So a call checks at most one playing sound: with five playing, each is looked at
// every fifth update, and an ended one may wait that long.
void SndReapEnded(uint32_t nowMs) {
    InstanceState& st = SndInstances();
    while (!st.started.empty()) {
        CSoundImp* s = st.started.front();
        // A timed sound ends by the clock, whatever the device says.
        const bool alive = (s->record.flags & kSndFlagTimed) ? nowMs - s->startMs < s->record.durationMs : s->IsAlive();
        if (!alive) {
            delete s;
            continue;
        }
        st.started.splice(st.started.end(), st.started, st.started.begin());
        return;
    }
}

void SndRunEnvelopes(uint32_t nowMs) {
    InstanceState& st = SndInstances();
    const uint32_t period = uint32_t(SndPresetValue(kSndPresetFaderPeriodMs));
    // Works on a copy, as instances whose envelopes have finished leave the list during the loop.
    std::vector<CSoundImp*> list(st.envelope.begin(), st.envelope.end());
    CSndDevice* device = SndCoreDevice();
    for (CSoundImp* s : list) {
        // Envelopes start with the sound.
        if (s->Waiting() || nowMs - s->lastEnvelopeMs < period) continue;
        // The step is the time really passed, not the period. With a period of 50 and frames of 16
        // ms, the sound is skipped at 16, 32 and 48 and moves by 64 at the fourth frame.
        const uint32_t step = nowMs - s->lastEnvelopeMs;
        s->lastEnvelopeMs = nowMs;
        SndCreateRecord& r = s->record;
        float v = 0.0f;
        if (r.flags & kSndFlagVolumeEnvelope) {
            r.volumeEnvelope.elapsedMs += step;
            // At the last point the flag goes, but v already holds the final value, which stays in
            // force.
            if (!SndEnvelopeEval(&r.volumeEnvelope, true, &v)) r.flags &= ~kSndFlagVolumeEnvelope;
            r.scriptVolume = int32_t(v);
            s->ComputeLevel();
        }
        if (r.flags & kSndFlagPitchEnvelope) {
            r.pitchEnvelope.elapsedMs += step;
            const float before = r.pitch;
            if (!SndEnvelopeEval(&r.pitchEnvelope, false, &v)) r.flags &= ~kSndFlagPitchEnvelope;
            r.pitch = v;
            // Pitch is a factor on the sample rate: 1.5 at 22050 gives 33075.
            if (v != before && s->sound && !s->isVirtual)
                device->SetFrequency(s->sound, uint32_t(v * float(s->format.samplesPerSec)));
        }
        if (r.flags & kSndFlagPanEnvelope) {
            r.panEnvelope.elapsedMs += step;
            const float before = r.pan;
            if (!SndEnvelopeEval(&r.panEnvelope, false, &v)) r.flags &= ~kSndFlagPanEnvelope;
            r.pan = v;
            if (v != before && s->sound && !s->isVirtual) device->SetPan(s->sound, v);
        }
        if ((r.flags & kSndFlagLevelFilter) && s->IsAlive()) {
            const uint32_t ms = std::max<uint32_t>(1, nowMs - s->lastFilterMs);
            if (s->filter) {
                SndFilterSetSteps(s->filter, ms);
                s->filter->GetValue(&s->amplitude);
            } else {
                SndCacheAdvanceFilter(s->entry, ms);
            }
            s->lastFilterMs = nowMs;
        }
        // Once no envelope flag is left there is nothing more to step.
        if (!(r.flags & kSndFlagsEnvelope)) Leave(st.envelope, &s->envelope, &s->inEnvelope);
    }
}

// Chooses which 3D loops get a voice. Those out of range turn virtual first, which frees their
// device sounds before nearer ones ask for copies.
void SndCull3D() {
    InstanceState& st = SndInstances();
    std::vector<CSoundImp*> near;
    for (CSoundImp* s : st.loop3d) {
        if (InRange(s)) {
            near.push_back(s);
        } else {
            Virtualise(s);
        }
    }
    std::sort(near.begin(), near.end(), [](const CSoundImp* a, const CSoundImp* b) {
        // The pointer order means nothing in itself; it only brings each category's sounds
        // together, nearest first.
        if (a->category != b->category) return a->category < b->category;
        return a->d2 < b->d2;
    });
    const CSndCategory* current = nullptr;
    int32_t made = 0;
    for (CSoundImp* s : near) {
        if (s->category != current) {
            current = s->category;
            made = 0;
        }
        // With a limit of 2 and sounds at distances 5, 9 and 12, the first two become real and the
        // third virtual. A sound uses up a place even if MakeReal got no copy.
        if (made < current->limit) {
            ++made;
            MakeReal(s);
        } else {
            Virtualise(s);
        }
    }
}

void SndRefreshEaxProperties(uint32_t nowMs, uint32_t frameMs) {
    for (CSoundImp* s : SndInstances().all)
        if (s->sound && !s->isVirtual) RefreshEax(s, nowMs, frameMs);
}

void SndRefreshLevels() {
    for (CSoundImp* s : SndInstances().all) s->ComputeLevel();
}

void SndFadeOutAll(uint32_t fadeMs) {
    // Without a fade time the sounds are left as they are and simply stop when the caller deletes
    // them.
    if (!fadeMs) return;
    for (CSoundImp* s : SndInstances().all)
        if (s->sound && !s->isVirtual) SndFadeOut(s->sound, fadeMs, s->record.level);
}

// Takes the front anew each time, because a destructor can delete further instances by closing its
// script, which would break a plain walk.
void SndDeleteAll() {
    InstanceState& st = SndInstances();
    while (!st.all.empty()) delete st.all.front();
}

void SndResetScriptsDeleteOthers() {
    InstanceState& st = SndInstances();
    std::vector<CSoundImp*> others;
    for (CSoundImp* s : st.all)
        if (!s->script) others.push_back(s);
    // Deleting one sound never deletes another that has no script.
    for (CSoundImp* s : others) delete s;
    // A reset closes handles, which may end scripted sounds the script started.
    const std::vector<CSoundImp*> scripts(st.scripted.begin(), st.scripted.end());
    for (CSoundImp* s : scripts) {
        // An earlier reset may have deleted this one. Only the pointer is compared until the
        // search has found it.
        if (std::find(st.scripted.begin(), st.scripted.end(), s) == st.scripted.end()) continue;
        SndScriptReset(s->script);
        // Due at once, so the script starts over at the next update.
        s->dueMs = SndCoreNow();
    }
}

void SndRunDueScripts(uint32_t nowMs) {
    InstanceState& st = SndInstances();
    const uint32_t run = ++st.runs;
    // Earliest first; a script started during this pass runs at the next one, and a
    // run may delete other scripted sounds, so the list is searched again each time.
    for (;;) {
        CSoundImp* due = nullptr;
        for (CSoundImp* s : st.scripted) {
            // The signed difference keeps the order right when the clock wraps: now 5 and due
            // 0xFFFFFFFB differ by 10, so the script is due.
            if (s->ranAt == run || int32_t(nowMs - s->dueMs) < 0) continue;
            if (!due || int32_t(s->dueMs - due->dueMs) < 0) due = s;
        }
        if (!due) return;
        // Set before the run, so no script is picked twice in a pass and the loop must end.
        due->ranAt = run;
        const uint32_t wait = SndScriptRun(due->script);
        if (SndScriptTakeEnvironment(due->script)) Join(st.eaxSources, due, &due->eaxSource, &due->inEaxSource);
        // A wait of zero means the script has finished, and its instance goes with it.
        if (wait == 0) {
            delete due;
            continue;
        }
        // Counted from this update, so a late run moves the later ones back as well.
        due->dueMs = nowMs + wait;
    }
}

uint32_t SndEaxSources(SndEaxSourceList* out) {
    out->clear();
    for (const CSoundImp* s : SndInstances().eaxSources) {
        const int32_t environment = SndScriptGetEnvironment(s->script);
        // A negative number means the script has no environment at the moment; it stays listed but
        // adds nothing.
        if (environment >= 0) out->push_back({uint32_t(environment), s->record.volume});
    }
    return uint32_t(out->size());
}

uint32_t SndScriptedCount() { return uint32_t(SndInstances().scripted.size()); }

uint32_t SndLiveCount() { return SndInstances().liveCount; }
uint32_t SndStreamingCount() { return SndInstances().streaming; }
uint32_t SndStartedCount() { return uint32_t(SndInstances().started.size()); }
uint32_t SndLoop3dCount() { return uint32_t(SndInstances().loop3d.size()); }
uint32_t SndInstanceCount() { return uint32_t(SndInstances().all.size()); }
