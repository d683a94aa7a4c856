// The cinematic command table: for each command code 0..94 of a cinematic script, the
// arguments that follow the code byte (target field of the reader's command record and
// wire type), or none for an unused code. Built at compile time; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t CiCommandCount = 95;
constexpr uint8_t CiTargetEnd = 24;   // ends a syntax
constexpr uint8_t CiTargetSkip = 23;  // skipped unless the reader's caller asks for it

enum CiWireType : uint8_t {
    CiWireByte = 0,   // one byte
    CiWireWord = 1,   // two bytes, unsigned little-endian
    CiWireDword = 2,  // four bytes
    CiWireText = 3,   // a text
    CiWireDword2 = 4, // four bytes
};

struct CiArg {
    uint8_t target;  // record field 0..23, or CiTargetEnd
    uint8_t type;    // CiWireType
};

// The code's syntax, ended by a CiTargetEnd entry, or null for an unused code; a code
// above 94 is fatal.
const CiArg* CiCommandGet(uint32_t code);
// Bytes of the fixed-size arguments of a syntax (texts count 0); *hasText tells
// whether a text follows (may be null).
uint32_t CiSyntaxFixedBytes(const CiArg* syntax, bool* hasText);
