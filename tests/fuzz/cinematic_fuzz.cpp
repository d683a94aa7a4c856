// libFuzzer target for the cinematic scripts a server sends: parsed, tokens bound,
// started, every scene played and a few seconds of frames run, skipped and ended.
// The camera must stay finite and its field of view within its bounds.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/core/edassert.h"
#include "fuzz/fuzzcontext.h"
#include "fuzz/fuzzinput.h"
#include "game/cinematic/ciscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    FuzzQuietLog quiet;
    FuzzThreadContext context;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    std::memcpy(exact.get(), data, size);
    CiScript* script = CiScriptParse(size ? exact.get() : nullptr, uint32_t(size));
    for (uint32_t token = 0; token < 4; ++token) CiScriptBindToken(script, token, token + 1, u"name");
    CiScriptStart(script);
    for (uint32_t scene = 0; scene < 4; ++scene) CiScriptPlayScene(script, scene);
    for (int frame = 0; frame < 64; ++frame) {
        CiScriptUpdate(script, 0.1f);
        float position[3], lookAt[3], fov;
        CiScriptCamera(script, position, lookAt, &fov);
        for (int k = 0; k < 3; ++k)
            ED_ASSERT_MSG(std::isfinite(position[k]) && std::isfinite(lookAt[k]), "the cinematic camera left the world");
        ED_ASSERT_MSG(fov >= 0.5235988f && fov <= 2.3561945f, "the cinematic field of view left its bounds");
    }
    CiScriptSkip(script);
    CiScriptEnd(script);
    CiScriptDestroy(script);
    return 0;
}
