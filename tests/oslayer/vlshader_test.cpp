// The shader tool as a maintainer runs it: assembles the generator's key-0 text to the
// exact tokens, disassembles them back, writes C++ arrays, and fails loudly on bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/tempdir.h"

namespace {

struct ToolRun {
    // The tool's exit code, or -1 if the pipe could not be opened or the process ended other than
    // by exiting.
    int status;
    std::string output;  // stdout and stderr
};

// The command goes through the shell, so arguments are split at spaces and may not hold unquoted
// special characters. The redirection merges stderr into the pipe, which lets tests look for error
// messages in output.
ToolRun Tool(const std::string& arguments) {
    std::string command = std::string(VL_SHADER_TOOL) + " " + arguments + " 2>&1";
    ToolRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // Output is read to its end first, so the tool cannot block on a full pipe while pclose waits
    // for it.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// tool is started.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Spacing and number format matter: the disassembler must give back this very text.
const char kKey0Source[] =
    "vs_1_1\n"
    "dcl_position v0\n"
    "m4x4 oPos, v0, c0\n"
    "dp4 r0.z, v0, c7\n"
    "mad oFog, -r0.z, c4.z, c4.w\n";

TEST(VlShader, AssemblesDisassemblesAndWritesArrays) {
    TempDir dir;
    Write(dir.Native("key0.vsh"), kKey0Source);
    const std::string text = dir.Native("key0.vsh"), bin = dir.Native("key0.bin");
    ASSERT_EQ(Tool("asm " + text + " " + bin).status, 0);
    const std::string bytes = ReadWholeFile(bin);
    // Version 1, dcl 3, m4x4 4, dp4 4, mad 5 and end 1 make 18 tokens, which puts the end token at
    // byte 17 * 4 = 68.
    ASSERT_EQ(bytes.size(), 18u * 4);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x01\xFE\xFF", 4));  // 0xFFFE0101, little-endian
    EXPECT_EQ(bytes.substr(68, 4), std::string("\xFF\xFF\x00\x00", 4));  // 0x0000FFFF
    const ToolRun disasm = Tool("disasm " + bin);
    EXPECT_EQ(disasm.status, 0);
    EXPECT_EQ(disasm.output, kKey0Source);
    // The array is named after the output file, not the source: sky_vs.inc gives kSkyVs.
    ASSERT_EQ(Tool("asm --cpp " + text + " " + dir.Native("sky_vs.inc")).status, 0);
    const std::string cpp = ReadWholeFile(dir.Native("sky_vs.inc"));
    EXPECT_NE(cpp.find("const uint32_t kSkyVs[] = {\n    0xFFFE0101, 0x0000001F,"), std::string::npos) << cpp;
    EXPECT_NE(cpp.find("0xA0FF0004, 0x0000FFFF,\n};\n"), std::string::npos) << cpp;
    const ToolRun help = Tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: vlshader", 0), 0u);
}

TEST(VlShader, BadInputFailsWithAMessage) {
    TempDir dir;
    Write(dir.Native("bad.vsh"), "vs_1_1\nmov r0, q1\n");
    Write(dir.Native("odd.bin"), "abc");
    // A valid version token, then 0x0000003F (opcode 63), then the end token. The explicit length
    // keeps the zero bytes, at which a plain literal would stop.
    Write(dir.Native("junk.bin"), std::string("\x01\x01\xFE\xFF\x3F\x00\x00\x00\xFF\xFF\x00\x00", 12));
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"", "usage: vlshader"},
        {"frob", "vlshader: unknown command 'frob'"},
        {"asm " + dir.Native("bad.vsh"), "vlshader: asm needs TEXT and OUT"},
        {"asm " + dir.Native("bad.vsh") + " " + dir.Native("out.bin"), "line 2: bad source 'q1'"},
        {"asm " + dir.Native("none.vsh") + " " + dir.Native("out.bin"), "vlshader: cannot read"},
        {"disasm " + dir.Native("odd.bin"), "size is not a whole number of tokens"},
        {"disasm " + dir.Native("junk.bin"), "unknown opcode 63"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Tool(c.arguments);
        EXPECT_NE(run.status, 0);
        // A nonzero status alone could come from a different failure, so the message is checked
        // too.
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    EXPECT_FALSE(std::ifstream(dir.Native("out.bin")).good());  // nothing written on failure
}

}  // namespace
