// The single text label: an encoded text decoded on arrival (notifying the parent with 6
// and the decode cookie) or a literal text, laid out over the client rectangle with the
// layout flags its style names. Style 0x40000 keeps the drawn models so that their colour
// can change without laying the text out again. Takes no mouse input. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "frame/api/frapi.h"

inline constexpr uint32_t CtlTextStyleKeepModels = 0x40000;

enum : uint32_t {
    CtlMsgTextGetSource = 64,     // out: TArray<char16_t>, zero-terminated
    CtlMsgTextGetColour = 65,     // out: u32
    CtlMsgTextGetShown = 66,      // out: TArray<char16_t>, zero-terminated
    CtlMsgTextSetModelColour = 67,   // arg: const uint32_t*; style 0x40000 only
    CtlMsgTextSetColour = 68,     // arg: const uint32_t*
    CtlMsgTextSetFlags = 69,      // arg: u32
    CtlMsgTextSetText = 70,       // arg: encoded text
    CtlMsgTextSetLiteral = 71,    // arg: literal text
};
inline constexpr uint32_t CtlNotifyTextDecoded = 6;

// Base CtlDefProc; the create parameter, when not null, is an encoded text.
uint32_t CtlTextProc(const FrameMsg* msg, void* arg, void* out);
// Style bits 12, 13, 15, 14 and 17 as layout flags 1, 2, 4, 8 and 16.
uint32_t CtlTextLayoutFlags(uint32_t style);

void CtlTextSetText(FrameId frame, const char16_t* encoded);
void CtlTextSetTextMsg71(FrameId frame, const char16_t* text);
void CtlTextGetText(FrameId frame, TArray<char16_t>* out);
void CtlTextGetSource(FrameId frame, TArray<char16_t>* out);
