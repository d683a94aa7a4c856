// The decoder's objects and the state it keeps in the text context. Only the text
// folder includes this.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/containers/list.h"
#include "text/strings/textdecode.h"

struct TextDecodeKey {
    TextDecodeFn callback;
    void* user;
};

struct TextDecodeObject {
    TextDecodeFn callback = nullptr;
    void* user = nullptr;
    uint32_t current = 0;  // which buffer holds the current text
    TArray<char16_t> buffers[2]{TArray<char16_t>(128), TArray<char16_t>(128)};
    TextLanguage language = 0;
    uint32_t female = 0;
    uint32_t options = 0;  // TextDecode* options of the request
    uint32_t outstanding = 0;
    bool failed = false;  // a string could not be had: the result is the empty text
    THashLink<TextDecodeObject> tableLink;
    TLink<TextDecodeObject> listLink;  // in the active or the spare list

    bool operator==(const TextDecodeKey& k) const { return callback == k.callback && user == k.user; }
};

struct TextDecoder {
    TextDecoder();
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Pending requests, keyed by callback xor user value.
    THash<TextDecodeObject> requests;
    TList<TextDecodeObject> active;
    TList<TextDecodeObject> spare;
    TArray<uint32_t> ids{64};        // references collected while decoding
    TArray<uint8_t> bytes{256};      // deciphered payload
    TArray<char16_t> chars{128};     // unpacked characters
};

// The string cache hands a decode object the record of a string it waits for, or
// null when the string cannot be had (its file is damaged).
void TextDecodeStringArrived(TextDecodeObject* object, TextStringId id, const uint8_t* record);

namespace TextDecode {
// The record's characters, 0-terminated, deciphered with the key when it is not 0;
// valid until the next call on this thread. The record must have been accepted by
// the string cache (length at least 6, 1 to 16 bits per character).
const char16_t* DecodeString(const uint8_t* record, uint64_t key);
}  // namespace TextDecode

// Pending requests of the calling thread (cancelled ones that still wait excluded).
uint32_t TextDecodePendingCount();
