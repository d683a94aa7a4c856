// Asynchronous host-name lookups of the executive. Every lookup calls its callback
// exactly once, on the lookup thread "ExeLookup": with the IPv4 addresses found, or
// with count 0 and no array when it failed or was cancelled. The name and the array
// are valid only during the callback. Thread-safe.
#pragma once
#include <cstdint>

#include "platform/exec/exenet.h"

// (user value, the name as passed, port suffix included, address count, addresses)
using ExeLookupProc = void (*)(uintptr_t user, const char16_t* name, uint32_t count, const ExeNetAddr* addrs);

// The name may end in ':' and a port (automatic base) that replaces the default port
// when nonzero. The key (odd, never 0) names the lookup for ExeAddrCancelLookup.
void ExeAddrLookup(uint32_t* outKey, ExeLookupProc proc, const char16_t* name, uint32_t defaultPort,
                   uintptr_t user);
// Cancels the pending lookups of the callback with that key, or with any key for 0;
// each still gets its one callback, with count 0.
void ExeAddrCancelLookup(ExeLookupProc proc, uint32_t key);

// A local test network: every name resolves to this one IPv4 address (host order),
// without asking the system. 0 restores the system's resolver. Set at start-up,
// before the first lookup.
void ExeSetHostAddress(uint32_t address);
