// Self-update: a new program image is written beside the running program as its ".tmp"
// copy and started; the copy writes itself over the program's own name and starts it;
// the program, at its start, empties the copy and deletes numbered leftovers. The lock
// file "CV-Mutex-OsPatch" stands for the named mutex that orders these processes; locked
// files move aside to ".000" .. ".099". Start-up thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

// The process's side, a seam for tests: the running program's path, its own arguments
// (without the program), and starting a program with an argument vector.
struct OsPatchHost {
    void (*programPath)(char16_t* out, uint32_t size);
    void (*arguments)(TArray<TArray<char>>* out);
    bool (*spawn)(const char* program, const char* const* argv);
};
// Null restores the running process's own.
void OsPatchSetHost(const OsPatchHost* host);

// The program's extension on this system: none (".exe" where the program is an .exe).
extern const char16_t* const OsPatchProgramExt;

void OsPatchAcquire();
void OsPatchRelease();
// Writes the whole image (a size of 0 leaves an empty file); true when all was written.
bool OsPatch(const char16_t* path, const void* bytes, uint32_t size, uint32_t waitMs);
// A descriptor or -1. Writing: no sharing, made when missing; a file that cannot be
// opened moves aside once, then sharing violations are retried while waitMs lasts.
int OsPatchOpen(const char16_t* path, bool forWriting, uint32_t waitMs);
// Writes the image to an open descriptor in pieces, sets the end (and, when asked,
// flushes it to the disk) and closes it; true when all was written (failures logged).
bool OsPatchWriteOpen(int fd, const void* bytes, uint32_t size, bool flush = false);
// Moves the file to the first numbered name (".000" .. ".099") that takes it.
void OsPatchMoveAside(const char16_t* path);
// Whether the file is the running program's own image.
bool OsPatchIsRunningProgram(const char16_t* path);
bool OsPatchReadFile(const char16_t* path, TArray<uint8_t>* out);
// Starts the program with this process's arguments, and "-image" when asked.
bool OsPatchLaunch(const char16_t* path, bool imageFlag);
// Writes the image as the ".tmp" copy of the target (or of the running program) and
// starts it; failures are fatal with "Unable to write patch file '%S'" or "Unable to
// execute patch file '%S'". The caller then ends the process.
void OsPatchRun(const void* bytes, uint32_t size, const char16_t* target, bool imageFlag);
// 0 when this process handed over to another copy and must end; 1 to go on starting.
uint32_t OsPatchCheck();
