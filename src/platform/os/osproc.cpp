/*
 * Provides sequentially consistent atomic operations through compiler builtins, and a recursive
 * lock whose mutex lives inside the caller's OsLock bytes.
 */
#include "platform/os/osproc.h"

#include <new>

#include "base/core/edassert.h"

int32_t OsInterlockedExchangeAdd(volatile int32_t* word, int32_t add) {
    return __atomic_fetch_add(word, add, __ATOMIC_SEQ_CST);
}

int32_t OsInterlockedExchange(volatile int32_t* word, int32_t value) {
    return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}

namespace {
std::recursive_mutex* Mutex(OsLock* lock) {
    ED_ASSERT(lock != nullptr);
    return std::launder(reinterpret_cast<std::recursive_mutex*>(lock->storage));
}
}  // namespace

void OsLockInit(OsLock* lock) {
    ED_ASSERT(lock != nullptr);
    // Placement new builds the mutex in the caller's storage; OsLockDestroy has to end it with an
    // explicit destructor call, as OsLock itself has none.
    new (lock->storage) std::recursive_mutex;
}
void OsLockDestroy(OsLock* lock) { Mutex(lock)->~recursive_mutex(); }
void OsLockEnter(OsLock* lock) { Mutex(lock)->lock(); }
void OsLockLeave(OsLock* lock) { Mutex(lock)->unlock(); }

void OsSetOpenAccess(const char16_t* path) { ED_ASSERT(path != nullptr); }
