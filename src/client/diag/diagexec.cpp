// Running a command line as a child process for the report: the banner, the words of
// the line as an argument vector, and the lines that tell how it went.
#include <cstring>

#include "base/core/str.h"
#include "client/diag/diag_internal.h"
#include "platform/os/osfile.h"

namespace {

constexpr uint32_t kLineChars = 1024;
constexpr uint32_t kMaxWords = 32;

// The system's message text for an error, narrow.
void ErrorText(uint32_t error, char* out, uint32_t size) {
    char16_t wide[256];
    OsGetErrorText(error, wide, 256);
    StrToUtf8(out, wide, size);
}

}  // namespace

uint32_t DiagReaderSplit(const char* buffer, uint32_t used, uint32_t size, bool atEnd) {
    if (atEnd) return used;
    for (uint32_t i = used; i > 0; --i)
        if (buffer[i - 1] == '\n') return i;
    return used >= size ? used : 0;
}

uint32_t DiagSplitCommand(char* storage, const char** argv, uint32_t capacity) {
    uint32_t n = 0;
    char* p = storage;
    while (*p && n + 1 < capacity) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        if (!*p) break;
        argv[n++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    argv[n] = nullptr;
    return n;
}

void DiagExecCommand(DiagCommandRunner* runner, const char* commandLine, DiagText* out, DiagSignals* cancel) {
    out->Printf("*--> %s <--*\n", commandLine);
    // The words of the line go to the program as they are; no shell reads them.
    char words[kLineChars];
    StrCopyA(words, commandLine, sizeof words);
    const char* argv[kMaxWords + 1];
    if (!DiagSplitCommand(words, argv, kMaxWords + 1)) return;
    const DiagExecResult result = runner->Run(argv, out, cancel);
    switch (result.status) {
    case DiagExecSetupFailed: {
        char text[256];
        ErrorText(result.error, text, sizeof text);
        out->Printf("%s() failed %u\n%s", result.failedCall, result.error, text);
        break;
    }
    case DiagExecWaitFailed: out->Printf("'%s' failed to end\n", commandLine); break;
    case DiagExecEnded:
        if (result.exitCode != 0) out->Printf("'%s' exit code %d", commandLine, result.exitCode);
        break;
    case DiagExecCanceled: break;
    }
}
