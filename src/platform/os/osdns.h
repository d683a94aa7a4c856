// Host names of the maker's servers, built from a service prefix and server numbers
// inside the network's domain. The domain is configuration: built in, replaceable
// once at start-up (before any thread builds names) for a test network.
#pragma once
#include <cstdint>

constexpr uint32_t DnsFullyQualified = 1;  // end the name with a dot

// Network 0 only; any other is fatal. The name is always terminated within size.
void DnsMakeHostName(uint32_t network, const char16_t* prefix, uint32_t number, uint32_t subNumber, uint32_t size,
                     char16_t* out, uint32_t flags);
// Replaces network 0's domain word and top-level domain (ANSI; copied).
void DnsSetNetwork(const char* domain, const char* topLevel);
