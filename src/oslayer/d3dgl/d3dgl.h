// The Direct3D-shaped device seam (oslayer/d3d/d3d9.h) over OpenGL 3.3 core, with the
// context from SDL2. One adapter; devices render into their own framebuffer (row 0 at
// the top) and Present shows it in the device window (an SDL_Window made with
// SDL_WINDOW_OPENGL) or, without one, only keeps it for read-back. Game thread only;
// every object of the layer is used on the thread that created the object.
#pragma once
#include <cstdint>

#include "oslayer/d3d/d3d8.h"

struct D3dGlSettings {
    const char* videoDriver = nullptr;  // SDL's video driver, null for SDL's choice ("offscreen" headless)
    uint32_t videoMemoryMb = 256;       // what GetAdapterVideoMemory reports
};

// Null when SDL's video, the GL 3.3 core context or a required extension is missing
// (logged at level 2 with the reason): the layer then has no adapter.
CD3d9* D3dGlCreate9(const D3dGlSettings* settings);
// The same adapter with the Direct3D 8 shape: devices from CreateDevice8 add the fixed
// vertex pipeline, texture-stage sampling states and vertex shaders by handle.
CD3d8* D3dGlCreate8(const D3dGlSettings* settings);
