// The Direct3D 8 back end's table of the steps the shared device code leaves to a
// back end's modules (graphics/d3d9/dx9later.h): its shader state, the shared buffer
// and texture modules run with its variant, and neutral entries (nothing drawn,
// nothing held) for the steps this back end does not have yet. Game thread only.
#pragma once
#include "graphics/d3d9/dx9later.h"

const Dx9LaterOps& DxLaterOps();
