// The sign-in panel: shown by the friends window in place of its list while the
// authentication connection is down; its button opens the sign-in dialog and stays
// disabled until the dialog reports back. Plain frame procedure; game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

enum : uint32_t { UiReauthChildButton = 0, UiReauthChildMessage = 1, UiReauthChildDialog = 2 };
uint32_t UiReauthProc(const FrameMsg* msg, void* arg, void* out);
