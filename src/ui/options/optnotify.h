// Interface-internal notifications of the options window and the window customize
// page. The codes the game state uses for server messages are not reused: a server
// message must never destroy, enable or fill the customize page's boxes.
#pragma once
#include <cstdint>

// The customize page closed: its place boxes destroy themselves. No payload.
inline constexpr uint32_t OptNotifyCustomizeClosed = 0x10000401;
// The options window's open page changed: payload 1 when it is the customize page, else 0.
inline constexpr uint32_t OptNotifyCustomizePage = 0x10000402;
// Fill the window list: payload UiWindowList*, filled by the in-game window registry.
inline constexpr uint32_t OptNotifyWindowList = 0x10000403;
