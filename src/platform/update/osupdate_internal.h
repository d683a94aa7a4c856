// Inside the self-update: the OS side of its lock file, descriptors and processes.
#pragma once
#include <cstdint>

#include "platform/update/osupdate.h"

// Blocks until the update lock is this process's; false when no lock file can be made.
bool OsPatchLockTake(int* fd);
void OsPatchLockDrop(int fd);
// Descriptor operations; the error (system numbering) on failure.
bool OsPatchWriteFd(int fd, const void* bytes, uint32_t size, uint32_t* error);
int32_t OsPatchReadFd(int fd, void* bytes, uint32_t size);
bool OsPatchSetEnd(int fd);
bool OsPatchFlushFd(int fd);
bool OsPatchCloseFd(int fd, uint32_t* error);
// Whether both paths name one file (the same image on disk).
bool OsPatchSameFile(const char16_t* a, const char16_t* b);
void OsPatchSleep(uint32_t ms);
// The path as the system takes it; false when it does not fit.
bool OsPatchNativePath(const char16_t* path, char* out, uint32_t size);
// The running process's own host.
const OsPatchHost& OsPatchProcessHost();
