// Walkers that read and rewrite encoded texts for the text API and the decoder:
// collecting the references that can be fetched now, finding a reference's key,
// expanding a string template with a reference's parameters (number formatting
// included), replacing fetched references by literal runs, and the parameter
// rewrite behind TextSubstitute. Input texts must be valid (a fault is fatal after
// the parser dump); outputs go to caller-owned arrays. Calling thread's context only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "text/text/text.h"
#include "text/text/textformat.h"

// Appends the id of every reference none of whose nested parameters holds a
// reference, in order of appearance; returns the position past the text.
const char16_t* TextCollectReady(const char16_t* begin, const char16_t* end, TArray<uint32_t>* ids);
// Appends the id of every reference, nested ones included.
const char16_t* TextCollectAll(const char16_t* begin, const char16_t* end, TArray<uint32_t>* ids);

// Stores the key of each reference to id that carries one (the last wins); *key is
// left as the caller set it when none does.
void TextFindKey(const char16_t* begin, const char16_t* end, TextStringId id, uint64_t* key);

// Appends the template with each tag replaced by its parameter from params (the
// words after a reference's id and key); returns the position after the parameters.
const char16_t* TextExpandTemplate(const char16_t* params, const char16_t* end, const char16_t* templ,
                                   TArray<char16_t>* out);

// Appends the number at pos as digits with "[sep]" every three digits and "[plur]"
// or "[sing]"; returns the position after the number.
const char16_t* TextFormatNumber(const char16_t* pos, const char16_t* end, TArray<char16_t>* out);

// Copies the text, replacing each ready reference to id by a literal run holding its
// expanded template, and appends to ids the references this made ready. With
// quoteLiterals each literal parameter lands as "<quote=N>" and its N shown characters
// (escaped for the fix-ups), so a markup reader shows it as text.
const char16_t* TextReplaceResolved(const char16_t* begin, const char16_t* end, TextStringId id,
                                    const char16_t* templ, TArray<char16_t>* out, TArray<uint32_t>* ids,
                                    bool quoteLiterals = false);

// Copies the text, turning numeric parameters with codes low..high into nested texts
// through the callback (an empty literal when it answers null).
const char16_t* TextSubstituteParams(const char16_t* begin, const char16_t* end, uint32_t lowCode,
                                     uint32_t highCode, TextSubstituteFn callback, TArray<char16_t>* out);

// Logs the text being parsed, and the template being expanded, at level 2.
void TextParserDump();
