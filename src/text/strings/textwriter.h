// Writes string records and string files in the form the string cache reads: packed
// characters or UTF-16 text, payloads enciphered for a reference's key, and blocks
// of records in id order. For the maintainer tool and the tests; pure functions that
// append to the caller's array, any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

// The longest text a record can hold (its length field is 16-bit).
constexpr uint32_t TextWriterMaxChars = (0xFFFF - 6) / 2;

// A record of the given header fields and payload.
void TextWriteRecord(TArray<uint8_t>* out, uint16_t base, uint8_t bits, const uint8_t* payload, uint32_t size);
// Codes of `bits` bits each, least significant bit first; false (nothing written)
// when a code does not fit.
bool TextWritePacked(TArray<uint8_t>* out, uint16_t base, uint8_t bits, const uint32_t* codes, uint32_t count);
// The code of a character: 1 to 31 for the fixed characters, else c - base + 32.
uint32_t TextPackedCode(char16_t c, uint16_t base);
// The text packed with this base and width; false when a character does not fit.
bool TextWritePackedText(TArray<uint8_t>* out, const char16_t* text, uint32_t length, uint16_t base,
                         uint8_t bits);
void TextWriteUtf16(TArray<uint8_t>* out, const char16_t* text, uint32_t length);
// The smallest form: packed when every character fits fewer than 16 bits, else
// UTF-16. False for a text longer than TextWriterMaxChars or holding a 0.
bool TextWriteString(TArray<uint8_t>* out, const char16_t* text, uint32_t length);
// Enciphers the payload of the record at `record` (its length in its header) in
// place, for references that carry `key`.
void TextEncipherRecord(uint8_t* record, uint64_t key);
