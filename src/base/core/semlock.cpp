#include "base/core/semlock.h"

#include <condition_variable>
#include <mutex>

#include "base/core/edassert.h"

// The two waitable objects, in the portable form of a counting semaphore with a
// ceiling and an auto-reset event.
struct OsSemaphore {
    static constexpr uint32_t kMaximum = 1024;
    std::mutex mutex;
    std::condition_variable ready;
    uint32_t available = 0;
};

struct OsEvent {
    std::mutex mutex;
    std::condition_variable signalled;
    bool set = false;  // auto-reset: a wait that sees it clears it
};

void OsSemaphoreLockInit(OsSemaphoreLock* lock) {
    lock->count = 0;
    lock->semaphore = new OsSemaphore;
    lock->event = new OsEvent;
}

void OsSemaphoreLockDestroy(OsSemaphoreLock* lock) {
    ED_ASSERT(lock->count == 0);
    delete lock->semaphore;
    delete lock->event;
    lock->semaphore = nullptr;
    lock->event = nullptr;
}
