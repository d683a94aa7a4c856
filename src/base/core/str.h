// The string library every module uses in place of the runtime's: wide text is
// zero-terminated UTF-16 (char16_t), narrow text zero-terminated bytes (suffix A).
// Sizes are whole buffers in characters, terminator included; bounded writers never
// pass their size and always terminate when it is above 0. Counts of 0xFFFFFFFF mean
// no limit. Stateless and thread-safe; StrDup blocks belong to the caller (MemFree).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "base/containers/array.h"

constexpr uint32_t StrNoLimit = 0xFFFFFFFF;

// The string hash that keys the hash tables; its values are persisted and compared
// with hashes computed elsewhere, so these words never change.
constexpr uint32_t StrHashInitResult = 844963502;  // 0x325D1EAE, also the empty string's hash
constexpr uint32_t StrHashInitState = 0xE2C15C9D;
constexpr uint32_t StrHashInitAccum = 561029770;  // 0x2170A28A
constexpr uint32_t StrHashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// ---- lengths ----
uint32_t StrLenA(const char* s);
uint32_t StrLen(const char16_t* s);
uint32_t StrBytesA(const char* s);      // length + 1
uint32_t StrBytes(const char16_t* s);   // 2 x length + 2

// ---- searching ----
// First of at most count characters equal to c; the terminator itself can be found.
const char* StrFindCharNA(const char* s, char c, uint32_t count);
const char16_t* StrFindCharN(const char16_t* s, char16_t c, uint32_t count);
// Last occurrence before the terminator (0 is never found).
const char* StrFindCharRevA(const char* s, char c);
const char16_t* StrFindCharRev(const char16_t* s, char16_t c);
// First occurrence of the pattern; an empty pattern matches at the start.
const char* StrStrA(const char* s, const char* pattern);
const char16_t* StrStr(const char16_t* s, const char16_t* pattern);
const char* StrStrIA(const char* s, const char* pattern);
const char16_t* StrStrI(const char16_t* s, const char16_t* pattern);

inline char* StrFindCharNA(char* s, char c, uint32_t count) {
    return const_cast<char*>(StrFindCharNA(static_cast<const char*>(s), c, count));
}
inline char16_t* StrFindCharN(char16_t* s, char16_t c, uint32_t count) {
    return const_cast<char16_t*>(StrFindCharN(static_cast<const char16_t*>(s), c, count));
}
inline char* StrFindCharRevA(char* s, char c) {
    return const_cast<char*>(StrFindCharRevA(static_cast<const char*>(s), c));
}
inline char16_t* StrFindCharRev(char16_t* s, char16_t c) {
    return const_cast<char16_t*>(StrFindCharRev(static_cast<const char16_t*>(s), c));
}
inline char* StrStrA(char* s, const char* p) { return const_cast<char*>(StrStrA(static_cast<const char*>(s), p)); }
inline char16_t* StrStr(char16_t* s, const char16_t* p) {
    return const_cast<char16_t*>(StrStr(static_cast<const char16_t*>(s), p));
}
inline char* StrStrIA(char* s, const char* p) { return const_cast<char*>(StrStrIA(static_cast<const char*>(s), p)); }
inline char16_t* StrStrI(char16_t* s, const char16_t* p) {
    return const_cast<char16_t*>(StrStrI(static_cast<const char16_t*>(s), p));
}

// ---- comparing: -1, 0 or 1; narrow characters are signed, wide ones unsigned ----
int StrCmpNA(const char* a, const char* b, uint32_t count);
int StrCmpN(const char16_t* a, const char16_t* b, uint32_t count);
int StrCmpINA(const char* a, const char* b, uint32_t count);  // ASCII letters folded
int StrCmpIN(const char16_t* a, const char16_t* b, uint32_t count);

// ---- copying and appending (size = whole destination, terminator included) ----
char* StrCopyA(char* dst, const char* src, uint32_t size);
char16_t* StrCopy(char16_t* dst, const char16_t* src, uint32_t size);
uint32_t StrCopyCount(char16_t* dst, const char16_t* src, uint32_t size);  // characters copied
char16_t* StrCopyLower(char16_t* dst, const char16_t* src, uint32_t size);
// Folds at most count - 1 characters in place, stopping at the terminator.
char16_t* StrToLowerN(char16_t* s, uint32_t count);
// Returns the position of the terminator (dst itself when size is 0).
char* StrAppendA(char* dst, const char* src, uint32_t size);
char16_t* StrAppend(char16_t* dst, const char16_t* src, uint32_t size);
// A new heap block holding a copy; the caller frees it with MemFree.
char* StrDupA(const char* s);
char16_t* StrDup(const char16_t* s);

// ---- hashing over at most count characters ----
uint32_t StrHashA(const char* s, uint32_t count);
uint32_t StrHash(const char16_t* s, uint32_t count);
uint32_t StrHashI(const char16_t* s, uint32_t count);  // 'a'..'z' hashed as 'A'..'Z'

// ---- printf into a fixed buffer ----
// Narrow formats: "%s" narrow, "%S" wide. Wide formats: "%s" wide, "%S" narrow.
// "%hs"/"%hc" are always narrow and "%ls"/"%ws"/"%lc" always wide. Wide text written
// into narrow output is UTF-8; narrow text read into wide output is UTF-8, with bytes
// that are not valid UTF-8 taken as Latin-1. "%n" writes nothing.
// Returns the length written; text that does not fit with its terminator is cut
// silently to size - 1 characters. Size 0 writes nothing and returns 0.
uint32_t StrPrintfA(char* buffer, uint32_t size, const char* format, ...);
uint32_t StrVPrintfA(char* buffer, uint32_t size, const char* format, va_list args);
uint32_t StrPrintf(char16_t* buffer, uint32_t size, const char16_t* format, ...);
uint32_t StrVPrintf(char16_t* buffer, uint32_t size, const char16_t* format, va_list args);

// ---- printf appended to a growable string ----
// Drops a trailing terminator, appends the text and terminates again; grows until the
// text fits. Returns the characters appended.
uint32_t StrAppendPrintfA(TArray<char>* text, const char* format, ...);
uint32_t StrAppendVPrintfA(TArray<char>* text, const char* format, va_list args);
uint32_t StrAppendPrintf(TArray<char16_t>* text, const char16_t* format, ...);

// ---- number parsing: leading blanks, a sign, then digits; end (optional) gets the
// position after the number, or the start when there is none. Out-of-range values
// saturate. ----
int32_t StrToIntA(const char* s, const char** end);  // base from the prefix: 0x, 0, else 10
int32_t StrToInt(const char16_t* s, const char16_t** end);
uint32_t StrToUIntA(const char* s, const char** end, uint32_t base);  // base 0 = from the prefix
uint32_t StrToUInt(const char16_t* s, const char16_t** end, uint32_t base);
double StrToFloat(const char16_t* s, const char16_t** end);

// ---- tokenizer ----
// Skips separators and copies the next token into out (size characters with the
// terminator; longer tokens are consumed but cut). With '"' among the separators a
// token may be quoted and then holds separators; the closing quote is consumed.
// False when no token was found.
bool StrTokenize(const char16_t** cursor, char16_t* out, uint32_t size, const char16_t* separators);
// The same into an empty growable string, without a size limit; always terminated.
bool StrTokenizeArray(const char16_t** cursor, TArray<char16_t>* out, const char16_t* separators);

// ---- UTF-8 ----
// Writes whole sequences only, always leaving room for the terminating zero byte;
// returns the bytes written without the terminator.
uint32_t StrToUtf8(char* dst, const char16_t* src, uint32_t size);
uint32_t StrUtf8Size(const char16_t* s);  // 3 x length + 1, enough for any result

// ---- single characters ----
char HexDigit(uint32_t value);  // low four bits as "0123456789ABCDEF"
char16_t CharToLowerLatin1(char16_t c);
