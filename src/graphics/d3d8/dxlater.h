// The Direct3D 8 back end's table of the steps the shared device code leaves to a
// back end's modules (graphics/d3d9/dx9later.h): its shader state, material passes
// and draw batches, and the shared buffer, texture and overlay modules run with its
// variant. Game thread only.
#pragma once
#include "graphics/d3d9/dx9later.h"

const Dx9LaterOps& DxLaterOps();
