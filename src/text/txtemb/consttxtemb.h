// The texts compiled into the program for the screens that run before the string
// files can be read (installer, updater, crash report), in UTF-8 like every narrow
// text of the program; a language is shown only where the system's code page can
// display it, else English. Immutable data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstEmbeddedTextCount = 61;
constexpr uint32_t ConstEmbeddedTextColumns = 11;  // the TextLanguage values 0..10

// Layout: u32 row id (= row), one narrow string per language column (null: the row
// falls back to English in that language).
struct EmbeddedTextRow {
    uint32_t id;
    const char* text[ConstEmbeddedTextColumns];
};

// The column for a code-page language (OsGetCodePageLanguage) and a user language.
uint32_t ConstEmbeddedTextColumn(int32_t codePageLanguage, uint32_t userLanguage);
// The system code page that can display a column's language.
uint32_t ConstEmbeddedTextCodePage(uint32_t column);
// The row's text (UTF-8) in the column, or in English where the column has none. Row
// 61 and above is fatal.
const char* ConstGetEmbeddedTextIn(uint32_t row, uint32_t column);
// The row's text for the running system: the code page of the user's locale and the
// calling thread's text language choose the column.
const char* ConstGetEmbeddedText(uint32_t row);
