// Conversions between the program's UTF-16 text and the narrow text of the system:
// the ANSI code page (Windows-1252, by the program's own table) and UTF-8. Outputs
// are always terminated; text that does not fit is cut, never overflowed. A null
// output or a size of 0 or -1 is fatal. Stateless and thread-safe.
#pragma once
#include <cstdint>

constexpr uint32_t OsCodePageAnsi = 0;  // the system's ANSI code page
constexpr uint32_t OsCodePage1252 = 1252;
constexpr uint32_t OsCodePageUtf8 = 65001;

// The ANSI code page this layer converts through.
uint32_t OsGetAnsiCodePage();

// Characters (bytes) written without the terminator; size is in bytes. A character
// the code page lacks becomes '?'. An unknown code page writes an empty string.
uint32_t OsToNarrow(char* out, const char16_t* text, uint32_t size);
uint32_t OsWideToCodePage(char* out, const char16_t* text, uint32_t size, uint32_t codePage);
// The other direction; size is in characters. Bytes that are not UTF-8 read as Latin-1.
uint32_t OsToWide(char16_t* out, const char* text, uint32_t size);
uint32_t OsCodePageToWide(char16_t* out, const char* text, uint32_t size, uint32_t codePage);
