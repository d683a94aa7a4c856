// The options window: a movable, resizable game window whose tabbed pages are the
// general, graphics, sound, key-binding and customize pages (the last two in game
// only). The UI root opens and closes it as its child 0 on the options actions; the
// last page chosen is remembered for the process and the window's place is kept in
// its window record. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t OptActionOptions = 141;
inline constexpr uint32_t OptActionOptionsCustomize = 193;
inline constexpr uint32_t OptStyleInGame = 32;
inline constexpr uint32_t OptStylePregame = 1024;
inline constexpr uint32_t OptStyleCustomize = 2048;
inline constexpr uint32_t OptWindowRecord = 68, OptWindowRecordPregame = 69;
inline constexpr uint32_t OptDlgFlags = 0x59;
enum : uint32_t { OptPageGeneral, OptPageGraphics, OptPageSound, OptPageKeys, OptPageCustomize, OptPageCount };
enum : uint32_t { OptWindowChildVersion = 0, OptWindowChildPages = 1 };

uint32_t OptionsWindowProc(const FrameMsg* msg, void* arg, void* out);
// Action 141 or 193 at the root: destroys child 0 when it exists, else opens the
// window there (193 does nothing on the pregame screens). The window, or 0.
FrameId OptWindowOnAction(FrameId root, uint32_t action, bool pregame);
// The page the next plain opening selects.
uint32_t OptWindowRememberedPage();
void OptWindowResetRememberedPage();
