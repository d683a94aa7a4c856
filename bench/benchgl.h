// A headless GL object and device for the benchmarks of the Direct3D-shaped layer.
#pragma once
#include "oslayer/d3dgl/d3dgl.h"

// A side x side A8R8G8B8 device on SDL's offscreen driver; null (and *object null)
// when there is no GL adapter.
inline CD3d9Device* BenchGlDevice(uint32_t side, CD3d9** object) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    *object = D3dGlCreate9(&settings);
    if (!*object) return nullptr;
    D3dPresentParams p{};
    p.backBufferWidth = p.backBufferHeight = side;
    p.backBufferFormat = D3dFmtA8R8G8B8;
    p.windowed = 1;
    CD3d9Device* device = nullptr;
    (*object)->CreateDevice(0, D3dDevTypeHal, nullptr, D3dCreateHardwareVertexProcessing, &p, &device);
    return device;
}
