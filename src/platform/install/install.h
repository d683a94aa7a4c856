// Installation state: the fifteen installation texts in the user's language, the game's
// GUID and the product's registry key with its values ("Path", "Src", "CD", "Chapter N",
// "Territory") under the current user and the machine. Set once by the start-up code
// (InInstallInit) and read on the start-up thread for the life of the process.
#pragma once
#include <cstdint>

#include "platform/os/osproc.h"
#include "platform/os/osreg.h"

constexpr uint32_t InTextCount = 15;
// Text roles used here and by the folder browser.
constexpr uint32_t InTextTitle = 0;
constexpr uint32_t InTextBadFolder = 4;
constexpr uint32_t InTextCannotCreate = 5;
constexpr uint32_t InTextOk = 6;
constexpr uint32_t InTextCancel = 7;
constexpr uint32_t InTextDiskSpace = 13;
constexpr uint32_t InTextUninstalled = 14;

// Scope bits of a registry reader: where the value was found.
constexpr uint32_t InScopeMachine = 1;
constexpr uint32_t InScopeUser = 2;

// Once only (a second call is fatal); the texts are kept by pointer.
void InInstallInit(const char* const texts[InTextCount], const OsGuid& gameGuid);
const char* InGetText(uint32_t index);  // above 14 is fatal
void InGetTextW(uint32_t index, uint32_t size, char16_t* out);
const char16_t* InGetTitle();
const OsGuid& InGetGameGuid();
// "Software\Corvaine\<product name>".
const char16_t* InGetProductKey();

// The "Path" value as a full path (empty when missing), and where it was found.
uint32_t InGetInstallPathScope(uint32_t size, char16_t* out);
void InGetInstallPath(uint32_t size, char16_t* out);
uint32_t InGetCd(char16_t* out, uint32_t size);
// The folder of the "Src" value (the program the installation ran from): the
// installation source; empty when none is recorded.
void InGetSourceDir(uint32_t size, char16_t* out);
// With a text, writes "CD" under that product's key under both roots; with null,
// deletes that product's key under both roots.
void InSetCd(const char16_t* productName, const char16_t* text);
// Under each root where "Path" was found.
void InSetChapter(uint32_t number);
void InSetTerritory(uint32_t number);
// -1 when the product key exists under neither root, 0 when it holds no number.
int32_t InGetTerritory();

// Tests start each case afresh.
void InResetForTest();
