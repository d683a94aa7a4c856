// The recording implementation of the Direct3D-shaped seam: answers every call from
// memory (lockable bytes are kept), writes each call with its arguments as one line
// into the object's log, and answers chosen calls with injected results (creation
// failures, device lost, driver internal error, not available, out of video memory),
// so that the back ends can be tested without a GPU. Same thread rules as the seam.
#pragma once
#include <string>
#include <vector>

#include "oslayer/d3d/d3d8.h"

struct D3dRecConfig {
    uint32_t adapterCount = 1;
    D3dCaps caps{};
    D3dAdapterIdentifier identifier{};
    D3dDisplayMode desktop{};
    std::vector<D3dDisplayMode> modes;
    std::vector<D3dFormat> textureFormats;       // what CheckDeviceFormat accepts for textures
    std::vector<D3dFormat> renderTargetFormats;  // and for render targets
    std::vector<D3dFormat> depthFormats;
    uint32_t videoMemory = 256u << 20;
    bool validateShaders = true;  // shader creation enforces the version's limits
};
// The adapter the GL implementation reports, as a starting point for tests.
D3dRecConfig D3dRecDefaultConfig();

// Null config: the defaults. The log and injections live with the object.
CD3d9* D3dRecCreate9(const D3dRecConfig* config);
// The same with the Direct3D 8 shape (CreateDevice8 and the Direct3D 8 calls, logged).
CD3d8* D3dRecCreate8(const D3dRecConfig* config);
// Every call made through the object, its devices and resources, oldest first.
const std::vector<std::string>& D3dRecCalls(CD3d9* object);
void D3dRecClearCalls(CD3d9* object);
// The next `times` calls of the method `call` ("CreateDevice", "Present", "LockRect")
// answer `result` without doing anything.
void D3dRecInject(CD3d9* object, const char* call, D3dResult result, uint32_t times = 1);
