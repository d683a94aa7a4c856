// Registry names on a file system that tells letter case apart: two names are one
// file only when they are spelled alike. Hashing stays case-blind (StrHashI), so a
// system that folds case compares with StrCmpIN over the same buckets.
#include "base/core/str.h"
#include "platform/file/filelayer_internal.h"

bool FileNamesMatch(const char16_t* a, const char16_t* b) { return StrCmpN(a, b, 0xFFFFFFFFu) == 0; }
