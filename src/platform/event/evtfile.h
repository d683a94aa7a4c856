// Whole-file reads and writes for event recordings, by the recording's own name
// (native path, UTF-16). A stand-in for the file layer, which is not here yet: the
// event system reaches the file system through these two calls only. Thread-safe.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

enum EvtFileResult : uint32_t {
    EvtFileOk = 0,
    EvtFileCannotOpen = 1,  // missing, unreadable or failed while reading
    EvtFileTooLarge = 2,    // longer than the limit; nothing read
};

EvtFileResult EvtFileLoad(const char16_t* name, uint32_t limit, TArray<uint8_t>* out);
// Creates or truncates the file and writes the parts in order; false on any failure.
bool EvtFileStore(const char16_t* name, uint32_t count, const void* const* parts, const uint32_t* sizes);
