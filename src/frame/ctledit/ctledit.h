// The edit box: one line or, with style 0x20000, a multi-line box with a scroll bar.
// Filters every character by style, keeps a caret and a selection, scrolls in steps of
// 80 units, shows a decoded hint while empty and "*" for each password character,
// copies and pastes through the clipboard (never a password), draws style runs and the
// input method's composition, and shows the input method's candidate and reading
// windows. Notifies 6 text changed, 7 focus gained, 8 focus lost, 9 Enter, 10 Escape,
// 11 Tab. A handler above restyles it through paint kinds (message 1) and messages 74
// and 75. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

enum : uint32_t {
    CtlEditStyleLetters = 0x800,
    CtlEditStyleLower = 0x1000,
    CtlEditStyleUpper = 0x2000,
    CtlEditStyleCapitalise = 0x3000,
    CtlEditStyleNoPaste = 0x4000,
    CtlEditStyleTextServices = 0x8000,
    CtlEditStyleNoScrollBar = 0x10000,
    CtlEditStyleMultiLine = 0x20000,
    CtlEditStyleOneSpace = 0x40000,
    CtlEditStyleNoLineFeed = 0x80000,
    CtlEditStyleNoWhiteSpace = 0x100000,
    CtlEditStyleDigits = 0x200000,
    CtlEditStylePassword = 0x400000,
    CtlEditStyleKeepSelection = 0x800000,
};

enum : uint32_t {
    CtlMsgEditGetReadOnly = 64,   // out: u32
    CtlMsgEditGetText = 65,       // arg: buffer length; out: char16_t buffer
    CtlMsgEditGetLength = 66,     // out: u32
    CtlMsgEditSetStyles = 67,     // arg: const CtlEditStyles*
    CtlMsgEditSetMaxCount = 68,   // arg: u32, non-zero
    CtlMsgEditSetReadOnly = 69,   // arg: u32
    CtlMsgEditSetHint = 70,       // arg: encoded text or null
    CtlMsgEditSetSelection = 71,  // arg: const uint32_t[2] {caret, anchor}
    CtlMsgEditSetText = 72,       // arg: literal text
    CtlMsgEditDrawText = 73,      // a text record to draw
    CtlMsgEditWarning = 74,       // out: CtlEditWarning, sent to the edit's own stack
    CtlMsgEditChildProcs = 75,    // out: CtlEditChildProcs, sent to the edit's own stack
};
enum : uint32_t {
    CtlNotifyEditChanged = 6,
    CtlNotifyEditFocus = 7,
    CtlNotifyEditBlur = 8,
    CtlNotifyEditEnter = 9,
    CtlNotifyEditEscape = 10,
    CtlNotifyEditTab = 11,
};
enum : uint32_t {
    CtlEditChildScroll = 0,
    CtlEditChildCandidates = 1,
    CtlEditChildReading = 2,
    CtlEditChildWarning = 3,
};

// Paint kinds of message 1 (value0) and their default colours.
enum : uint32_t {
    CtlEditPaintBack = 0,
    CtlEditPaintCaret = 1,
    CtlEditPaintStyleBase = 2,     // + per-character style value
    CtlEditPaintClauseBase = 5,    // + clause attribute
    CtlEditPaintIndicator = 12,
    CtlEditPaintSelection = 13,
};
inline constexpr uint32_t CtlEditFocusedBack = 0xFF555555;
inline constexpr uint32_t CtlEditBack = 0xFF464646;
inline constexpr uint32_t CtlEditCaretColour = 0xFFF0F0F0;
inline constexpr uint32_t CtlEditSelectionColour = 0x60A096DC;
inline constexpr uint32_t CtlEditDefaultMaxCount = 0xFFFF;
inline constexpr float CtlEditScrollStep = 80;

struct CtlEditStyles {
    uint32_t count;
    const uint32_t* values;
};
struct CtlEditChildProcs {
    FrameProc candidates;
    FrameProc reading;
    FrameProc scrollBar;   // null: the multi-line box has no bar (default: the scroll bar)
};
struct CtlEditWarning {
    const char16_t* encoded;   // null: no warning
    FrameProc extra;           // added above the warning's text control, or null
};

uint32_t CtlEditProc(const FrameMsg* msg, void* arg, void* out);

void CtlEditGetText(FrameId edit, uint32_t length, char16_t* buffer);
uint32_t CtlEditGetLength(FrameId edit);
void CtlEditSetCharStyles(FrameId edit, uint32_t count, const uint32_t* values);
void CtlEditSetSelection(FrameId edit, uint32_t caret, uint32_t anchor);
void CtlEditSetText(FrameId edit, const char16_t* text);

// The character filter: c typed after `before` (0 at the start) and before `after`; 0
// when refused.
char16_t CtlEditFilterChar(uint32_t style, char16_t before, char16_t c, char16_t after);
