// Registry keys and values with UTF-16 names: string and 32-bit number values under
// the current user's and the machine's roots. On this system each root is a small
// settings file in the user's configuration folder ("Corvaine/registry-user.txt",
// "registry-machine.txt"); every call reads it and a write replaces it whole, under
// a lock shared with other processes. Any thread; no state is kept between calls
// beyond open key objects, which belong to the caller until OsRegCloseKey.
#pragma once
#include <cstdint>

struct OsRegKeyState;
using OsRegKey = OsRegKeyState*;  // null is none

OsRegKey OsRegCurrentUser();
OsRegKey OsRegLocalMachine();

constexpr uint32_t OsRegRead = 0x20019;
constexpr uint32_t OsRegWrite = 0x20006;
constexpr uint32_t OsRegAllAccess = 0xF003F;

// Creates or opens the subkey ('\' separates levels). Null root or subkey is fatal.
OsRegKey OsRegCreateKey(OsRegKey root, const char16_t* subkey, uint32_t access);
// Null when the key does not exist.
OsRegKey OsRegOpenKey(OsRegKey root, const char16_t* subkey, uint32_t access);
void OsRegCloseKey(OsRegKey key);
// 0, or the error: not found, or access denied while the key has subkeys.
uint32_t OsRegDeleteKey(OsRegKey root, const char16_t* subkey);

// At most size - 1 characters, always terminated; empty when the key is null, the
// value missing or not a string. Null name or out, or size 0, is fatal.
void OsRegReadString(OsRegKey key, const char16_t* name, uint32_t size, char16_t* out);
// False and 0 when the value is missing or not a number; a null key leaves out alone.
bool OsRegReadDword(OsRegKey key, const char16_t* name, uint32_t* out);
// Writes do nothing with a null key, or when the key has been deleted meanwhile.
void OsRegWriteString(OsRegKey key, const char16_t* name, const char16_t* text);
void OsRegWriteDword(OsRegKey key, const char16_t* name, uint32_t value);
void OsRegDeleteValue(OsRegKey key, const char16_t* name);
// "Software\<subkey>" under the machine's root, else the user's. All arguments required.
void OsRegReadSoftwareString(const char16_t* subkey, const char16_t* name, char16_t* out, uint32_t size);
