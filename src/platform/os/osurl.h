// The table of web addresses the client opens (help pages, news, the wiki, account
// and store pages), built for the interface language and opened in the user's
// browser; and the system's code page, user language and country as the program's
// language numbers. The language is process-wide: set it from the game thread;
// building and opening are thread-safe.
#pragma once
#include <cstdint>

constexpr uint32_t OsUrlRows = 52;  // row 0 is not used
constexpr uint32_t OsUrlRowWiki = 20;

void OsUrlSetLanguage(int32_t language);  // outside 0..10 sets 0
int32_t OsUrlGetLanguage();
const char* OsUrlLanguageCode(int32_t language);  // -1 or above 10 is fatal

// Rows 1..51; the address is formatted within size bytes and always terminated.
// Row 0, rows above 51, null pointers, size 0 and a parameter the row's kind
// forbids are fatal.
void OsUrlBuild(uint32_t row, const char* parameter, uint32_t size, char* out);
void OsUrlGet(uint32_t row, uint32_t size, char* out);
// A search of the wiki for the (non-empty) text.
void OsUrlBuildSearch(const char16_t* query, uint32_t size, char* out);

// Letters, digits and '_' are copied, a blank becomes '+', every other byte %XX.
// A piece is written only when it fits whole with the terminator. The length.
uint32_t OsUrlEncode(char* out, const char* text, uint32_t size);
constexpr uint32_t OsUrlEncodedSize(uint32_t length) { return 3 * length + 1; }

// Opens the address in the user's browser; only http and https addresses are
// opened, anything else is refused and logged. True when the browser was started.
bool OsUrlOpenIndex(uint32_t row);
bool OsUrlOpen(const char* address);      // ANSI
bool OsUrlOpenW(const char16_t* address);

// The code page of the user's locale (LC_ALL, LC_MESSAGES, LANG) as a code-page
// language: 932 -> 5, 936 -> 4, 949 -> 2, 950 -> 3, 1250 -> 6, 1251 -> 7, 1252 -> 1.
int32_t OsGetCodePageLanguage();
// The user's language as a text language (0 English when not one of the eleven).
int32_t OsGetUserLanguage();
// 0 for the user countries 1 and 2, 1 for 82, -1 for any other.
int32_t OsGetUserCountry();
