// Two small game controls: UiCtlTipButton, a small button drawn in a tooltip box (the
// box passes enable changes, control messages and the button's own notifications
// through), and UiCtlBullet, a two-state bullet image. Plain frame procedures without
// objects; game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

// Tip button: create parameter the button's text (encoded); child 0 the button.
inline constexpr uint32_t UiTipButtonChildButton = 0;
uint32_t UiCtlTipButtonProc(const FrameMsg* msg, void* arg, void* out);

// Bullet: message 68 {flag}: cell 0 for a non-zero flag, else cell 1.
inline constexpr uint32_t UiBulletMsgSet = 68;
inline constexpr uint32_t UiBulletFile = 108147;
uint32_t UiCtlBulletProc(const FrameMsg* msg, void* arg, void* out);
// The cell a bullet shows now.
uint32_t UiCtlBulletCell(FrameId bullet);
