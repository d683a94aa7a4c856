// The install folder: the default folder, the checks that accept one (it can be made,
// written to, and its disk has room) with the reasons told in a message box, and the
// browse dialog in which the user types the folder. Start-up thread; the installation
// texts must have been set (InInstallInit).
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"

// The installed program's folder, else the running program's.
void InGetDefaultInstallDir(uint32_t size, char16_t* out);
// 0 with the path made full, or the error: 3 for an empty path, else the system's.
// created receives the folder the check made (empty when it made none).
uint32_t InCheckFolder(uint32_t size, char16_t* path, char16_t* created);
// True with the path made full; otherwise the reason is shown and false returned.
bool InValidateFolder(OsWindow window, uint32_t size, char16_t* path);
// The dialog: true when the user confirmed a valid folder, which replaces the path.
bool InBrowseFolder(uint32_t size, char16_t* path);

// Free bytes of the folder's disk; tests put a disk of their own here. Null restores
// the system's answer.
using InDiskFreeProc = uint64_t (*)(const char16_t* folder);
void InSetDiskFreeProc(InDiskFreeProc proc);
