// The game's buttons over the engine's: UiCtlBtn (face art with style 0x8000, the check
// image, hover overlay, margins, minimum widths by handler flags 0x02 and 0x04, small
// face by 0x01), UiCtlBtnExpand (the expand/collapse toggle) and UiCtlUrl (a text
// button opening one of 26 web links). Class image lists live from a class's first
// use to its last. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiCtlBtnStyleFace = 0x8000;
inline constexpr uint32_t UiCtlBtnSmall = 0x01, UiCtlBtnMin100 = 0x02, UiCtlBtnMin120 = 0x04;
// UiCtlUrl: changes the link {link index}.
inline constexpr uint32_t UiCtlMsgUrlSetLink = 75;
inline constexpr uint32_t UiCtlUrlLinkCount = 26;

uint32_t UiCtlBtn(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlBtnExpand(const FrameMsg* msg, void* arg, void* out);
// Create parameter: the link index 0..25 (others are fatal).
uint32_t UiCtlUrl(const FrameMsg* msg, void* arg, void* out);

// The check image's cell for the button's state.
uint32_t UiCtlBtnCheckCell(bool disabled, bool pressed, bool checked);
// The face art's file for the style, handler flags and state.
uint32_t UiCtlBtnFaceFile(uint32_t style, uint32_t flags, bool disabled, bool down);
// The link's {address table entry, text id}.
struct UiCtlUrlLink {
    uint32_t entry, textId;
};
UiCtlUrlLink UiCtlUrlGetLink(uint32_t index);
