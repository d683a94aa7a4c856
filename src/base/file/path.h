// Checked path helpers over the split and join rules of pathparts.h: a path's
// directory, its name without or with another extension, and joining a directory
// with a file. Outputs are caller buffers of `size` characters, always terminated.
// Stateless and thread-safe. The executable's own folder is PathGetModuleDir in
// platform/ospath.h, since it asks the operating system.
#pragma once
#include <cstdint>

#include "base/file/pathparts.h"

// Either input may be the output buffer.
void PathCombine(char16_t* out, uint32_t size, const char16_t* dir, const char16_t* file);
void PathGetDir(char16_t* out, uint32_t size, const char16_t* path);
void PathRemoveExt(char16_t* out, uint32_t size, const char16_t* path);
// The output may be the path, never the extension.
void PathSetExt(char16_t* out, uint32_t size, const char16_t* path, const char16_t* ext);
void PathAddDefaultExt(char16_t* out, uint32_t size, const char16_t* path, const char16_t* ext);
