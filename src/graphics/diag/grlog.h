// The graphics engine's diagnostic hook: reports of conversions that had no direct
// blitter (they still succeed, through "ARGB 8888") or no fast vertex path. The hook does nothing until a
// tool or test installs one. Any thread; the hook is installed before use.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

// The hook receives the reporting source file and line and the finished text.
using GrDiagnosticHook = void (*)(const char* file, uint32_t line, const char16_t* text);
// Null restores the hook that does nothing.
void GrSetDiagnosticHook(GrDiagnosticHook hook);

// "<caller>: No direct blitter for conversion from <source> to <target>" with
// " (blending)", " (preserve rgb)" and " (preserve alpha)" for flags 1, 4 and 2.
void GrLogNoDirectBlitter(const char* file, uint32_t line, const char16_t* caller, ImgFormat source,
                          ImgFormat target, uint32_t flags);

// "ConvertFvf(): No fast path for conversion from 0x<source> to 0x<target> transform
// true|false".
void GrLogNoFastPath(const char* file, uint32_t line, uint32_t source, uint32_t target, uint32_t transform);
