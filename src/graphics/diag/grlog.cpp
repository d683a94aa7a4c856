/*
 * Formats reports about slow conversions and passes them to a single hook held in an atomic
 * pointer. The pointer is never null: a do-nothing function takes null's place, and the report
 * functions compare against it to avoid formatting text nobody reads.
 */
#include "graphics/diag/grlog.h"

#include <atomic>

#include "base/core/str.h"

namespace {

void Nothing(const char*, uint32_t, const char16_t*) {}

std::atomic<GrDiagnosticHook> g_hook{&Nothing};

}  // namespace

void GrSetDiagnosticHook(GrDiagnosticHook hook) { g_hook.store(hook ? hook : &Nothing); }

void GrLogNoDirectBlitter(const char* file, uint32_t line, const char16_t* caller, ImgFormat source,
                          ImgFormat target, uint32_t flags) {
    // Loaded once, so the test and the call below see the same hook.
    const GrDiagnosticHook hook = g_hook.load();
    if (hook == &Nothing) return;  // nothing listens: skip the formatting
    char16_t text[256];
    StrPrintf(text, 256, u"%s: No direct blitter for conversion from %s to %s%s%s%s", caller, ImgFmtName(source),
              ImgFmtName(target), (flags & 1) ? u" (blending)" : u"", (flags & 4) ? u" (preserve rgb)" : u"",
              (flags & 2) ? u" (preserve alpha)" : u"");
    // The text lives on this stack frame, so a hook that keeps it must copy it.
    hook(file, line, text);
}

void GrLogNoFastPath(const char* file, uint32_t line, uint32_t source, uint32_t target, uint32_t transform) {
    const GrDiagnosticHook hook = g_hook.load();
    if (hook == &Nothing) return;
    char16_t text[128];
    StrPrintf(text, 128, u"ConvertFvf(): No fast path for conversion from 0x%x to 0x%x transform %s", source, target,
              transform ? u"true" : u"false");
    hook(file, line, text);
}
