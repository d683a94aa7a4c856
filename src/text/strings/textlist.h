// The project's own string lists: sparse UTF-8 lists of "ID<TAB>text" lines ('#' starts
// a comment line, blank lines are skipped) from which our string files are written, and
// the line rules the list tools share ("\n" writes a line feed; "\\" stays for the
// fix-ups). Parsing is bounded; pure functions, any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/containers/array.h"
#include "text/strings/textwriter.h"

using TextList = std::map<uint32_t, std::u16string>;

// The largest list read, and the longest line (four bytes per storable character).
constexpr size_t TextListMaxBytes = 64u << 20;
constexpr size_t TextListMaxLineBytes = 4 * TextWriterMaxChars + 1;

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates, or
// code points above U+10FFFF.
bool TextListIsUtf8(const std::string& text);
// A list line's text as stored: "\n" becomes a line feed, carriage returns go, other
// backslashes stay.
std::string TextListUnescape(const std::string& line);
std::u16string TextListWide(const std::string& utf8);

// Reads a whole list. False, with "line N: reason" in *error, on the first line that is
// not a comment, blank or "ID<TAB>text" with a decimal ID below 2^31 met once and a
// storable UTF-8 text; *out then holds the lines before it.
bool TextListParse(const void* data, size_t size, TextList* out, std::string* error);

// The string file of strings first .. first + count - 1: the list's texts, empty
// strings for ids the list does not hold.
void TextListWriteBlock(const TextList& list, uint32_t first, uint32_t count, TArray<uint8_t>* out);
