// Name rules: which names a player may type. The script check (five scripts under
// three rule sets, with per-script length limits) and the account e-mail name check
// copy the name with offending characters written as '#' and report what is wrong;
// the normaliser tidies blanks and letter case. Stateless; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t GmNameScriptCount = 5;

// Problem flags of a script check.
constexpr uint32_t GmNameTooLong = 0x01;
constexpr uint32_t GmNameTooShort = 0x02;
constexpr uint32_t GmNameMissingScript = 0x04;  // empty (scripts other than 2) or no character of the script's own set
constexpr uint32_t GmNameNoSpace = 0x08;        // empty (script 2) or, for script 2, no space
constexpr uint32_t GmNameBadChar = 0x10;
constexpr uint32_t GmNameDigits = 0x20;
constexpr uint32_t GmNameSpaces = 0x40;

// Script flags of a rule set.
constexpr uint32_t GmNameNeedsOwnScript = 0x04;
constexpr uint32_t GmNameNoDigits = 0x20;
constexpr uint32_t GmNameNoSpaces = 0x40;

// Results of the e-mail name check and the normaliser.
constexpr uint32_t GmNameBadShape = 27;
constexpr uint32_t GmNameBadCharacter = 28;
constexpr uint32_t GmNameOverlong = 30;

// Checks name (read up to its terminator, at most n characters) in script 0..4 and
// copies it into output (n characters) with offending characters written as '#'.
// *flags receives the problem flags, *remaining the characters still free. Rule set 0
// (GmNameValidate), 1 (GmNameValidate2) or 2 (GmNameValidate3).
void GmNameValidate(char16_t* output, const char16_t* name, uint32_t n, uint32_t script,
                    uint32_t* flags, uint32_t* remaining);
void GmNameValidate2(char16_t* output, const char16_t* name, uint32_t n, uint32_t script,
                     uint32_t* flags, uint32_t* remaining);
void GmNameValidate3(char16_t* output, const char16_t* name, uint32_t n, uint32_t script,
                     uint32_t* flags, uint32_t* remaining);

// The rule sets' tables; a script above 4 gives flags 0 and limits 0, 0.
uint32_t GmNameKindFlags(uint32_t script);
uint32_t GmNameKindFlags2(uint32_t script);
uint32_t GmNameKindFlags3(uint32_t script);
void GmNameLengthLimits(uint32_t script, uint32_t* minimum, uint32_t* maximum);
void GmNameLengthLimits2(uint32_t script, uint32_t* minimum, uint32_t* maximum);
void GmNameLengthLimits3(uint32_t script, uint32_t* minimum, uint32_t* maximum);
// The scripts a territory (0..6, others count as 0) offers, and their count.
const uint32_t* GmNameScripts(int32_t territory, uint32_t* count);
const uint32_t* GmNameScripts2(int32_t territory, uint32_t* count);
const uint32_t* GmNameScripts3(int32_t territory, uint32_t* count);

// The account e-mail name check: 0 valid, 27 bad shape, 28 bad character, 30 longer
// than n - 1. Flags 0x02 accept "*@*" instead of "*@*.*"; flags 0x04 let '\' stand
// for '@' and allow ';' and '\'. Output and name may be the same buffer.
constexpr uint32_t GmNamePatternNoDot = 0x02;
constexpr uint32_t GmNamePatternBackslash = 0x04;
uint32_t GmNameValidatePattern(char16_t* output, const char16_t* name, uint32_t n, uint32_t flags);
// 1 when the character may appear in an account e-mail name.
uint32_t GmNameCharAllowed(char16_t ch, uint32_t flags);

// Rewrites the name (capacity characters, terminator included) as its words, each
// with one ASCII capital and the rest lower case, separated by single spaces. Returns
// 0, or 27 when fewer than 2 characters remain.
uint32_t GmNameNormalize(char16_t* name, uint32_t capacity);
