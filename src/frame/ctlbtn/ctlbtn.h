// The push button, check box and radio button: a face in the default looks unless a
// handler above restyles it, an encoded or literal text with a mnemonic key, an optional
// image-list cell, key bindings by style, flashing text. Notifies its parent with 6 on
// every click, 7 when it became checked and 8 when it became unchecked. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlBtnStyleEscape = 0x800;
inline constexpr uint32_t CtlBtnStyleEnter = 0x1000;
inline constexpr uint32_t CtlBtnStyleCheck = 0x2000;
inline constexpr uint32_t CtlBtnStyleOnPress = 0x4000;
inline constexpr uint32_t CtlBtnStyleNoBox = 0x8000;
inline constexpr uint32_t CtlBtnStyleRadio = 0x10000;
inline constexpr uint32_t CtlBtnStyleGroupStart = 0x20000;
inline constexpr uint32_t CtlBtnStyleWidthMask = 0xC0000;
inline constexpr uint32_t CtlBtnStyleEnterPlain = 0x100000;

enum : uint32_t {
    CtlMsgBtnClick = 64,
    CtlMsgBtnSetChecked = 65,
    CtlMsgBtnIsChecked = 66,
    CtlMsgBtnIsPressed = 67,
    CtlMsgBtnSetCell = 68,
    CtlMsgBtnSetImageList = 69,
    CtlMsgBtnSetText = 70,
    CtlMsgBtnSetFlash = 71,
    CtlMsgBtnSetTextLiteral = 72,
    CtlMsgBtnDrawText = 73,
    CtlMsgBtnBoxMetrics = 74,   // out: {box height, box width, gap}
};
inline constexpr uint32_t CtlNotifyClick = 6;
inline constexpr uint32_t CtlNotifyChecked = 7;
inline constexpr uint32_t CtlNotifyUnchecked = 8;

// Default looks.
inline constexpr uint32_t CtlBtnFaceColour = 0xFF404040;
inline constexpr uint32_t CtlBtnHoverColour = 0xFF808080;
inline constexpr uint32_t CtlBtnCheckedColour = 0xFF8080FF;
inline constexpr uint32_t CtlBtnTextColour = 0xFFDCDCDC;
inline constexpr uint32_t CtlBtnHoverTextColour = 0xFFFFFFFF;

// Base CtlDefProc; the create parameter, when not null, is an encoded text.
uint32_t CtlBtnProc(const FrameMsg* msg, void* arg, void* out);

void CtlBtnSetText(FrameId button, const char16_t* encoded);
void CtlBtnSetTextLiteral(FrameId button, const char16_t* text);
// The key the displayed text's mnemonic binds ("_Save" -> 'S'), 0 for none.
uint32_t CtlBtnMnemonicKey(const char16_t* text);
