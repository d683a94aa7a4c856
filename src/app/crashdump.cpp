// crashdump: prints a "Crash.dmp" written by the crash report.
//   crashdump [--report] [--stack] <Crash.dmp>
// Each frame is shown as module+offset, which `addr2line -e <module> <offset>` resolves.
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/toolio/toolio.h"
#include "base/diag/edminidump.h"
#include "base/core/str.h"

namespace {

// Prints a crash dump as text. Run checks the command line, reads the whole file into memory and
// has EdDumpParse fill a view of it; ParseModules turns the module map text in that view into a
// list once, and Where looks up each printed address in it. Nothing is printed to stdout before
// the parse has succeeded, apart from the help text. The exit code is 0 after a listing or the
// help, 1 for a file that is no dump, and 2 for an unreadable file or an exception.
struct Module {
    uint64_t start, end, offset;
    std::string path;
};

// Reads lines in the layout of Linux's /proc maps files: address range, permissions, file offset,
// device, inode, path. Lines that do not fit are skipped, and a null text gives an empty list.
std::vector<Module> ParseModules(const char* text, uint32_t bytes) {
    std::vector<Module> modules;
    const std::string all(text ? text : "", text ? bytes : 0);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        // For a last line without a newline, end is the text's size, so this steps past it and
        // ends the loop.
        at = end + 1;
        Module m{};
        char perms[8];
        int pathAt = -1;
        // sscanf does not count the skipped fields or %n, so 4 is the full score. pathAt stays -1
        // when the line ends before the device and inode.
        if (sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %7s %" SCNx64 " %*s %*s %n", &m.start, &m.end,
                   perms, &m.offset, &pathAt) < 4 || pathAt < 0)
            continue;
        // Takes the rest of the line rather than one word, so a path with spaces stays whole.
        m.path = line.substr(size_t(pathAt));
        modules.push_back(m);
    }
    return modules;
}

// Names an address by the first mapping that holds it, the end being exclusive. The mapping's file
// offset is added back: with a mapping at 0x1000 from file offset 0x200, pc 0x1034 gives +0x234.
std::string Where(const std::vector<Module>& modules, uint64_t pc) {
    for (const Module& m : modules) {
        if (pc < m.start || pc >= m.end) continue;
        char text[64];
        snprintf(text, sizeof text, "+0x%" PRIx64, pc - m.start + m.offset);
        const size_t slash = m.path.rfind('/');
        return (slash == std::string::npos ? m.path : m.path.substr(slash + 1)) + text;
    }
    return "?";
}

const char* KindName(uint32_t kind) {
    switch (kind) {
    case 1: return "Assertion";
    case 2: return "Exception";
    case 3: return "Deadlock";
    }
    return "Unknown";
}

const char kUsage[] =
    "usage: crashdump [--report] [--stack] DUMP\n"
    "  prints the threads, registers and stack walks of a \"Crash.dmp\" the crash report wrote\n"
    "  --report  also print the crash report the dump carries\n"
    "  --stack   also print every stack word, resolved against the module map\n";

// A dump holds at most a few megabytes; a larger file is not one of ours.
constexpr uint64_t kMaxDumpBytes = 256u << 20;

int Run(int argc, char** argv) {
    bool showReport = false, showStack = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            fputs(kUsage, stdout);
            return 0;
        }
        // A lone "-" has no second character, so it is taken as the dump's path and not as an
        // unknown option.
        if (!strcmp(argv[i], "--report")) showReport = true;
        else if (!strcmp(argv[i], "--stack")) showStack = true;
        else if (argv[i][0] == '-' && argv[i][1]) return ToolFail("unknown option %s (crashdump --help)", argv[i]);
        else if (path) return ToolFail("one dump at a time: %s and %s", path, argv[i]);
        else path = argv[i];
    }
    if (!path) return ToolFail("usage: crashdump [--report] [--stack] DUMP (crashdump --help says more)");
    std::string bytes;
    if (!ToolReadFile(path, kMaxDumpBytes, &bytes)) return 2;
    auto view = std::make_unique<EdDumpView>();
    const char* error = "";
    if (!EdDumpParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), view.get(), &error)) {
        ToolFail("%s is no crash dump: %s", path, error);
        return 1;
    }
    const EdDumpHeader& h = view->header;
    printf("%s", KindName(h.kind));
    if (h.code) printf(" %08x at %016" PRIx64, h.code, h.faultAddress);
    printf(", process %u, %u threads\n", h.processId, view->threadCount);
    const std::vector<Module> modules = ParseModules(view->modules, view->modulesBytes);
    static const char* const kRegs[18] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8",
                                          "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rip", "efl"};
    // The heading prints the dump's own thread count, which may be larger than the number of
    // entries the view has room for; only those entries may be read.
    const uint32_t kept = view->threadCount < EdDumpViewThreads ? view->threadCount : EdDumpViewThreads;
    for (uint32_t i = 0; i < kept; ++i) {
        const EdDumpThreadView& t = view->threads[i];
        char name[64];
        StrToUtf8(name, t.name, sizeof name);
        printf("\nThread 0x%" PRIx64 "%s%s%s\n", t.tid, name[0] ? " " : "", name,
               (t.flags & 2) ? " (failing)" : "");
        // Bit 0 of the flags tells that the registers were read. Without it the thread's frames
        // and stack are left out too.
        if (!(t.flags & 1)) {
            printf("  (registers not read)\n");
            continue;
        }
        printf("  rip=%016" PRIx64 " %s\n", t.regs[16], Where(modules, t.regs[16]).c_str());
        // Registers 0..15 go four to a row; rip and efl, entries 16 and 17, have lines of their
        // own.
        for (int r = 0; r < 16; ++r) printf("  %s=%016" PRIx64 "%s", kRegs[r], t.regs[r], r % 4 == 3 ? "\n" : "");
        printf("  efl=%08" PRIx64 " cs=%04x ss=%04x\n", t.regs[17], t.segments[0], t.segments[1]);
        for (uint32_t f = 0; f < t.frameCount; ++f)
            printf("  #%-2u %016" PRIx64 " %s\n", f, t.frames[f], Where(modules, t.frames[f]).c_str());
        printf("  stack: %u bytes from %016" PRIx64 "\n", t.stackBytes, t.stackAddress);
        // Only whole words are shown: 20 bytes of stack give the words at 0 and 8, and the last 4
        // bytes are left out.
        if (showStack)
            for (uint32_t at = 0; at + 8 <= t.stackBytes; at += 8) {
                uint64_t word;
                memcpy(&word, t.stack + at, 8);
                printf("    %016" PRIx64 "  %016" PRIx64 " %s\n", t.stackAddress + at, word,
                       Where(modules, word).c_str());
            }
    }
    printf("\n%zu modules\n", modules.size());
    // Written by its length, so the report needs no terminating zero.
    if (showReport && view->report) fwrite(view->report, 1, view->reportBytes, stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ToolBegin("crashdump");
    try {
        return ToolFinish(Run(argc, argv));
    } catch (const std::exception& e) {
        ToolFail("%s", e.what());
    }
    return 2;
}
