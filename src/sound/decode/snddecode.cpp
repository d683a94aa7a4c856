/*
 * Moves tasks between two lists shared by the game thread and one worker. Creating a task links it
 * to its handle, appends it to the active list and wakes the worker, which steps it with the lock
 * released and splices it to the finished list when a step returns 0. Only the game thread
 * destroys tasks, either while collecting or after the worker has been joined. Task and handle
 * point at each other, and whichever goes first clears the other's pointer under the lock.
 */
#include "sound/decode/snddecode.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "platform/exec/exethread.h"
#include "sound/decode/snddecode_internal.h"
#include "sound/device/snddevice.h"
#include "sound/filter/sndfilter.h"
#include "sound/musiclib/sndmusiclib.h"

// What the handle holds: the task, or null once the task is gone. Closing the
// handle frees it, which tells the task nobody waits for it any more.
struct SndTaskRef : RefObject {
    CDecodeTask* task = nullptr;

protected:
    ~SndTaskRef() override;
};

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFF;
constexpr uint32_t kCollectPeriodMs = 166;

struct DecodeState {
    const SndDecodeOps* ops = nullptr;
    ExeThread* thread = nullptr;
    std::mutex lock;  // the two lists, the wake flag, task owners
    std::condition_variable wake;
    bool signaled = false;  // the auto-reset wake-up
    std::atomic<bool> running{false};
    std::list<CDecodeTask*> active;
    std::list<CDecodeTask*> finished;
    uint32_t lastCollect = 0;
    bool collectedOnce = false;
    // Counts whole decodes from queueing to destruction, so a finished one still counts until it
    // is collected.
    std::atomic<uint32_t> inFlight{0};
};

DecodeState& Decoder() {
    static DecodeState s;
    return s;
}

void Signal() {
    DecodeState& s = Decoder();
    {
        std::lock_guard guard(s.lock);
        // The flag is set under the lock, so a wake-up sent while the worker is busy stays pending
        // until its next wait.
        s.signaled = true;
    }
    s.wake.notify_one();
}

void Queue(CDecodeTask* task) {
    DecodeState& s = Decoder();
    if (task->IsWholeDecode()) s.inFlight.fetch_add(1);
    {
        std::lock_guard guard(s.lock);
        s.active.push_back(task);
    }
    Signal();
}

// Game thread: the task is on no list any more.
void DestroyTask(CDecodeTask* task) {
    DecodeState& s = Decoder();
    SndDecodeCallback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard guard(s.lock);
        // A later poll then finds a null task and reports it as done without a sound.
        if (task->owner) task->owner->task = nullptr;
        task->owner = nullptr;
        callback = task->callback;
        user = task->user;
    }
    if (task->IsWholeDecode()) s.inFlight.fetch_sub(1);
    // Called with the lock released: a callback that closes a task handle enters ~SndTaskRef,
    // which takes the same non-recursive mutex.
    if (callback && s.running.load()) callback(user);
    delete task;
}

// One pass over the active list; the lock is released around each step. The list
// only grows at its end while unlocked, so the iterator stays valid.
uint32_t RunPass() {
    DecodeState& s = Decoder();
    // The shortest period of the tasks still active decides the next sleep: a stream at 166 ms and
    // a fade-out at 50 ms give 50. Without tasks it stays infinite and only a signal wakes the
    // worker.
    uint32_t wait = kInfinite;
    std::unique_lock guard(s.lock);
    for (auto it = s.active.begin(); it != s.active.end();) {
        CDecodeTask* task = *it;
        guard.unlock();
        const int stay = task->Step();
        guard.lock();
        if (stay) {
            if (task->Period() < wait) wait = task->Period();
            ++it;
        } else {
            // The iterator moves on before the splice, since afterwards the old node belongs to
            // the finished list.
            s.finished.splice(s.finished.end(), s.active, it++);
        }
    }
    return wait;
}

uint32_t ThreadProc(ExeThreadRec*) {
    DecodeState& s = Decoder();
    uint32_t timeout = kInfinite;
    for (;;) {
        {
            std::unique_lock guard(s.lock);
            auto woken = [&] { return s.signaled; };
            if (timeout == kInfinite) {
                s.wake.wait(guard, woken);
            } else {
                s.wake.wait_for(guard, std::chrono::milliseconds(timeout), woken);
            }
            // Cleared before the pass, so a signal that arrives during it starts another pass at
            // once.
            s.signaled = false;
        }
        if (!s.running.load()) break;
        timeout = RunPass();
        if (!s.running.load()) break;
        if (SndDecodeDevice()->HasSeriousError()) {
            s.running.store(false);  // the thread is gone until the next start
            break;
        }
    }
    return 0;
}

HDecodeTask MakeHandle(CDecodeTask* task) {
    auto* ref = new SndTaskRef;
    ref->task = task;
    task->owner = ref;
    return HandleCreate(ref, "HDecodeTask", kSndDecodeTaskKey, nullptr, nullptr);
}

}  // namespace

SndTaskRef::~SndTaskRef() {
    DecodeState& s = Decoder();
    std::lock_guard guard(s.lock);
    if (task) {
        task->owner = nullptr;
        // A ring stream ends at its next step once this is set; a whole decode ignores it and runs
        // to its end, after which it can be collected.
        task->ownerClosed.store(true, std::memory_order_release);
    }
}

CDecodeTask::~CDecodeTask() {
    // Drops the references the task holds itself; a sound handed out by a poll has one of its own.
    if (filter) SndFilterRelease(filter);
    if (sound) SndDecodeDevice()->ReleaseSound(sound);
}

CSndDevice* SndDecodeDevice() {
    const SndDecodeOps* ops = Decoder().ops;
    CSndDevice* device = ops && ops->device ? ops->device() : nullptr;
    return device ? device : SndDevNone();
}

uint32_t SndDecodeNow() {
    const SndDecodeOps* ops = Decoder().ops;
    return ops && ops->now ? ops->now() : ExeTimeGetMs();
}

void SndDecodeSetOps(const SndDecodeOps* ops) {
    // Times of another clock mean nothing on this one.
    Decoder().ops = ops;
    Decoder().collectedOnce = false;
}

bool SndThreadStart() {
    DecodeState& s = Decoder();
    ED_ASSERT_MSG(s.thread == nullptr, "SndThreadStart(): the decode thread is already running");
    Mp3Initialize();
    ArtistryLoadLibrary();
    // Set before the thread exists, because ThreadProc leaves as soon as it wakes and finds it
    // false.
    s.running.store(true);
    s.signaled = false;
    s.thread = ExeThreadCreate(&ThreadProc, 0, u"DsDecodeThread");
    return true;
}

void SndThreadStop() {
    DecodeState& s = Decoder();
    // The order matters: the flag goes down before the signal so that the woken thread leaves, and
    // tasks are destroyed only after the wait because Step() runs on them without the lock. With
    // the flag down, DestroyTask() also skips their callbacks.
    s.running.store(false);
    if (s.thread) {
        Signal();
        ExeThreadWait(s.thread, kInfinite);
        ExeThreadClose(s.thread);
        s.thread = nullptr;
    }
    std::list<CDecodeTask*> all;
    {
        std::lock_guard guard(s.lock);
        all.splice(all.end(), s.active);
        all.splice(all.end(), s.finished);
    }
    for (CDecodeTask* task : all) DestroyTask(task);
    ArtistryUnload();
}

bool SndThreadRunning() { return Decoder().running.load(); }

HDecodeTask SndDecodeTaskCreate(SndFileData data, uint32_t flags, CSndFilter* filter) {
    ED_ASSERT_MSG(data != nullptr, "SndDecodeTaskCreate(): no data");
    if (filter) SndFilterAddRef(filter);
    CDecodeTask* task = (flags & kSndFlagStream) ? SndMakeFileStream(std::move(data), flags, filter)
                                                  : SndMakeWholeDecode(std::move(data), flags, filter);
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

HDecodeTask SndLibraryStreamCreate(uint32_t token) {
    ED_ASSERT_MSG(token != 0, "SndLibraryStreamCreate(): no stream");
    CDecodeTask* task = SndMakeLibraryStream(token);
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

void SndFadeOut(DevSoundObject* sound, uint32_t durationMs, int32_t startLevel) {
    ED_ASSERT_MSG(sound != nullptr, "SndFadeOut(): no sound");
    // This reference passes to the task, whose destructor releases it. A fade-out gets no handle,
    // so it can be collected as soon as it has finished.
    SndDecodeDevice()->RefSound(sound);
    Queue(SndMakeFadeOut(sound, durationMs, startLevel));
}

int SndDecodeTaskPoll(HDecodeTask* handle, DevSoundObject** sound, uint32_t* bytes, SndFormat* format) {
    auto* ref = HandleGetAs<SndTaskRef>(*handle, kSndDecodeTaskKey);
    ED_ASSERT_MSG(ref != nullptr, "SndDecodeTaskPoll(): no task handle");
    *sound = nullptr;
    *bytes = 0;
    *format = {};
    CDecodeTask* task = ref->task;
    if (!task) {
        HandleClose(*handle);
        *handle = nullptr;
        return 1;
    }
    // Pairs with the release store in the tasks, which makes sound, size and format visible once
    // done reads 1.
    if (!task->done.load(std::memory_order_acquire)) return 0;
    if (task->sound) {
        SndDecodeDevice()->RefSound(task->sound);
        *sound = task->sound;
        *bytes = task->bufferSize;
        *format = task->format;
    }
    // A stream that made a sound keeps its handle, since closing it would stop the refills. Each
    // further poll of that handle adds another reference to the sound.
    if (!(task->IsStream() && task->sound)) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return 1;
}

void SndDecodeTaskSetCallback(HDecodeTask handle, SndDecodeCallback callback, void* user) {
    auto* ref = HandleGetAs<SndTaskRef>(handle, kSndDecodeTaskKey);
    DecodeState& s = Decoder();
    {
        std::lock_guard guard(s.lock);
        if (ref && ref->task) {
            ref->task->callback = callback;
            ref->task->user = user;
            return;
        }
    }
    if (callback) callback(user);
}

void SndCollectTasks() {
    DecodeState& s = Decoder();
    const uint32_t now = SndDecodeNow();
    if (s.collectedOnce && ExeTimeDiff(now, s.lastCollect) < int32_t(kCollectPeriodMs)) return;
    s.collectedOnce = true;
    s.lastCollect = now;
    // Every finished task nobody waits for goes; one still held by an open handle
    // does not hold up the ones behind it.
    std::list<CDecodeTask*> gone;
    {
        std::lock_guard guard(s.lock);
        for (auto it = s.finished.begin(); it != s.finished.end();) {
            // A task with a callback goes even while its handle is open, because the callback is
            // made from its destruction.
            if (!(*it)->owner || (*it)->callback) {
                gone.splice(gone.end(), s.finished, it++);
            } else {
                ++it;
            }
        }
    }
    for (CDecodeTask* task : gone) DestroyTask(task);
}

void SndDecodeWake() { Signal(); }

uint32_t SndDecodesInFlight() { return Decoder().inFlight.load(); }

uint32_t SndDecodeTaskCount() {
    DecodeState& s = Decoder();
    std::lock_guard guard(s.lock);
    return uint32_t(s.active.size() + s.finished.size());
}
