// libFuzzer target for sound script files: loaded as the cache loads them, printed by
// the disassembler and run for a few rounds without a device (plays and music make
// handles to nothing), so every instruction's bounds see arbitrary programs.
#include <cstdint>
#include <string>
#include <vector>

#include "sound/options/sndopt.h"
#include "sound/script/sndscript.h"
#include "sound/script/sndscriptasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::vector<uint8_t> exact(data, data + size);
    if (!SndScriptIsFile(exact.data(), uint32_t(size))) return 0;
    std::string text;
    SndScriptDisassemble(exact.data(), uint32_t(size), &text);
    HSndScriptCode code = SndScriptCodeLoad(nullptr, exact.data(), uint32_t(size));
    const float at[3] = {0, 0, 0};
    HSndScriptContext context = SndScriptContextCreate(code, at, 0.0f, size ? data[size - 1] : 0);
    for (int run = 0; run < 8; ++run)
        if (SndScriptRun(context) == 0) break;
    HandleClose(context);
    HandleClose(code);
    SndOptionsClear();
    return 0;
}
