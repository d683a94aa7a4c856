/*
 * Holds the Diffie-Hellman parameter block that new connections can be given, starting from a
 * built-in one decoded at compile time. A replacement, binary or hex, goes through the same
 * validation and is copied in only when all of it passes, so a refused block changes nothing. The
 * layout is a word that must be 1, the generator, the modulus and the server's public value, with
 * the numbers in little-endian order.
 */
#include "client/msg/msgdh.h"

#include <array>
#include <cstring>

#include "base/crypto/bignum.h"
#include "base/diag/log.h"

namespace {

// The protocol's default group: a 512-bit safe prime p = 2q + 1 with generator 2, and
// the server's public value, as every server of this deployment holds them.
constexpr char DefaultHex[] =
    "0100000002000000cf9e729ea29540408516e84eee364b3579f3e630a9f22059"
    "c550adbab2d6e241c5b7eea0d3f6d2dadd4f01fee5b19d583d6a61dab31bda37"
    "71babbf7927872dc4246aa73e89b63fae03bfcfeab9817d3a37c4c83ab1ef97a"
    "f762dfb95b2bcb09f400375a76bdb2e4232c4f8c9cbf2286cf559a44df5fadad"
    "d44cefba6db996b5";

constexpr int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads exactly two digits per block byte without checking them; the assertion on the text's size
// below ties the literal to that length.
constexpr std::array<uint8_t, MsgDhBlockBytes> Decode(const char* hex) {
    std::array<uint8_t, MsgDhBlockBytes> block{};
    for (uint32_t k = 0; k < MsgDhBlockBytes; ++k)
        block[k] = static_cast<uint8_t>(HexDigit(hex[2 * k]) << 4 | HexDigit(hex[2 * k + 1]));
    return block;
}

constexpr std::array<uint8_t, MsgDhBlockBytes> DefaultBlock = Decode(DefaultHex);
// The extra one is the literal's terminator.
static_assert(sizeof DefaultHex == 2 * MsgDhBlockBytes + 1);
static_assert(DefaultBlock[0] == 1 && DefaultBlock[4] == 2);

// The block in use. DefaultBlock stays untouched so that a reset can restore it.
std::array<uint8_t, MsgDhBlockBytes> g_block = DefaultBlock;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool BlockValid(const uint8_t* block) {
    if (Le32(block) != 1 || (block[8] & 1) == 0) return false;
    // Both the generator and the public value must lie from 2 up to p - 1, as 0 and 1 would give a
    // constant result for any exponent.
    BigNum g(Le32(block + 4)), p(MsgDhNumberBytes, block + 8), b(MsgDhNumberBytes, block + 8 + MsgDhNumberBytes);
    BigNum two(2);
    return BigNumCompare(&g, &two) >= 0 && BigNumCompare(&p, &g) > 0 && BigNumCompare(&b, &two) >= 0 &&
           BigNumCompare(&p, &b) > 0;
}

}  // namespace

// Hands out the storage itself, not a copy: a later set or reset changes the bytes behind the
// pointer.
const uint8_t* MsgDhParams(uint32_t* length) {
    if (length) *length = MsgDhBlockBytes;
    return g_block.data();
}

bool MsgDhSetParams(const void* block, uint32_t length) {
    if (!block || length != MsgDhBlockBytes || !BlockValid(static_cast<const uint8_t*>(block))) {
        LogPrintfA(2, "MsgDhSetParams: parameter block refused (%u bytes), built-in block kept", length);
        return false;
    }
    std::memcpy(g_block.data(), block, MsgDhBlockBytes);
    return true;
}

bool MsgDhSetParamsHex(const char* text) {
    uint8_t block[MsgDhBlockBytes];
    uint32_t digits = 0;
    // Null is read as empty text and fails the digit count at the end.
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n') continue;
        const int value = HexDigit(*c);
        // The digit limit also keeps the write below inside the block.
        if (value < 0 || digits >= 2 * MsgDhBlockBytes) {
            LogPrintfA(2, "MsgDhSetParamsHex: not %u hex digits, built-in block kept", 2 * MsgDhBlockBytes);
            return false;
        }
        // The first digit of a pair sets the high half and clears the low one, the second is ORed
        // in: "cf" gives 0xc0, then 0xcf.
        block[digits / 2] = static_cast<uint8_t>(digits % 2 ? block[digits / 2] | value : value << 4);
        ++digits;
    }
    if (digits != 2 * MsgDhBlockBytes) {
        LogPrintfA(2, "MsgDhSetParamsHex: not %u hex digits, built-in block kept", 2 * MsgDhBlockBytes);
        return false;
    }
    return MsgDhSetParams(block, MsgDhBlockBytes);
}

void MsgDhResetParams() { g_block = DefaultBlock; }
