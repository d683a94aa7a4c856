// Message definitions: a definition is word 0 the message id, then one 32-bit field
// descriptor per field (kind code in bits 0-3, S in bits 4-7, N in bits 8-31). The
// builders below spell the catalogues' kind names; MsgDescSize checks a definition
// and bounds its record. Definitions are constant tables built before any connection
// exists; everything here is pure and thread-safe.
#pragma once
#include <cstdint>

enum MsgFieldCode : uint32_t {
    MsgCodeTag = 0,     // agentid (S = 1) or tag32
    MsgCodeFloat = 1,   // f32
    MsgCodeVec2 = 2,    // pos2 (S = 1) or vec2
    MsgCodeVec3 = 3,    // vec3
    MsgCodeInt = 4,     // uint8 / uint16 / uint32, N = width
    MsgCodeBlob = 5,    // N bytes
    MsgCodeArray = 6,   // the bytes counted by the count before it
    MsgCodeWstr = 7,    // UTF-16, N units with terminator
    MsgCodeInt2 = 8,    // as 4
    MsgCodeBlob2 = 9,   // as 5
    MsgCodeArray2 = 10, // as 6
    MsgCodeCount = 11,  // N elements of 1 << S bytes
    MsgCodeRepeat = 12, // the later fields, up to N times
};

constexpr uint32_t MsgMaxRecord = 8192;   // bound of any registered message
constexpr uint32_t MsgMaxRepeat = 128;

constexpr uint32_t MsgFieldDesc(uint32_t code, uint32_t s, uint32_t n) { return code | (s << 4) | (n << 8); }
constexpr uint32_t MsgDescCode(uint32_t desc) { return desc & 15; }
constexpr uint32_t MsgDescS(uint32_t desc) { return (desc >> 4) & 15; }
constexpr uint32_t MsgDescN(uint32_t desc) { return desc >> 8; }

// The kind names of the catalogues.
constexpr uint32_t MsgAgentId = MsgFieldDesc(MsgCodeTag, 1, 0);
constexpr uint32_t MsgTag32(uint32_t subKind = 0) { return MsgFieldDesc(MsgCodeTag, subKind, 0); }
constexpr uint32_t MsgF32(uint32_t subKind = 0) { return MsgFieldDesc(MsgCodeFloat, subKind, 0); }
constexpr uint32_t MsgPos2 = MsgFieldDesc(MsgCodeVec2, 1, 0);
constexpr uint32_t MsgVec2 = MsgFieldDesc(MsgCodeVec2, 0, 0);
constexpr uint32_t MsgVec3 = MsgFieldDesc(MsgCodeVec3, 0, 0);
constexpr uint32_t MsgU8 = MsgFieldDesc(MsgCodeInt, 0, 1);
constexpr uint32_t MsgU16 = MsgFieldDesc(MsgCodeInt, 0, 2);
constexpr uint32_t MsgU32 = MsgFieldDesc(MsgCodeInt, 0, 4);
constexpr uint32_t MsgBlob(uint32_t bytes) { return MsgFieldDesc(MsgCodeBlob, 0, bytes); }
constexpr uint32_t MsgArray = MsgFieldDesc(MsgCodeArray, 0, 0);
constexpr uint32_t MsgWstr(uint32_t units) { return MsgFieldDesc(MsgCodeWstr, 1, units); }
// count (N x E) with E = 1 << log2Size bytes per element.
constexpr uint32_t MsgCount(uint32_t elements, uint32_t log2Size) { return MsgFieldDesc(MsgCodeCount, log2Size, elements); }
constexpr uint32_t MsgRepeat(uint32_t copies) { return MsgFieldDesc(MsgCodeRepeat, 0, copies); }

// The bound of the record of a definition of `words` words (id included); every
// field may be at most `limit` bytes. A malformed definition is fatal (MsgDefError).
uint32_t MsgDescSize(const uint32_t* definition, uint32_t words, uint32_t limit);

// Fatal: "MsgDefErr: <id>".
[[noreturn]] void MsgDefError(uint32_t id);
