// Inside the host-name lookup: the seam to the system's resolver (posix/exeresolve.cpp)
// and the test seams. Nothing outside src/platform and tests/platform includes it.
#pragma once
#include <cstdint>

// Largest number of addresses one lookup reports.
constexpr uint32_t ExeLookupMaxAddrs = 64;

// Resolves a narrow name to IPv4 addresses (network order) and returns 0, or the system's
// lookup error (11001 not found, 11002 try again, 11003 no recovery, 11004 no data).
using ExeResolveFn = uint32_t (*)(const char* name, uint32_t* addrs, uint32_t capacity, uint32_t* count);
// Called once per started resolution, on a thread of the resolver, when it ends.
using ExeResolveDone = void (*)(uint32_t handle, uint32_t error, const uint32_t* addrs, uint32_t count);

// Runs the resolver for `name` on a thread of its own and reports to `done`; false
// when no thread could be started. A running resolution cannot be stopped: the lookup
// forgets its handle instead.
bool ExeOsResolveStart(uint32_t handle, const char* name, ExeResolveDone done);
// The system's resolver.
uint32_t ExeOsResolve(const char* name, uint32_t* addrs, uint32_t capacity, uint32_t* count);

// Stops the lookup thread, waiting at most `limitMs`; installed as the shut-down's step.
void ExeLookupStop(uint32_t limitMs);

// ---- test seams ----
// Replaces the resolver (null restores the system's).
void ExeSetResolverForTest(ExeResolveFn fn);
