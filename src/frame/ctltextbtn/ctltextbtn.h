// The text button: one line of decoded (or literal) text that changes colour under the
// mouse, shows the hand cursor and reports a click like a link: 6 on a click, 7 when the
// hover changes (1 entered, 0 left), 8 with the cookie when its text is decoded.
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlTextBtnStyleOnPress = 0x800;
inline constexpr uint32_t CtlTextBtnStyleKeepModels = 0x1000;

enum : uint32_t {
    CtlMsgTextBtnClick = 64,
    CtlMsgTextBtnGetColour = 65,       // out: u32
    CtlMsgTextBtnGetHover = 66,        // out: u32
    CtlMsgTextBtnGetText = 67,         // arg: CtlTextBtnBuffer*
    CtlMsgTextBtnGetLength = 68,       // out: u32
    CtlMsgTextBtnSetColour = 69,       // arg: const uint32_t*
    CtlMsgTextBtnSetFormat = 70,       // arg: const uint32_t*
    CtlMsgTextBtnSetHover = 71,        // arg: const uint32_t*
    CtlMsgTextBtnSetModelColour = 72,  // arg: const uint32_t*
    CtlMsgTextBtnSetText = 73,         // arg: encoded text
    CtlMsgTextBtnSetLiteral = 74,      // arg: CtlTextBtnBuffer* {text, maximum length}
};
inline constexpr uint32_t CtlNotifyTextBtnClick = 6;
inline constexpr uint32_t CtlNotifyTextBtnHover = 7;
inline constexpr uint32_t CtlNotifyTextBtnDecoded = 8;

struct CtlTextBtnBuffer {
    char16_t* text;
    uint32_t length;
};

// Base CtlDefProc; the create parameter, when not null, is an encoded text.
uint32_t CtlTextBtnProc(const FrameMsg* msg, void* arg, void* out);

// Copies the shown text into buffer (length characters with the terminator).
void CtlTextBtnGetText(FrameId button, char16_t* buffer, uint32_t length);
uint32_t CtlTextBtnGetLength(FrameId button);
void CtlTextBtnSetFormat(FrameId button, uint32_t value);
void CtlTextBtnSetText(FrameId button, const char16_t* encoded);
void CtlTextBtnSetLiteral(FrameId button, const char16_t* text, uint32_t length);
