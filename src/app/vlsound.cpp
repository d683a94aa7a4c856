// vlsound: the maintainer's sound tool. Runs one subcommand per call; the
// subcommands live in their own files (vlsound_*.cpp) and register themselves.
// Run with no arguments or --help for the list.
#include "app/vlsound.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxCommands = 16;
VlSoundCommand g_commands[kMaxCommands];
int g_count = 0;

void Usage(FILE* out) {
    std::fprintf(out, "usage: vlsound COMMAND [ARGUMENTS]\n");
    for (int i = 0; i < g_count; ++i) std::fprintf(out, "  %-8s %s\n", g_commands[i].name, g_commands[i].usage);
}

}  // namespace

VlSoundCommandEntry::VlSoundCommandEntry(const VlSoundCommand& command) {
    if (g_count < kMaxCommands) g_commands[g_count++] = command;
}

int VlSoundFail(const char* format, ...) {
    std::fputs("vlsound: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (int i = 0; i < g_count; ++i)
        if (!std::strcmp(argv[1], g_commands[i].name)) return g_commands[i].run(argc - 1, argv + 1);
    std::fprintf(stderr, "vlsound: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return 2;
}
