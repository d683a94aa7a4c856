// Inside the event system: the context record, the seams to the executive and to the
// input layer, and the calls between its source files. Only src/platform and
// tests/platform include this header.
#pragma once
#include <cstdint>
#include <mutex>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/containers/priq.h"
#include "platform/event/evt.h"
#include "platform/event/evtqueue.h"
#include "platform/exec/exe.h"

struct PropSet;

struct EvtHandlerNode {
    uint32_t marker;  // 0 handler, 1 walk cursor
    EvtHandlerProc proc;
    int32_t priority;
    TLink<EvtHandlerNode> link;
};

struct EvtTimerNode {
    EvtHandlerProc proc;
    uintptr_t user;
    uint32_t base;  // simulated time when added
    uint32_t due;
    TPriQNode<EvtTimerNode> node;
};

struct EvtRecordChunk {
    TLink<EvtRecordChunk> link;
    uint32_t used;
    uint32_t capacity;
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct EvtRecorder {
    uint32_t total = 0;
    uint32_t limit = ~0u;
    TList<EvtRecordChunk> chunks{&EvtRecordChunk::link};
    ~EvtRecorder();
    // False, with nothing stored, when the record would pass the limit.
    bool Append(uint32_t type, uint32_t size, const void* payload, bool live);
    void Clear();
};

// Where a playback context's recorded events come from.
class EvtPlaybackSource {
public:
    virtual ~EvtPlaybackSource() = default;
    // False when the source refuses to play (it has logged why).
    virtual bool Attach(EvtContext* context) = 0;
    // Nonzero while it delivered something.
    virtual uint32_t ReadMore(uint32_t pendingBytes) = 0;
};

inline bool EvtTimerBefore(const EvtTimerNode* a, const EvtTimerNode* b) {
    return PriQTimeBefore(a->due, b->due);
}

struct EvtContext {
    EvtContext();
    ~EvtContext();

    uint32_t flags = 0;
    bool replays = false;  // set at creation: other threads read this, never the flags
    PropSet* props = nullptr;
    TList<EvtHandlerNode> handlers[EvtHandlerTypes];
    EvtQueue posted;
    EvtQueue playback;
    TPriQ<EvtTimerNode> timers{&EvtTimerBefore, &EvtTimerNode::node};
    // Scheduler node, guarded by the scheduler lock.
    TPriQNode<EvtContext> schedNode;
    uint32_t due = 0;
    uint32_t sequence = 0;
    uint64_t checkValue = 0;
    uint32_t now = 0;    // ms clock at the start of the last run
    uint32_t start = 0;  // ms clock at creation
    uint32_t simTime = 0;
    uint32_t mapId = 0;
    EvtPlaybackSource* source = nullptr;
    bool sourceRefused = false;
    std::mutex lock;  // guards the checkpoint bits
    TArray<uint32_t> checkpointBits{64};
    uint32_t awaitedBit = 0;
    uint32_t boundWorker = 0;
    EvtRecorder recorder;
    char16_t recordName[EvtPathChars] = {};
};

// ---- the executive as the event system sees it; tests install a fake ----
struct EvtHost {
    void (*periodicAdd)(ExePeriodicProc proc);
    void (*periodicRemove)(ExePeriodicProc proc);
    uint32_t (*quit)();
    uint32_t (*getMs)();
    uint64_t (*getFileTime)();
};
EvtHost EvtInstallHost(const EvtHost& host);  // returns the one before
const EvtHost& EvtCurrentHost();
// Test seam: forgets the quitting state, frame period and destroy hook; no context may exist.
void EvtResetForTest();

// ---- the input layer's seam: pumping window input and tracking dispatched input ----
// Null hooks put the input layer's own back (evtinput_internal.h).
using EvtPumpInputProc = void (*)(EvtQueue* posted);
using EvtTrackInputProc = void (*)(uint32_t type, uint32_t size, const void* payload);
void EvtSetInputHooks(EvtPumpInputProc pump, EvtTrackInputProc track);
void EvtPumpInput(EvtQueue* posted);
void EvtTrackInput(uint32_t type, uint32_t size, const void* payload);

// ---- between the event system's files ----
struct EvtCreateRecord {
    uint32_t mapId;
    EvtHandlerProc start;
    uint32_t paramSize;
    const void* param;
    EvtPlaybackSource* source;
    const char16_t* recordFile;
};
EvtContext* EvtContextNew(uint32_t flags, const EvtCreateRecord& record);
// Queues a new context; when the program is quitting, destroys it and answers false.
bool EvtContextQueueOrDestroy(EvtContext* context);
void EvtContextDestroy(EvtContext* context);
EvtContext* EvtCurrentContext();  // the thread must have a set; its context must exist

// Scheduler state (evtsched.cpp).
std::mutex& EvtSchedLock();
uint32_t EvtNextSequence();
bool EvtSchedCountUp();    // true for the first context
bool EvtSchedCountDown();  // true when the last one is gone
bool EvtSchedQuitting();
bool EvtSchedQuittingLocked();
// Under the scheduler lock: sets the quitting flag; true when it was clear.
bool EvtSchedSetQuittingLocked();
void EvtSchedWakeAllLocked(uint32_t time);
void EvtSchedPushLocked(EvtContext* context);
void EvtSchedRemoveLocked(EvtContext* context);
void EvtSchedRepositionLocked(EvtContext* context);
EvtDestroyHook EvtSchedTakeDestroyHook();

// One run of a context: 1 kept, 0 destroyed. The guarded form reports a processor
// fault inside the run with the context's crash section.
uint32_t EvtRunContext(EvtContext* context, uint32_t now);
uint32_t EvtRunGuarded(EvtContext* context, uint32_t now);
void EvtFormatCrashSection(const EvtContext* context, char* out, uint32_t size);

// Dispatch helpers (evtdispatch.cpp).
void EvtDrainQueue(EvtContext* context, EvtQueue* queue, bool replayed);
void EvtCallHandlers(EvtContext* context, uint32_t type, uint32_t size, const void* payload,
                     uint32_t infoFlags, void* extra);

// Recording and playback (evtrecord.cpp, evtplayback.cpp).
void EvtRecordStart(EvtContext* context, const char16_t* name);
void EvtRecordWrite(EvtContext* context);
void EvtReplay(EvtContext* context);
EvtPlaybackSource* EvtPlaybackFileNew(const char16_t* name);
