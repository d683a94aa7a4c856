// Decoding: an encoded text becomes its display text in the language current at
// the request, once every string it names has been loaded; the callback receives
// it, inside TextDecodeRequest when all strings are cached, else inside a later
// TextUpdate. Requests, callbacks and updates belong to the calling thread's context.
#pragma once
#include <cstdint>

#include "text/text/text.h"

// The display text belongs to the decode and is valid only during the call.
using TextDecodeFn = void (*)(void* user, const char16_t* text);
struct TextDecodeObject;

// Options of a request. QuoteLiterals is for texts shown by a markup reader: literal
// parameters (names and words other players chose) stay text there, never markup.
inline constexpr uint32_t TextDecodeQuoteLiterals = 0x1;

// The text must start with a string reference and be valid (fatal otherwise). The
// object answered is the request's own, or null for one answered at once without one.
TextDecodeObject* TextDecodeRequest(const char16_t* text, TextDecodeFn callback, void* user,
                                    uint32_t options = 0);
// Drops every pending request made with exactly this callback and user value; their
// callbacks are never called.
void TextDecodeCancel(TextDecodeFn callback, void* user);
// Once per frame, before TextReleaseBuffers: advances the string cache, which loads
// files and completes decodes.
void TextUpdate(uint32_t elapsedMs);
