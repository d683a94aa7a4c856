/*
 * Rebuilds the process command line from /proc/self/cmdline, where each argument ends in a zero
 * byte, as one terminated UTF-16 text with a space between arguments. If that file cannot be
 * opened, the result is just the terminator.
 */
#include "base/data/cmdline_os.h"

#include <cstdio>

#include "base/core/str.h"

namespace {
bool NeedsQuotes(const TArray<char>& arg) {
    if (arg.Count() <= 1) return true;  // an empty argument stays a token
    for (char c : arg) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1A') return true;
    }
    return false;
}

// The zero added first makes Count one more than the length, which is why NeedsQuotes tests for 1.
// The arguments x, y z and an empty one come out as x "y z" "".
void AppendArgument(TArray<char16_t>* out, TArray<char>* arg) {
    arg->Add(0);
    if (out->Count()) out->Add(u' ');
    const bool quote = NeedsQuotes(*arg);
    if (quote) out->Add(u'"');
    // Arguments are UTF-8; a double quote inside one cannot survive the tokenizer.
    TArray<char16_t> wide;
    StrAppendPrintf(&wide, u"%S", arg->Data());
    for (uint32_t i = 0; i + 1 < wide.Count(); ++i) {
        if (wide[i] != u'"') out->Add(wide[i]);
    }
    if (quote) out->Add(u'"');
    arg->Truncate(0);
}
}  // namespace

void CmdOsReadCommandLine(TArray<char16_t>* out) {
    out->Truncate(0);
    if (FILE* f = fopen("/proc/self/cmdline", "rb")) {
        TArray<char> arg;
        bool any = false;
        for (int c; (c = fgetc(f)) != EOF;) {
            any = true;
            if (c == 0) {
                AppendArgument(out, &arg);
                any = false;
            } else {
                arg.Add(static_cast<char>(c));
            }
        }
        if (any) AppendArgument(out, &arg);
        fclose(f);
    }
    out->Add(0);
}
