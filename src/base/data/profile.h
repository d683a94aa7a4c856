// Profile files: INI-style stores of sections and keys, each key a list of string
// values by index, behind "HProfile" handles. Text is UTF-16 with a byte-order mark;
// files given to ProfileLoad are parsed on the next access, in load order, and later
// files merge over earlier ones. Names compare ASCII case-blind. No lock: one thread
// uses a profile at a time. A profile lives until its handle and every enumerator
// over it are closed (HandleClose); returned strings stay valid until that value changes.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"

using HProfile = Handle;
using HProfSectionEnum = Handle;
using HProfKeyEnum = Handle;

// A piece written by ProfileSave (a section line, a key with its '=', a value with
// its separator and quotes) must fit in this many characters with a terminator.
constexpr uint32_t ProfilePieceChars = 4096;

HProfile ProfileCreate();
// Opens the file and queues it; 0 when it cannot be opened.
int ProfileLoad(HProfile profile, const char16_t* path);
// Writes the whole profile and waits for it to reach the file; 0 when the file cannot
// be opened or an entry is too long to write (the file is then left alone), or when
// the write failed.
int ProfileSave(HProfile profile, const char16_t* path);
// Parses text (chars characters starting with the mark 0xFEFF) as one more file.
void ProfileParseText(HProfile profile, const char16_t* text, uint32_t chars);
// The text ProfileSave writes, appended to out; false (nothing appended) when an
// entry is too long to write.
bool ProfileWriteText(HProfile profile, TArray<char16_t>* out);

// The typed value, or the default when absent; a bad number logs and gives the
// default, a number with trailing text logs and gives the number.
int32_t ProfileGetInt(HProfile profile, const char16_t* section, const char16_t* key, int32_t def,
                      uint32_t index);
uint32_t ProfileGetUInt(HProfile profile, const char16_t* section, const char16_t* key, uint32_t def,
                        uint32_t index);
float ProfileGetFloat(HProfile profile, const char16_t* section, const char16_t* key, float def,
                      uint32_t index);
// The stored string when present and not empty, else def.
const char16_t* ProfileGetString(HProfile profile, const char16_t* section, const char16_t* key,
                                 const char16_t* def, uint32_t index);
// Stores a copy at index, creating section and key. A value that could not be saved
// and read back as it is (a double quote, a carriage return, or too long) is refused
// with a log line: 0.
int ProfileSetString(HProfile profile, const char16_t* section, const char16_t* key,
                     const char16_t* value, uint32_t index);
int ProfileSetUInt(HProfile profile, const char16_t* section, const char16_t* key, uint32_t value,
                   uint32_t index);

// Enumerators hold the profile; they step over the lists as they are at each step.
HProfSectionEnum ProfileSectionEnumCreate(HProfile profile);
const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator);
// Empty when the section does not exist.
HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const char16_t* section);
const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator);
