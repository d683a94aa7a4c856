// CtfTypes: the vocabulary shared by the text store, the text-services manager and
// the framework seam: result codes, lock and insertion flags, GUIDs, attribute
// values and the input-queue records the text services post. Plain values only;
// usable on any thread, though everything that uses them runs on the game thread.
#pragma once
#include <cstdint>

// Result codes, with the framework's own values.
using CtfResult = int32_t;
constexpr CtfResult CtfOk = 0;
constexpr CtfResult CtfFalse = 1;
constexpr CtfResult CtfENotImpl = static_cast<int32_t>(0x80004001);
constexpr CtfResult CtfENoInterface = static_cast<int32_t>(0x80004002);
constexpr CtfResult CtfEFail = static_cast<int32_t>(0x80004005);
constexpr CtfResult CtfEUnexpected = static_cast<int32_t>(0x8000FFFF);
constexpr CtfResult CtfEOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr CtfResult CtfEInvalidArg = static_cast<int32_t>(0x80070057);
constexpr CtfResult CtfConnectENoConnection = static_cast<int32_t>(0x80040200);
constexpr CtfResult CtfConnectEAdviseLimit = static_cast<int32_t>(0x80040201);
constexpr CtfResult CtfTsEInvalidPos = static_cast<int32_t>(0x80040200);
constexpr CtfResult CtfTsENoLock = static_cast<int32_t>(0x80040201);
constexpr CtfResult CtfTsENoLayout = static_cast<int32_t>(0x80040206);
constexpr CtfResult CtfTsESynchronous = static_cast<int32_t>(0x80040208);
constexpr CtfResult CtfTsSAsync = 0x00040300;
constexpr CtfResult CtfDvETymed = static_cast<int32_t>(0x80040069);
constexpr CtfResult CtfDvEClipFormat = static_cast<int32_t>(0x8004006A);
constexpr CtfResult CtfDvEDvAspect = static_cast<int32_t>(0x8004006B);
constexpr CtfResult CtfStgEMediumFull = static_cast<int32_t>(0x80030070);
constexpr CtfResult CtfDataSSameFormatEtc = 0x00040130;

// Lock requests: bit 0 synchronous, bit 1 read, bits 1 and 2 read-write.
constexpr uint32_t CtfLockSync = 1;
constexpr uint32_t CtfLockRead = 2;
constexpr uint32_t CtfLockReadWrite = 6;
constexpr uint32_t CtfLockWriteBit = 4;

constexpr uint32_t CtfStaticRegions = 2;          // GetStatus: static flags
constexpr uint32_t CtfDefaultSelection = 0xFFFFFFFF;
constexpr uint32_t CtfActiveEndNone = 0;
constexpr uint32_t CtfActiveEndStart = 1;
constexpr uint32_t CtfActiveEndEnd = 2;
constexpr uint32_t CtfInsertNoQuery = 1;
constexpr uint32_t CtfInsertQueryOnly = 2;
constexpr uint32_t CtfLayoutChange = 1;
constexpr uint32_t CtfRunPlain = 1;
constexpr uint32_t CtfAttrWantValue = 8;           // attribute requests: report the default
constexpr uint32_t CtfActivateUiElementsOnly = 4;  // thread manager activation flag
constexpr uint32_t CtfClipFormatUnicodeText = 13;
constexpr uint32_t CtfAspectContent = 1;
constexpr uint32_t CtfMediumGlobal = 1;

struct CtfGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    friend bool operator==(const CtfGuid&, const CtfGuid&) = default;
};
static_assert(sizeof(CtfGuid) == 16);

constexpr CtfGuid CtfGuidNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr CtfGuid CtfIidTextStoreSink = {0x22D44C94, 0xA419, 0x4542, {0xA2, 0x72, 0xAE, 0x26, 0x09, 0x3E, 0xCE, 0xCF}};
constexpr CtfGuid CtfPropModeBias = {0x372E0716, 0x974F, 0x40AC, {0xA0, 0x88, 0x08, 0xCD, 0xC9, 0x2E, 0xBF, 0xBC}};
constexpr CtfGuid CtfAttrTextOrientation = {0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
constexpr CtfGuid CtfAttrVerticalWriting = {0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};
constexpr CtfGuid CtfPropAttribute = {0x34B45670, 0x7526, 0x11D2, {0xA1, 0x47, 0x00, 0x10, 0x5A, 0x27, 0x99, 0xB5}};
constexpr CtfGuid CtfCompartmentOpenClose = {0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};
constexpr CtfGuid CtfCompartmentKorean = {0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
constexpr CtfGuid CtfCategoryKeyboardTip = {0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
constexpr CtfGuid CtfProfileNoLabels = {0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
constexpr CtfGuid CtfCandidateHorizontalChs = {0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};

// An attribute or property value: empty, a 32-bit integer or a boolean; any other
// type the framework may hold arrives as Other.
struct CtfVariant {
    enum Type : uint32_t { Empty, Int32, Bool, Other };
    Type type = Empty;
    int32_t value = 0;
    friend bool operator==(const CtfVariant&, const CtfVariant&) = default;
};

// One value of RetrieveRequestedAttrs.
struct CtfAttrValue {
    CtfGuid id;
    uint32_t overlappedId;
    CtfVariant value;
};

struct CtfSelection {
    int32_t start;
    int32_t end;
    uint32_t activeEnd;  // CtfActiveEnd...
    uint32_t interim;
};

struct CtfTextChange {
    int32_t start;
    int32_t oldEnd;
    int32_t newEnd;
};

struct CtfRunInfo {
    uint32_t length;
    uint32_t type;  // CtfRunPlain
};

// A range of the display-attribute property inside a changed range of an edit session.
struct CtfPropertyRange {
    int32_t start;
    int32_t length;
    CtfVariant value;
};

// Records the text services post to the input queue; the data word holds the block.
constexpr uint32_t CtfMsgReadyRecord = 0x8004;       // a ready 24-byte input record
constexpr uint32_t CtfMsgComposition = 0x8005;       // composition block (kind 12)
constexpr uint32_t CtfMsgCandidateFirst = 0x8006;    // candidate block, first update (kind 5)
constexpr uint32_t CtfMsgCandidateUpdate = 0x8007;   // candidate block, later updates (kind 4)
constexpr uint32_t CtfMsgCandidateClose = 0x8008;    // kind 6
constexpr uint32_t CtfMsgReading = 0x8009;           // reading block (kind 9)
constexpr uint32_t CtfMsgReadingClose = 0x800A;      // kind 10

// The ready record of 0x8004 as it travels: six 32-bit words, zero-filled.
struct CtfReadyRecord {
    uint32_t kind;
    int32_t x;
    int32_t y;
    uint32_t code;
    uint32_t flags;
    uint32_t data;
};
static_assert(sizeof(CtfReadyRecord) == 24);
