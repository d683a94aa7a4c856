// The message box: a modal top-level dialog with a markup message in a scroll view, an
// optional icon and check box, and one to three buttons chosen by its style. A button
// (or its key) reports 7, 9, 10 or 11 and closes the box unless style 0x40000 keeps it;
// a link reports 6, the check box 8. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HFrameImageList = Handle;

inline constexpr uint32_t DlgMsgStyleButtonsA = 0x400;
inline constexpr uint32_t DlgMsgStyleCheck = 0x800;
inline constexpr uint32_t DlgMsgStyleButtonsB = 0x1000;
inline constexpr uint32_t DlgMsgStyleButtonsC = 0x2000;
inline constexpr uint32_t DlgMsgStyleButtonsD = 0x4000;
inline constexpr uint32_t DlgMsgStyleIcon2 = 0x8000;
inline constexpr uint32_t DlgMsgStyleIcon1 = 0x10000;
inline constexpr uint32_t DlgMsgStyleIcon0 = 0x20000;
inline constexpr uint32_t DlgMsgStyleStay = 0x40000;
inline constexpr uint32_t DlgMsgStyleWide = 0x100000;

// Child ids.
enum : uint32_t { DlgMsgIcon = 0, DlgMsgText = 1, DlgMsgButton2 = 2, DlgMsgCheck = 3, DlgMsgButton4 = 4,
                  DlgMsgButton5 = 5, DlgMsgButton6 = 6 };

enum : uint32_t {
    DlgMsgMsgSkins = 64,        // to its own top handler; out: DlgMsgSkins
    DlgMsgMsgIsChecked = 65,    // out: u32
    DlgMsgMsgSetText = 66,      // arg: encoded markup text
    DlgMsgMsgButton2Text = 67,  // arg: encoded text
    DlgMsgMsgSetChecked = 68,   // arg: flag
    DlgMsgMsgCheckText = 69,    // arg: encoded text
    DlgMsgMsgButton4Text = 70,
    DlgMsgMsgButton5Text = 71,
    DlgMsgMsgButton6Text = 72,
    DlgMsgMsgSetImage = 73,     // arg: CtlImgRecord*
    DlgMsgMsgSetLiteral = 74,   // arg: the program's own markup, shown as it is
};
inline constexpr uint32_t DlgMsgNotifyLink = 6;
inline constexpr uint32_t DlgMsgNotifyButton2 = 7;
inline constexpr uint32_t DlgMsgNotifyChecked = 8;
inline constexpr uint32_t DlgMsgNotifyButton4 = 9;
inline constexpr uint32_t DlgMsgNotifyButton5 = 10;
inline constexpr uint32_t DlgMsgNotifyButton6 = 11;

struct DlgMsgSkins {
    FrameProc button;
    FrameProc text;
};

// The create parameter, when not null, is the encoded markup text of the message.
uint32_t DlgMsgProc(const FrameMsg* msg, void* arg, void* out);

// Replaces the program's icon list (a duplicate is kept; asserted not null); it is
// released at the shut-down event.
void DlgMsgSetIconList(HFrameImageList list);
// The list kept, or null (start-up and tests).
HFrameImageList DlgMsgGetIconList();
void DlgMsgReleaseIconList();
