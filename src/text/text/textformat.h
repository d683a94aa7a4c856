// The encoded text format: word classes, base-0x7F00 numbers, validation and the
// reading primitives every walker uses, over caller-owned words. Strict mode treats
// a fault as fatal (the text was built by this program); lenient mode answers null
// and never logs (the text came from outside). Validation records the text in the
// calling thread's text context for the fault dump, so parses do not nest on a thread.
#pragma once
#include <cstdint>

using TextStringId = uint32_t;

// Word classes.
constexpr char16_t TERM_END = 0;            // end of the whole text
constexpr char16_t TERM_INTERMEDIATE = 1;   // ends a literal run, literal parameter or nested text
constexpr char16_t CONCAT_STRING = 2;       // the next string reference joins what precedes
constexpr char16_t CONCAT_LITERAL = 3;      // a literal run follows
constexpr char16_t STRING_CHAR_FIRST = 10;  // lowest character a literal can carry
constexpr uint32_t WORD_VALUE_BASE = 0x100;
constexpr uint32_t WORD_VALUE_RANGE = 0x7F00;
constexpr uint32_t WORD_BIT_MORE = 0x8000;

// Parameter codes; the marker word is WORD_VALUE_BASE + code.
enum TextParamCode : uint32_t {
    TextParamEnd = 0,
    TextParamNum1 = 1, TextParamNum2, TextParamNum3, TextParamNum4, TextParamNum5, TextParamNum6,
    TextParamStr1 = 7, TextParamStr2, TextParamStr3,        // literal UTF-16 text
    TextParamSeg1 = 10, TextParamSeg2, TextParamSeg3,       // nested encoded text
    TextParamRef1 = 13, TextParamRef2, TextParamRef3,       // numbers a client module resolves
};

constexpr bool IsParam(uint32_t w) { return w > 256 && w < 272; }
constexpr bool IsParamSegment(uint32_t w) { return w >= 266 && w <= 268; }
constexpr bool IsParamLiteral(uint32_t w) { return w >= 263 && w <= 265; }
constexpr bool IsParamNumeric(uint32_t w) { return IsParam(w) && !IsParamSegment(w) && !IsParamLiteral(w); }
constexpr bool IsDigitWord(uint32_t w) { return (w & ~WORD_BIT_MORE) >= WORD_VALUE_BASE; }
// A literal word: the closing 1 or a character.
constexpr bool IsLiteralWord(uint32_t w) { return w == TERM_INTERMEDIATE || w >= STRING_CHAR_FIRST; }

// Deepest nesting of segment parameters any reader accepts; outside texts cannot
// make a walker recurse deeper than this.
constexpr uint32_t TEXT_MAX_NESTING = 32;
// Words of the longest number (a 64-bit key).
constexpr uint32_t TEXT_NUMBER_WORDS_MAX = 5;

// Writes the words of a number, most significant digit first; returns the count.
uint32_t TextEncodeNumber(uint64_t value, char16_t out[TEXT_NUMBER_WORDS_MAX]);

// Reads one whole text by the grammar from begin and returns the position just past
// its closing word (0, or 1 for a nested text), or null in lenient mode at the first
// fault. The text is complete when the result equals end (one past its 0).
const char16_t* TextParseValidate(const char16_t* begin, const char16_t* end, bool strict);

// The position one past the text's 0; the text must be 0-terminated.
const char16_t* TextEnd(const char16_t* text);

// Reading primitives. Each advances data on success; on a fault a strict reader
// ends the process after the parser dump, a lenient one answers false.
struct TextReader {
    const char16_t* data;
    const char16_t* term;
    bool strict;

    bool Fail(const char* message);
    bool Need();                                  // a word is left
    bool ReadNumber32(uint32_t* value);
    bool ReadNumber64(uint64_t* value);
    // The id and, when the next word carries WORD_BIT_MORE, the key (else key 0).
    bool ReadStringRef(TextStringId* id, uint64_t* key, bool* hasKey);
    bool SkipParam();                             // a numeric or literal parameter
    bool SkipLiteral();                           // characters through the closing 1
    bool SkipParams(uint32_t depth);              // all parameters of a reference
    bool SkipText(uint32_t depth);                // one text through its closing word
};
