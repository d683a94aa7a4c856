// The text API: builds, joins and tests encoded texts, and holds each thread's text
// context (buffers, language, security bits) in property slot 6. A text returned by
// an encode operation belongs to the calling thread and stays valid until that
// thread's next TextReleaseBuffers (once per frame); the *To forms write into an
// array the caller owns. No locks: each thread works on its own context only.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "base/containers/array.h"
#include "text/text/textformat.h"

using TextLanguage = uint32_t;

// The id that stands for no text in the constant tables: one past the last string,
// so also the number of ids the security bits cover at start.
constexpr TextStringId TextStringIdNone = 100270;

// One item of a parameter list: (code, value) pairs ended by code 0. Numeric codes
// take a number, literal codes 0-terminated UTF-16 text, nested codes an encoded text.
struct TextArg {
    template <std::integral I>
    TextArg(I value) : number(static_cast<uint32_t>(value)) {}
    TextArg(TextParamCode code) : number(code) {}
    TextArg(const char16_t* value) : text(value), isText(true) {}
    TextArg(std::nullptr_t) : isText(true) {}

    uint32_t number = 0;
    const char16_t* text = nullptr;
    bool isText = false;
};

struct TextArgList {
    const TextArg* items;
    uint32_t count;
};

// The text with its words, in a buffer of the calling thread's pool.
const char16_t* TextEncodeStringArgsV(TextStringId id, TextArgList args);
const char16_t* TextEncodeRefArgsV(const char16_t* text, TextArgList args);
const char16_t* TextAppendStringArgsV(const char16_t* text, TextStringId id, TextArgList args);
const char16_t* TextConcat(const char16_t* a, const char16_t* b);

// Into the caller's array; the result is the array's data.
const char16_t* TextEncodeStringArgsToV(TArray<char16_t>* array, TextStringId id, TextArgList args);
const char16_t* TextAppendStringArgsToV(TArray<char16_t>* array, TextStringId id, TextArgList args);
const char16_t* TextConcatTo(TArray<char16_t>* array, const char16_t* b);

#define TEXT_ARGS_FORWARD_(call, ...)                          \
    if constexpr (sizeof...(A) == 0) {                         \
        return call(__VA_ARGS__, TextArgList{nullptr, 0});     \
    } else {                                                   \
        const TextArg list[] = {TextArg(args)...};             \
        return call(__VA_ARGS__, TextArgList{list, sizeof...(A)}); \
    }

template <class... A>
const char16_t* TextEncodeStringArgs(TextStringId id, A... args) {
    TEXT_ARGS_FORWARD_(TextEncodeStringArgsV, id)
}
template <class... A>
const char16_t* TextEncodeRefArgs(const char16_t* text, A... args) {
    TEXT_ARGS_FORWARD_(TextEncodeRefArgsV, text)
}
template <class... A>
const char16_t* TextAppendStringArgs(const char16_t* text, TextStringId id, A... args) {
    TEXT_ARGS_FORWARD_(TextAppendStringArgsV, text, id)
}
template <class... A>
const char16_t* TextEncodeStringArgsTo(TArray<char16_t>* array, TextStringId id, A... args) {
    TEXT_ARGS_FORWARD_(TextEncodeStringArgsToV, array, id)
}
template <class... A>
const char16_t* TextAppendStringArgsTo(TArray<char16_t>* array, TextStringId id, A... args) {
    TEXT_ARGS_FORWARD_(TextAppendStringArgsToV, array, id)
}
#undef TEXT_ARGS_FORWARD_

inline const char16_t* TextEncodeString(TextStringId id) { return TextEncodeStringArgs(id); }
inline const char16_t* TextAppendString(const char16_t* text, TextStringId id) {
    return TextAppendStringArgs(text, id);
}
inline const char16_t* TextEncodeStringTo(TArray<char16_t>* array, TextStringId id) {
    return TextEncodeStringArgsTo(array, id);
}
inline const char16_t* TextAppendStringTo(TArray<char16_t>* array, TextStringId id) {
    return TextAppendStringArgsTo(array, id);
}

// Maps a number to an encoded text, or null for none.
using TextSubstituteFn = const char16_t* (*)(uint32_t value);
// Rewrites the numeric parameters with codes lowCode..highCode (at most three codes)
// into nested texts through the callback. Checks its input leniently: a text that is
// not encoded, or a result that does not validate, gives the encoding of string id 0.
const char16_t* TextSubstitute(const char16_t* text, uint32_t lowCode, uint32_t highCode,
                               TextSubstituteFn callback);

// 1 when the text starts with a string reference and validates leniently; safe for
// any 0-terminated words from outside.
int TextIsEncoded(const char16_t* text);

// The one entry for encoded text from a server or a file (null counts as empty):
// the text itself when it is one valid text starting with a string reference, so
// every operation above accepts it; otherwise a level-2 line naming the operation and
// the empty text (u""), which callers show as nothing. The strict, fatal checks of the
// operations stay for the program's own texts.
const char16_t* TextFromOutside(const char16_t* text, const char* operation);

TextLanguage TextGetLanguage();
void TextSetLanguage(TextLanguage language);
uint32_t TextGetFemale();
void TextSetFemale(uint32_t flag);
// Ids below count whose bit is set are enciphered strings; the bits stay the caller's.
void TextSetSecurityBits(uint32_t count, const uint32_t* bits);

// Returns the buffers of this frame to the spare list, keeping at most 16 spares.
void TextReleaseBuffers();
