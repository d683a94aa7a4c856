// Event contexts and the scheduler, posting, handlers, event timers, recording and
// playback. All game work runs in the one interactive context, bound to the worker
// that first runs it; handlers, timers and the context's state belong to that worker
// and take no lock. Any thread may post, wake, quit and signal checkpoints. A context
// lives from EvtCreateContext until the run that dispatches its shut-down event.
#pragma once
#include <cstdint>

#include "platform/event/evttypes.h"

struct EvtContext;

// What a handler learns about the event it is called for.
struct EvtDispatchInfo {
    uint32_t flags;  // EvtDispatchReplayed, EvtDispatchLive
    uint32_t type;
    uint32_t size;
    uint32_t* stop;  // set nonzero to end this event's dispatch; null in timer calls
    void* extra;     // after-run: the context's uint64_t check value, which handlers may set
};
constexpr uint32_t EvtDispatchReplayed = 1;
constexpr uint32_t EvtDispatchLive = 2;

// Handlers and timer procedures; a timer's payload is an EvtTimerCall.
using EvtHandlerProc = void (*)(const EvtDispatchInfo* info, const void* payload);
using EvtDestroyHook = void (*)(EvtContext* context);

// Context flags.
constexpr uint32_t EvtFlagInteractive = 0x1;
constexpr uint32_t EvtFlagPlayback = 0x4;
constexpr uint32_t EvtFlagEndWhenExhausted = 0x10;
constexpr uint32_t EvtFlagStarted = 0x40;
constexpr uint32_t EvtFlagEnding = 0x80;
constexpr uint32_t EvtFlagReplayedEvent = 0x100;
constexpr uint32_t EvtFlagLiveEvent = 0x200;

constexpr uint32_t EvtPathChars = 260;
constexpr uint32_t EvtRecordLimit = 0x500000;
constexpr uint32_t EvtRecordMagic = 0x65767472;  // "rtve"
constexpr uint32_t EvtBuildId = 36688;

// ---- contexts and the scheduler ----
// The thread must have no property set; the start procedure handles the start event.
void EvtCreateContext(EvtHandlerProc start, uint32_t paramSize, const void* param,
                      const char16_t* recordFile);
// 1 when the playback context was queued; 0 when the file was refused (logged, and
// the program ends cleanly) or the program is quitting.
uint32_t EvtCreatePlaybackContext(EvtHandlerProc start, const char16_t* playbackFile);
EvtContext* EvtGetContext();
bool EvtIsPlayback();
uint32_t EvtGetFlags(const EvtContext* context);
void EvtSetMapId(uint32_t id);
// Frame period := ceil(1000 / fps) ms; 0 runs the context again at once.
void EvtSetFramePeriod(uint32_t fps);
uint32_t EvtGetFramePeriod();
void EvtSetDestroyHook(EvtDestroyHook hook);
void EvtQuit();
void EvtShutdown();
void EvtWake(EvtContext* context);
void EvtWakeAt(EvtContext* context, uint32_t time);
// The executive's periodic callback: ms to sleep; `now` is the worker's precise clock.
uint32_t EvtSchedulerPoll(uint32_t now, uint32_t worker);

// ---- posting, handlers and timers ----
struct EvtMessage {
    uint32_t code;
    const void* data;
    uint32_t size;
};
// 1 accepted, 0 refused (the context has shut down). Any thread.
uint32_t EvtPost(EvtContext* context, uint32_t target, const EvtMessage& message);
uint32_t EvtPostParts(EvtContext* context, uint32_t target, uint32_t code, uint32_t count,
                      const void* const* parts, const uint32_t* sizes);
void EvtRegisterHandler(uint32_t type, EvtHandlerProc proc, int32_t priority);
void EvtUnregisterHandler(uint32_t type, EvtHandlerProc proc);
void EvtTimerAdd(EvtHandlerProc proc, uintptr_t user, float delaySeconds);
void EvtTimerRemove(EvtHandlerProc proc, uintptr_t user);
void EvtDispatch(EvtContext* context, uint32_t type, uint32_t size, const void* payload,
                 bool replayed, bool live);

// ---- recording and playback ----
// Moves the complete records of `data` to the playback queue; *count becomes the
// bytes consumed. 0 when the queue refused a record (it has shut down).
uint32_t EvtFeedPlayback(EvtContext* context, const void* data, uint32_t* count);
void EvtSignalCheckpoint(EvtContext* context, uint32_t bit);
