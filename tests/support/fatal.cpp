/*
 * Makes a fatal check throw EdAssertFailure while a ScopedFatalCatcher lives; the destructor
 * restores the hook found at construction, so catchers can nest.
 */
#include "support/fatal.h"

#include "base/core/edassert_internal.h"

namespace {
void ThrowingHook(const char* message, const char* file, int line) {
    throw EdAssertFailure(message, file, line);
}
}  // namespace

ScopedFatalCatcher::ScopedFatalCatcher()
    : previous_(reinterpret_cast<void*>(EdSetAssertHook(&ThrowingHook))) {}

ScopedFatalCatcher::~ScopedFatalCatcher() {
    EdSetAssertHook(reinterpret_cast<EdAssertHook>(previous_));
}
