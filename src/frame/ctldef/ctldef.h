// The default control every standard control stands on (focus by a left click and by
// Tab), the tab group a window installs to keep focus inside it and show or hide its
// controls together, the focus walk they share, the program-wide decode cookie counter,
// and the thin senders all controls share. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlStyleTabStop = 0x400;
// The largest extent a control lays out or a view scrolls through (units, exact in a
// float): sizes asked for by markup or measured from content are held to it.
inline constexpr float CtlMaxExtent = 16777216.0f;
// Style bits forced on the children containers create (frame lists, scroll views).
inline constexpr uint32_t CtlChildStyle = 0x300;

// How containers create a child: {style, child id, procedure, create parameter}.
struct FrameChildSpec {
    uint32_t style;
    uint32_t childId;
    FrameProc proc;
    void* param;
};
inline constexpr uint32_t FrKeyTab = 22;
inline constexpr uint32_t FrModShift = 4;

// Base: the solid paint procedure. Drops layer-0 background paints, walks focus on Tab
// inside a tab group, takes focus on a left press with style 0x400.
uint32_t CtlDefProc(const FrameMsg* msg, void* arg, void* out);
// Installed on a window (usually with FrameAddHandler) to make it a tab group.
uint32_t CtlDefGroupProc(const FrameMsg* msg, void* arg, void* out);

// Whether the frame takes focus in the Tab order: CtlDefProc on its stack, shown and
// enabled in its tree, style 0x400.
bool CtlDefIsTabStop(FrameId frame);
// Moves focus from `from` to the next (or previous) tab stop, children before their
// frame, wrapping inside the nearest tab group; the frame focused, 0 when none took it.
FrameId CtlDefFocusNext(FrameId from, bool backward);
// Focuses the group's first tab stop; the frame focused or 0.
FrameId CtlDefFocusFirst(FrameId group);

// The control object a handler keeps in its parameter slot; null in class messages and
// before attaching. Take clears the slot (detaching).
template <class T>
T* CtlObject(const FrameMsg* msg) {
    return msg->param ? static_cast<T*>(*msg->param) : nullptr;
}
template <class T>
T* CtlTakeObject(const FrameMsg* msg) {
    T* object = CtlObject<T>(msg);
    if (msg->param) *msg->param = nullptr;
    return object;
}
// Presses (28), hover changes (29) and drag ends (30) reported to the parent as 7, 6 and
// 8 with the message's argument; 0 for other messages.
uint32_t CtlNotifyPointer(const FrameMsg* msg, void* arg);
// Sends a text setter message; the text is asserted.
void CtlSendText(FrameId frame, uint32_t msg, const char16_t* text);

// Cookies of asynchronous decodes; one counter for the whole program, never 0.
uint32_t CtlNextCookie();

// Senders: each sends to the frame's top handler with FrameSendMsg.
void CtlSendMsg64(FrameId frame);
void CtlSendMsg65(FrameId frame, uintptr_t value);
void CtlSendMsg66(FrameId frame, uintptr_t value);
void CtlSendMsg67(FrameId frame, uintptr_t value);
void CtlSendMsg68(FrameId frame, uintptr_t value);
void CtlSendMsg69(FrameId frame, uintptr_t value);
void CtlSendMsg70(FrameId frame, uintptr_t value);
void CtlSendMsg71(FrameId frame, uintptr_t value);
void CtlSendMsg72(FrameId frame, uintptr_t value);
void CtlSendMsg73(FrameId frame, uintptr_t value);
void CtlSendMsg74(FrameId frame);
void CtlSendMsg75(FrameId frame, uintptr_t value);
void CtlSendMsg76(FrameId frame, uintptr_t value);
void CtlSendMsg78(FrameId frame, uintptr_t value);
void CtlSendMsg80(FrameId frame);
void CtlSendMsg82(FrameId frame, uintptr_t value);
// Queries start their answer at 0, so a frame that ignores the message yields 0.
uint32_t CtlQueryMsg64(FrameId frame);
uint32_t CtlQueryMsg65(FrameId frame);
uint32_t CtlQueryMsg66(FrameId frame);
uint32_t CtlQueryMsg67(FrameId frame);
// Message 65 with the pair {a, b}; the caller's out buffer is passed through.
void CtlSendPairMsg65(FrameId frame, uintptr_t a, uintptr_t b, void* out);
// Messages 66 and 67 into the caller's buffer (asserted non-null).
void CtlSendOutMsg66(FrameId frame, void* out);
void CtlSendOutMsg67(FrameId frame, void* out);
