// libFuzzer target for shader tokens: the input is a token stream (an exact-size heap
// copy). Decoding never reads past it; whatever decodes disassembles, assembles back to
// the tokens the program encodes to, decodes again, and translates to GLSL or says why not.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "oslayer/d3d/d3dshader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t words = uint32_t(size / 4);
    std::unique_ptr<uint32_t[]> tokens(new uint32_t[words ? words : 1]);
    std::memcpy(tokens.get(), data, size_t(words) * 4);
    for (bool validate : {false, true}) {
        D3dShaderProgram program;
        std::string error;
        if (!D3dShaderDecode(tokens.get(), words, validate, &program, &error)) {
            ED_ASSERT_MSG(!error.empty(), "refusal without a reason");
            continue;
        }
        const std::string text = D3dShaderDisassemble(program);
        std::vector<uint32_t> again;
        ED_ASSERT_MSG(D3dShaderAssemble(text, &again, &error), "disassembly does not assemble");
        ED_ASSERT_MSG(again == D3dShaderEncode(program), "assembly differs from the encoding");
        D3dShaderProgram check;
        ED_ASSERT_MSG(D3dShaderDecode(again.data(), uint32_t(again.size()), validate, &check, &error),
                      "assembled program refused");
        D3dShaderGlslOptions options;
        options.samplerKind[0] = 2;
        options.samplerKind[1] = 3;
        options.projected = words ? uint8_t(tokens[0]) : 0;
        std::string glsl;
        error.clear();
        if (D3dShaderTranslate(program, options, &glsl, &error))
            ED_ASSERT_MSG(glsl.find("void main()") != std::string::npos, "translation without a body");
        else
            ED_ASSERT_MSG(!error.empty(), "translation refused without a reason");
    }
    return 0;
}
