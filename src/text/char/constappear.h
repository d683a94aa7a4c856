// Appearance choices: how many looks each chapter (0..2) offers a profession (1..10)
// and sex (0, 1) in the four chapter-dependent fields of the appearance word (0, 1
// hair colour, 2, 7 skin colour), and the maps between a chapter's own choices and
// the flat indices the word stores. Immutable data; any thread. Profession 0 or
// above 10, chapter above 2 and sex above 1 are fatal.
#pragma once
#include <cstdint>

// Count of choices; 0 for fields other than 0, 1, 2 and 7; a field above 7 is fatal.
uint32_t ConstCharGetAppearanceCount(uint32_t field, uint32_t chapter, uint32_t profession, uint32_t sex);

// Chapter-local choice to flat index; chapter 0 returns the choice unchanged. A choice
// beyond the chapter's count for chapters 1 and 2 is fatal.
uint32_t ConstAppearanceToFlat0(uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex);
uint32_t ConstAppearanceToFlat1(uint32_t choice, uint32_t chapter, uint32_t profession);
uint32_t ConstAppearanceToFlat2(uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex);
uint32_t ConstAppearanceToFlat7(uint32_t choice, uint32_t chapter, uint32_t profession);

// Flat index to (choice, chapter); a flat of 32 or more counts as 0. A flat that no
// choice produces comes back as the choice and leaves *chapter unwritten.
void ConstAppearanceFromFlat0(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter, uint32_t sex);
void ConstAppearanceFromFlat1(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter);
void ConstAppearanceFromFlat2(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter, uint32_t sex);
void ConstAppearanceFromFlat7(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter);

// Number of distinct flat values of a field.
uint32_t ConstAppearanceFlatSize1(uint32_t profession);
uint32_t ConstAppearanceFlatSize2(uint32_t profession, uint32_t sex);
uint32_t ConstAppearanceFlatSize7(uint32_t profession);
