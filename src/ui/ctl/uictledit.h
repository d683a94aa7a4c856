// The game edit box (UiCtlEditSkin, which pushes UiCtlEditBox above the engine edit
// control once the frame is made): frame art by focus, caret and selection materials,
// the input-method mode indicator, the hint tooltip and the game's input-method
// windows. Also the game's selectable text (UiCtlTextSel) the candidate rows stand on.
// Class resources live from a class's first use to its last. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

uint32_t UiCtlEditSkin(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlEditBox(const FrameMsg* msg, void* arg, void* out);

uint32_t UiCtlImeCand(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlImeReading(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlImePageBtn(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlImeNextBtn(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlImePrevBtn(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlImeCandEntry(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlImeCandText(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlTextSel(const FrameMsg* msg, void* arg, void* out);

// The indicator cell for the focus and the input method's kind and conversion word;
// -1 for none. A conversion word of 0x10000 or more with a kind other than 2 or 3 is
// fatal.
int32_t UiCtlEditIndicatorCell(bool focused, uint32_t kind, uint32_t conversion);
// The frame art's file: the focused art only while focused and not read-only.
uint32_t UiCtlEditFrameArt(bool focused, bool readOnly);
