// vlsound script-asm and script-dis: sound scripts between their text and their file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/vlsound.h"
#include "sound/script/sndscriptasm.h"

namespace {

// The text goes to the assembler byte for byte, line endings included.
int RunAssemble(int argc, char** argv) {
    if (argc != 3) return VlSoundFail("usage: vlsound script-asm IN.txt OUT");
    std::vector<uint8_t> text;
    if (!VlSoundReadFile(argv[1], &text)) return VlSoundFail("cannot read '%s'", argv[1]);
    std::vector<uint8_t> file;
    std::string error;
    // On failure the assembler's own message is printed after the input path.
    if (!SndScriptAssemble(std::string(text.begin(), text.end()), &file, &error))
        return VlSoundFail("%s: %s", argv[1], error.c_str());
    // Opening truncates OUT, so it waits until assembly has succeeded; a script with errors leaves
    // an existing file as it was.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size())))
        return VlSoundFail("cannot write '%s'", argv[2]);
    return 0;
}

int RunDisassemble(int argc, char** argv) {
    if (argc != 2) return VlSoundFail("usage: vlsound script-dis IN");
    std::vector<uint8_t> data;
    if (!VlSoundReadFile(argv[1], &data)) return VlSoundFail("cannot read '%s'", argv[1]);
    std::string text;
    // The size test runs first, so the cast to 32 bits never shortens the length.
    if (data.size() > 0xFFFFFFFFu || !SndScriptDisassemble(data.data(), uint32_t(data.size()), &text))
        return VlSoundFail("'%s' is no sound script", argv[1]);
    // Written by length, so a NUL in the text would not cut the output short.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// Both entries register before main runs, in the order they stand here, which is also their order
// in the usage list.
const VlSoundCommandEntry kAssemble({"script-asm", "IN.txt OUT       assemble a sound script", RunAssemble});
const VlSoundCommandEntry kDisassemble({"script-dis", "IN               print a sound script as text",
                                        RunDisassemble});

}  // namespace
