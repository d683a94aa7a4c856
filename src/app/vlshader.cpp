// vlshader: the maintainer's shader tool. Assembles shader text into little-endian
// token files (or a C++ array for built-in content) and disassembles token files.
// Every failure prints what went wrong and exits non-zero.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "oslayer/d3d/d3dshader.h"

namespace {

const char kUsage[] =
    "usage: vlshader COMMAND [ARGUMENTS]\n"
    "  asm [--cpp] TEXT OUT   assemble TEXT (vs_1_1, vs.1.1, ps_1_1 to ps_1_4, ps.1.1, ps_2_0)\n"
    "                         into little-endian tokens in OUT; with --cpp, OUT gets a C++ array\n"
    "                         named after OUT's file name\n"
    "  disasm TOKENS          print the program of a token file, one instruction a line\n"
    "  --help                 this text\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "vlshader: %s\n", message.c_str());
    return 2;
}

bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return !in.bad();
}

// "shaders/sky_vs.inc" -> "kSkyVs"
std::string ArrayName(const std::string& path) {
    std::string stem = path.substr(path.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    std::string name = "k";
    bool upper = true;
    for (char c : stem) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name.size() > 1 ? name : "kShader";
}

int Assemble(bool cpp, const char* textPath, const char* outPath) {
    std::string text;
    if (!ReadFile(textPath, &text)) return Fail(std::string("cannot read ") + textPath);
    std::vector<uint32_t> tokens;
    std::string error;
    if (!D3dShaderAssemble(text, &tokens, &error)) return Fail(std::string(textPath) + ": " + error);
    std::string out;
    if (cpp) {
        out = "// Written by vlshader from " + std::string(textPath) + "; do not edit.\n";
        out += "const uint32_t " + ArrayName(outPath) + "[] = {";
        for (size_t i = 0; i < tokens.size(); ++i) {
            char word[16];
            std::snprintf(word, sizeof word, "0x%08X,", tokens[i]);
            out += (i % 6 ? " " : "\n    ") + std::string(word);
        }
        out += "\n};\n";
    } else {
        for (uint32_t t : tokens)
            for (int b = 0; b < 4; ++b) out += char((t >> (8 * b)) & 0xFF);
    }
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(out.data(), std::streamsize(out.size())) || !file.flush())
        return Fail(std::string("cannot write ") + outPath);
    return 0;
}

int Disassemble(const char* path) {
    std::string bytes;
    if (!ReadFile(path, &bytes)) return Fail(std::string("cannot read ") + path);
    if (bytes.size() % 4) return Fail(std::string(path) + ": size is not a whole number of tokens");
    if (bytes.size() / 4 > D3dShaderMaxWords) return Fail(std::string(path) + ": too long for a shader");
    std::vector<uint32_t> tokens(bytes.size() / 4);
    for (size_t i = 0; i < tokens.size(); ++i)
        for (int b = 0; b < 4; ++b) tokens[i] |= uint32_t(uint8_t(bytes[4 * i + b])) << (8 * b);
    std::string text, error;
    if (!D3dShaderDisassemble(tokens.data(), uint32_t(tokens.size()), &text, &error))
        return Fail(std::string(path) + ": " + error);
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "asm") {
        const bool cpp = argc > 2 && std::strcmp(argv[2], "--cpp") == 0;
        if (argc != (cpp ? 5 : 4)) return Fail("asm needs TEXT and OUT (see --help)");
        return Assemble(cpp, argv[cpp ? 3 : 2], argv[cpp ? 4 : 3]);
    }
    if (command == "disasm") {
        if (argc != 3) return Fail("disasm needs one TOKENS file (see --help)");
        return Disassemble(argv[2]);
    }
    return Fail("unknown command '" + command + "' (see --help)");
}
