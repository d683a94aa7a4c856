// The file operations that base's text formats (profile files, command-line response
// files) take from the file layer. The file layer sits above base and installs its
// operations at start-up; until then every open fails with error 1 (no file layer).
// Files opened here are closed with HandleClose. Install before any other thread
// uses them; calls are as thread-safe as the installed operations.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

struct FileSeamOps {
    // FileOpen: a file handle, or null with the file layer's error code.
    Handle (*open)(const char16_t* name, uint32_t flags, uint32_t* error);
    // FileReadAll: the whole content as stored; size in bytes.
    const void* (*readAll)(Handle file, uint32_t* bytes);
    // FileLoadText: the whole content as UTF-16 starting with 0xFEFF (converted from
    // the other byte order or from ANSI text), followed by a zero character; size in bytes.
    const char16_t* (*loadText)(Handle file, uint32_t* bytes);
    // FileFreeBuffer: gives back a pointer from readAll or loadText.
    void (*freeBuffer)(Handle file, const void* data);
    // FileWrite: the file's whole new content; false when it did not reach the file
    // (waited for when opened with FileSeamFlagsWriteWait).
    bool (*write)(Handle file, const void* data, uint32_t bytes);
};

// The file layer's open flags that these formats use.
constexpr uint32_t FileSeamFlagsRead = 0x1 | 0x8;  // read the content; read-only
constexpr uint32_t FileSeamFlagsWrite = 0x2;
constexpr uint32_t FileSeamFlagsWriteWait = 0x2 | 0x10;  // each write waits and reports its outcome
constexpr uint32_t FileSeamErrorNoLayer = 1;

// Null removes the operations. The table must outlive its use.
void FileSeamInstall(const FileSeamOps* ops);
Handle FileSeamOpen(const char16_t* name, uint32_t flags, uint32_t* error);
const void* FileSeamReadAll(Handle file, uint32_t* bytes);
const char16_t* FileSeamLoadText(Handle file, uint32_t* bytes);
void FileSeamFreeBuffer(Handle file, const void* data);
bool FileSeamWrite(Handle file, const void* data, uint32_t bytes);
