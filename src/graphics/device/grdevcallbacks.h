// The engine's table of services for the back ends, handed over with CreateDevice.
// Entries of modules not landed yet are null. Game thread only.
#pragma once
#include "graphics/cmd/ddicallbacks.h"

const DdiCallbacks* GrDevCallbacks();
