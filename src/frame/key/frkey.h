// Keyboard focus, key bindings and the key map: which frame gets each key press, release
// and character. Candidates are the focus frame, frames that bound a key and frames
// registered for characters; a modal frame limits them to its subtree. The 117-entry key
// map lets the game send a physical key to the key frames bind.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t FrKeyCount = 117;
inline constexpr uint32_t FrKeyEscape = 9;
// Game action codes the key map may send a physical key to; frames bind them as keys.
inline constexpr uint32_t FrKeyActionFirst = 128;
inline constexpr uint32_t FrKeyActionLast = 261;

inline constexpr uint32_t FrameMsgChar = 3;
inline constexpr uint32_t FrameMsgKeyDown = 24;
inline constexpr uint32_t FrameMsgFocus = 25;       // argument: u32, 1 gained, 0 lost
inline constexpr uint32_t FrameMsgKeyUp = 26;
inline constexpr uint32_t FrNotifyKeyMap = 57;
inline constexpr uint32_t FrameStateFocus = 0x20;

// Binding flags.
inline constexpr uint32_t FrKeyPreferred = 0x1;
inline constexpr uint32_t FrKeyAlt = 0x2;
inline constexpr uint32_t FrKeyAnyModifiers = 0x4;
inline constexpr uint32_t FrKeyControl = 0x8;
inline constexpr uint32_t FrKeyRepeats = 0x10;
inline constexpr uint32_t FrKeyShift = 0x20;
inline constexpr uint32_t FrKeyBound = 0x40;
// Character receivers: also characters whose event carries a non-zero flags word.
inline constexpr uint32_t FrCharWithFlags = 0x10;

struct FrKeyMsg { uint32_t code, repeat, modifiers; };   // messages 24 and 26

// Input-method messages of the focus frame.
enum : uint32_t {
    FrameMsgImeCandidates = 16,        // FrImeBlockMsg: 8 words, then the page's strings
    FrameMsgImeCandidatesClosed = 17,
    FrameMsgImeCandidatesOpened = 18,  // as 16
    FrameMsgImeLanguage = 19,          // uint32_t[2] {input language, indicator on}
    FrameMsgImeReadingClosed = 20,
    FrameMsgImeReading = 21,           // FrImeBlockMsg: 4 words, then the strings
    FrameMsgImeSelection = 22,         // uint32_t[3] {caret, other end, active end}
    FrameMsgImeComposition = 23,       // FrImeCompositionMsg
};
// The strings of a block follow one another, each terminated, and are valid during
// the message only.
struct FrImeBlockMsg {
    uint32_t words[8];
    const char16_t* strings;
};
struct FrImeClause { uint32_t start, end, attribute; };
struct FrImeCompositionMsg {
    uint32_t words[5];   // composition start and end, caret, composing flag, Korean flag
    const char16_t* text;
    uint32_t textCount;
    const FrImeClause* clauses;   // null when there are none
    uint32_t clauseCount;
};

FrameId FrameGetFocus();
uint32_t FrameHasFocus(FrameId frame);
// 0 (refused) for an excluded frame; 0 clears the focus.
uint32_t FrameSetFocus(FrameId frame);
void FrameRegisterKey(FrameId frame, uint32_t key, uint32_t flags);
void FrameUnregisterKey(FrameId frame, uint32_t key, uint32_t flags);
void FrameUnregisterAllKeys(FrameId frame);
void FrameSetCharReceiver(FrameId frame, uint32_t flags);
void FrameClearCharReceiver(FrameId frame);
// Keyboard capture of a popup-like control: the frame becomes a character receiver
// (with `mode` as its receiver flags) and takes the focus, so key presses and
// characters reach it first; release takes it off the receivers again.
void FrameCaptureKeys(FrameId frame, uint32_t mode);
void FrameReleaseKeys(FrameId frame);
void FrKeySetMap(uint32_t count, const uint32_t* table);
void FrKeyGetMap(uint32_t count, uint32_t* table);
uint32_t FrKeyMapFindNext(uint32_t key, uint32_t* position, uint32_t* index);

// Event entry points for the start-up module: key down and up (physical code, the
// event's flags word with 0x4000 for a repeat, modifiers), characters, posted characters.
void FrKeyOnDown(uint32_t key, uint32_t flags, uint32_t modifiers);
void FrKeyOnUp(uint32_t key, uint32_t flags, uint32_t modifiers);
void FrKeyOnChar(const void* payload, uint32_t size);
void FrKeyOnPostedChar(const void* payload, uint32_t size);
// Input-method events 10-12 and 14-18 to the focus frame as messages 16-23.
void FrKeyOnIme(uint32_t type, const void* payload, uint32_t size);
// Escape first asks this (finish a drag, else close the popup); 1 consumes the key.
// Answers 0 until the mouse component installs its own.
extern uint32_t (*FrKeyEscapeHook)();

// For the frame record's life: a modal frame created, a frame released or disabled.
void FrKeyFrameCreated(FrameId frame, uint32_t style);
// Asked only for a frame with the FrHookKeys bit (frame_internal.h).
void FrKeyFrameReleased(FrameId frame);
void FrKeyFrameDisabled(FrameId frame);
// A hidden frame takes the focus away from itself and its subtree.
void FrKeyFrameHidden(FrameId frame);
// Whole state back to its start (start-up and shut-down).
void FrKeyReset();
