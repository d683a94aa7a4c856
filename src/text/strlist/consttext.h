// Which string files each language reads (99 archive files per language slot, in
// FileIdName form) and the text system's security bits, with the start-up step that
// hands both to the calling thread's text context. Immutable data; the registration
// touches only the calling thread's context.
#pragma once
#include <cstdint>

constexpr uint32_t ConstStringFileSlots = 18;
constexpr uint32_t ConstStringFilesPerSlot = 99;
// The strings each file holds; 99 files cover every id below 100270.
constexpr uint32_t ConstStringsPerFile = 1024;
constexpr uint32_t ConstSecurityWords = 3134;
constexpr uint32_t ConstSecurityBitCount = 100270;

// The slot's 99 names (each 0-terminated); slots 11..16 are empty names. Slot 18 and
// above is fatal.
const char16_t* const* ConstGetStringFileList(uint32_t slot);
// Whether the slot holds files: 0..10 and 17.
bool ConstStringFileSlotFilled(uint32_t slot);
// One bit per string id below 100270 (bit i in word i / 32 at i % 32).
const uint32_t* ConstGetSecurityBits();
// Registers slots 0..10 and 17 with the text system and the security bits with the
// count 100270. The string-file handler must be set first with ConstStringsPerFile.
void ConstRegisterStringFiles();
