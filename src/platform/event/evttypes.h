// The event types of the whole program and the payload records that travel with
// them, with the size each type's payload must have. Pure data, no state: any
// thread may use it. Payload integers are 32-bit little-endian unless noted.
#pragma once
#include <cstdint>

enum EvtType : uint32_t {
    EvtTypeAppActivate = 0,      // 4: 1 activated, 0 deactivated
    EvtTypeBeforeRun = 1,        // 4: elapsed ms
    EvtTypeAfterRun = 2,         // 4: elapsed ms
    EvtTypeChar = 3,             // 12: EvtCharPayload
    EvtTypeStart = 4,            // variable: EvtStartHead, then the parameter
    EvtTypeRelativeMouse = 5,    // 4
    EvtTypeShutdown = 6,         // 0
    EvtTypeCheckDiffers = 7,     // 16: EvtCheckDiffersPayload; only in playback
    EvtTypeDevice8000 = 8,       // 0
    EvtTypeDevice8001 = 9,       // 0
    EvtTypeCandidateOpen = 10,   // variable: 32-byte head, then data
    EvtTypeCandidateClose = 11,  // 0
    EvtTypeCandidateChange = 12, // variable: as 10
    EvtTypeImeChar = 13,         // 12: as 3
    EvtTypeImeState = 14,        // 12: x, code, flags
    EvtTypeReading = 15,         // variable: 16-byte head, then data
    EvtTypeReadingClose = 16,    // 0
    EvtTypeTextSelection = 17,   // 12: caret, selection start, selection end
    EvtTypeComposition = 18,     // variable: 36-byte head, then data
    EvtTypeContextInit = 19,     // 4; never produced
    EvtTypeKeyDown = 20,         // 12: EvtKeyPayload
    EvtTypeKeyUp = 21,           // 12: EvtKeyPayload
    EvtTypeFocusLost = 22,       // 0
    EvtTypeMouseRelative = 23,   // 24: EvtMousePayload
    EvtTypeButtonDown = 24,      // 24
    EvtTypeMouseLeave = 25,      // 0
    EvtTypeMouseMove = 26,       // 24
    EvtTypeButtonUp = 27,        // 24
    EvtTypeWheel = 28,           // 24
    EvtTypeWindowMove = 29,      // 8: x, y
    EvtTypePost = 30,            // variable: EvtPostHead, then the data
    EvtTypeFocusGained = 31,     // 0
    EvtTypeWindowSize = 32,      // 8: width, height
    EvtTypePlaybackRun = 33,     // 0; never produced
    EvtTypeTimer = 34,           // reserved for timer calls; never queued
    EvtTypeCheckpoint = 35,      // 4: bit number; never given to handlers
    EvtTypeCheckValue = 36,      // 8; never given to handlers
    EvtTypeCount = 37,
};

// Handlers exist for types 0 to 34; registration takes types below 34.
constexpr uint32_t EvtHandlerTypes = 35;
constexpr uint32_t EvtMaxPayload = 0xFFFF;
constexpr uint32_t EvtSizeVariable = 0xFFFFFFFF;

// The payload size of a type, or EvtSizeVariable; the type must be below 37.
uint32_t EvtFixedPayloadSize(uint32_t type);
// The least payload of a variable type (its head); 0 for fixed types.
uint32_t EvtPayloadHeadSize(uint32_t type);

// Type 4. The parameter follows.
struct EvtStartHead {
    uint64_t fileTime;  // 100 ns units since 1601
    uint32_t ms;        // millisecond clock at creation
    uint32_t paramSize;
};
static_assert(sizeof(EvtStartHead) == 16);

// Type 30. The data follows.
struct EvtPostHead {
    uint32_t code;
    uint32_t target;
    uint32_t size;
};
static_assert(sizeof(EvtPostHead) == 12);

// Types 3 and 13.
struct EvtCharPayload {
    uint16_t character;
    uint16_t reserved;
    uint32_t flags;  // 0x4000: the key was already down
    uint32_t modifiers;
};
static_assert(sizeof(EvtCharPayload) == 12);

// Types 20 and 21.
struct EvtKeyPayload {
    uint32_t key;    // OsKeyId
    uint32_t flags;  // 0x4000: auto-repeat
    uint32_t modifiers;
};
static_assert(sizeof(EvtKeyPayload) == 12);

// Types 23, 24 and 26 to 28 (28 carries the signed wheel delta in `button`).
struct EvtMousePayload {
    uint32_t button;
    uint32_t flags;
    float x;
    float y;
    uint32_t held;
    uint32_t modifiers;
};
static_assert(sizeof(EvtMousePayload) == 24);

// Type 7: the recorded check value and the one this run computed.
struct EvtCheckDiffersPayload {
    uint64_t recorded;
    uint64_t computed;
};
static_assert(sizeof(EvtCheckDiffersPayload) == 16);

// What a timer procedure receives as its payload.
struct EvtTimerCall {
    uintptr_t user;
    float seconds;  // simulated time since the timer was added
    int64_t ms;
};
