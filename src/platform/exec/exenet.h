// The executive's network address: a 24-byte IPv4 record with its port, read from and
// written as dotted text. Plain functions on records the caller owns; thread-safe.
#pragma once
#include <cstdint>

// Layout, 24 bytes: u16 family (2), u16 port and u32 address in network byte order,
// 16 zero bytes. The first 16 bytes are the system's IPv4 socket address.
struct ExeNetAddr {
    uint16_t family;
    uint16_t port;     // network order
    uint32_t address;  // network order: the first byte of the text is the first in memory
    uint8_t zero[16];
};
static_assert(sizeof(ExeNetAddr) == 24, "the 24-byte address record");

constexpr uint16_t ExeAddrFamilyInet = 2;
constexpr uint32_t ExeAddrStyleAddress = 0;  // "a.b.c.d"
constexpr uint32_t ExeAddrStylePort = 1;     // "a.b.c.d:port"

// Dotted text of one to four parts, each a number of automatic base (0x.., 0..) up to
// 255, the first part the most significant; then optionally ':' and a port. 1 with a
// filled record, else 0 with the record zeroed. An address of 0 and a port of 0 or
// above 65535 fail; the default port stands when no ':' follows the address.
uint32_t ExeAddrParse(ExeNetAddr* out, const char16_t* text, uint32_t defaultPort);
// Capacity in characters; a null buffer or a style above 1 is fatal.
void ExeAddrToString(const ExeNetAddr* addr, char16_t* out, uint32_t capacity, uint32_t style);
uint32_t ExeAddrGetPort(const ExeNetAddr* addr);  // host order
void ExeAddrSetPort(uint32_t port, ExeNetAddr* addr);
// All 24 bytes equal.
bool ExeAddrEqual(const ExeNetAddr* a, const ExeNetAddr* b);
