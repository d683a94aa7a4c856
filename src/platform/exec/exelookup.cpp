// Host-name lookups: the pending list, the keys and the lookup thread "ExeLookup",
// which takes the resolvers' answers and cancellations from its message queue in
// order and calls each request's callback once.
#include "platform/exec/exelookup.h"

#include <condition_variable>
#include <mutex>
#include <new>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/containers/list.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/exelookup_internal.h"
#include "platform/exec/exethread.h"
#include "platform/os/osstr.h"

namespace {

constexpr uint32_t kMsgLookupDone = 0x8001;  // wparam: resolver handle, lparam: error in the high word
constexpr uint32_t kMsgEnd = 0x8000;         // ends the thread's loop
constexpr uint32_t kNameChars = 128;

struct ExeLookup {
    TLink<ExeLookup> link;
    uint32_t key;
    uint32_t handle;  // the running resolution; 0 once cancelled or never started
    ExeLookupProc proc;
    uint32_t port;
    uintptr_t user;
    char16_t name[kNameChars];
};

// A resolver's answer travels with its message.
struct Answer {
    uint32_t count;
    uint32_t addrs[ExeLookupMaxAddrs];
};

struct Message {
    uint32_t msg;
    uint32_t wparam;
    uint32_t lparam;
    Answer* answer;
};

// The lookup lock guards the pending list, the key and handle counters and the thread.
std::mutex g_lookupLock;
TList<ExeLookup> g_pending(&ExeLookup::link);
uint32_t g_key = 1;
uint32_t g_nextHandle = 1;
ExeThread* g_thread = nullptr;

// The queue lock guards the thread's message queue and whether it takes messages (its
// "window"), and the start event.
std::mutex g_queueLock;
std::condition_variable g_queueCv;
TArray<Message> g_queue;
bool g_window = false;
bool g_started = false;

// False when the thread takes no messages; the answer is then dropped.
bool Post(uint32_t msg, uint32_t wparam, uint32_t lparam, Answer* answer) {
    {
        std::lock_guard lock(g_queueLock);
        if (g_window) {
            g_queue.Add(Message{msg, wparam, lparam, answer});
            g_queueCv.notify_all();
            return true;
        }
    }
    MemFree(answer);
    return false;
}

void PostFailure() { Post(kMsgLookupDone, 0, 0xFFFFFFFFu, nullptr); }

void OnResolved(uint32_t handle, uint32_t error, const uint32_t* addrs, uint32_t count) {
    auto* answer = static_cast<Answer*>(MEM_ALLOC(sizeof(Answer), 0));
    answer->count = count < ExeLookupMaxAddrs ? count : ExeLookupMaxAddrs;
    for (uint32_t i = 0; i < answer->count; ++i) answer->addrs[i] = addrs[i];
    Post(kMsgLookupDone, handle, (error & 0xFFFF) << 16, answer);
}

// Called without a lock; the request is already off the pending list.
void Finish(ExeLookup* request, const Answer* answer) {
    if (answer && answer->count) {
        ExeNetAddr addrs[ExeLookupMaxAddrs] = {};
        for (uint32_t i = 0; i < answer->count; ++i) {
            addrs[i].family = ExeAddrFamilyInet;
            addrs[i].address = answer->addrs[i];
            ExeAddrSetPort(request->port, &addrs[i]);
        }
        request->proc(request->user, request->name, answer->count, addrs);
    } else {
        request->proc(request->user, request->name, 0, nullptr);
    }
    request->~ExeLookup();
    MemFree(request);
    ExeStatAdd(ExeStatLookupsPending, -1);
}

// The request whose handle equals `handle` (a cancelled one for 0) completes.
void Complete(uint32_t handle, uint32_t error, Answer* answer) {
    ExeLookup* request = nullptr;
    {
        std::lock_guard lock(g_lookupLock);
        for (ExeLookup& item : g_pending) {
            if (item.handle == handle) {
                request = &item;
                break;
            }
        }
        if (request) g_pending.Unlink(request);
    }
    // A cancelled request's late answer finds no request: its handle was cleared.
    if (request) Finish(request, error ? nullptr : answer);
    MemFree(answer);
}

uint32_t LookupThread(ExeThreadRec*) {
    {
        std::lock_guard lock(g_queueLock);
        g_window = true;
        g_started = true;
        g_queueCv.notify_all();
    }
    for (;;) {
        Message message;
        {
            std::unique_lock lock(g_queueLock);
            g_queueCv.wait(lock, [] { return !g_queue.Empty(); });
            message = g_queue[0];
            g_queue.DeleteOrdered(0);
        }
        if (message.msg == kMsgEnd) break;
        Complete(message.wparam, message.lparam >> 16, message.answer);
    }
    {
        std::lock_guard lock(g_queueLock);
        g_window = false;
        for (const Message& left : g_queue) MemFree(left.answer);
        g_queue.Truncate(0);
    }
    // The requests still pending complete with an error, each once.
    for (;;) {
        ExeLookup* request;
        {
            std::lock_guard lock(g_lookupLock);
            request = g_pending.First();
            if (!request) break;
            g_pending.Unlink(request);
        }
        Finish(request, nullptr);
    }
    return 0;
}

// Under the lookup lock.
void StartThreadLocked() {
    if (g_thread) return;
    {
        std::lock_guard lock(g_queueLock);
        g_started = false;
    }
    g_thread = ExeThreadCreate(&LookupThread, 0, u"ExeLookup");
    ExeSetLookupStop(&ExeLookupStop);
    std::unique_lock lock(g_queueLock);
    g_queueCv.wait(lock, [] { return g_started; });
    ED_ASSERT_MSG(g_window, "Lookup window missing");
}

}  // namespace

void ExeAddrLookup(uint32_t* outKey, ExeLookupProc proc, const char16_t* name, uint32_t defaultPort,
                   uintptr_t user) {
    ED_ASSERT(proc && name && outKey);
    ExeIoStart();
    ExeStatAdd(ExeStatLookupsPending, 1);
    ExeStatAdd(ExeStatLookupsStarted, 1);

    // A name cut to fit, or a port that does not fit 16 bits, would name another
    // server: such a lookup fails instead.
    char narrow[kNameChars];
    OsToNarrow(narrow, name, sizeof narrow);
    bool usable = StrLen(name) < kNameChars;
    uint32_t port = defaultPort;
    if (char* colon = StrFindCharRevA(narrow, ':')) {
        const uint32_t given = StrToUIntA(colon + 1, nullptr, 0);
        if (given > 0xFFFF) usable = false;
        else if (given) port = given;
        *colon = 0;
    }
    if (port > 0xFFFF) usable = false;

    auto* request = new (MEM_ALLOC(sizeof(ExeLookup), 0)) ExeLookup{};
    request->proc = proc;
    request->port = port & 0xFFFF;
    request->user = user;
    StrCopy(request->name, name, kNameChars);

    std::lock_guard lock(g_lookupLock);
    StartThreadLocked();
    g_pending.LinkTail(request);
    ED_ASSERT(g_key & 1);
    g_key += 2;
    request->key = g_key;
    *outKey = g_key;
    if (usable) {
        request->handle = g_nextHandle;
        g_nextHandle = g_nextHandle == 0xFFFFFFFFu ? 1 : g_nextHandle + 1;
        if (!ExeOsResolveStart(request->handle, narrow, &OnResolved)) request->handle = 0;
    }
    if (!request->handle) PostFailure();
}

void ExeAddrCancelLookup(ExeLookupProc proc, uint32_t key) {
    std::lock_guard lock(g_lookupLock);
    for (ExeLookup& request : g_pending) {
        if (request.proc != proc || (key && request.key != key) || !request.handle) continue;
        request.handle = 0;
        PostFailure();
    }
}

void ExeLookupStop(uint32_t limitMs) {
    ExeThread* thread;
    {
        std::lock_guard lock(g_lookupLock);
        thread = g_thread;
        g_thread = nullptr;
    }
    if (!thread) return;
    {
        std::lock_guard lock(g_queueLock);
        if (g_window) {
            g_queue.Add(Message{kMsgEnd, 0, 0, nullptr});
            g_queueCv.notify_all();
        }
    }
    ExeThreadWait(thread, limitMs);
    ExeThreadClose(thread);
    std::lock_guard lock(g_queueLock);
    ED_ASSERT_MSG(!g_window, "Lookup window still exists");
}
