// The sign-in dialog: the pregame sign-in frame inside a dialog box. The inner frame's
// code 6 reaches the parent as 7 and its 7 as 6; either ends the dialog. The sign-in
// frame is installed by the pregame screens (until then the dialog is an empty box
// the player closes). Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

FrameId UiLoginDialogCreate(FrameId parent, uint32_t childId);
uint32_t UiLoginDialogProc(const FrameMsg* msg, void* arg, void* out);
void UiLoginDialogSetInnerProc(FrameProc proc);
