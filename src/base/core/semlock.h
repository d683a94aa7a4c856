// A lock made of a counter, a semaphore (initial count 0, maximum 1024) and an
// auto-reset event. The executive keeps one for the whole process; nothing acquires
// it, so its count stays 0, and destroying it with a count other than 0 is fatal.
#pragma once
#include <cstdint>

struct OsSemaphore;
struct OsEvent;

struct OsSemaphoreLock {
    uint32_t count = 0;
    OsSemaphore* semaphore = nullptr;
    OsEvent* event = nullptr;
};

void OsSemaphoreLockInit(OsSemaphoreLock* lock);
void OsSemaphoreLockDestroy(OsSemaphoreLock* lock);
