// Key bindings for display and defaults: the names of engine key codes 0..116 and
// game action ids 128..261 as encoded texts (printable keys are named by the
// character the user's layout types), action descriptions, and the default key map
// the preference store and the key-binding dialog use. Constant data; any thread
// (names are built in the calling thread's text buffers).
#pragma once
#include <cstdint>

#include "text/text/text.h"

constexpr uint32_t ConstKeyCount = 117;     // engine key codes 0..116
constexpr uint32_t ConstKeyNoAction = 116;
constexpr uint32_t ConstActionFirst = 128;  // game action ids 128..261
constexpr uint32_t ConstActionLast = 261;
constexpr uint32_t ConstActionCount = ConstActionLast - ConstActionFirst + 1;
// The text that names a printable key by its character (a literal in code 7).
constexpr TextStringId ConstKeyCharText = 8;

// Layout (4 bytes): u32 text id.
struct KeyTextRow {
    uint32_t text;
};
static_assert(sizeof(KeyTextRow) == 4);

// Layout (8 bytes): u32 name text id, u32 description text id.
struct ActionTextRow {
    uint32_t name;
    uint32_t description;
};
static_assert(sizeof(ActionTextRow) == 8);

// The 117-entry default key map, indexed by key code: each entry the code the key
// produces (an action id, or a key code below 117 when the key keeps no action).
const uint32_t* ConstGetDefaultKeyMap();

// The name of a key code 0..116 or an action id 128..261; any other code is fatal.
const char16_t* ConstGetKeyName(uint32_t code);
// The description of an action id 128..261; any other code is fatal.
const char16_t* ConstGetActionDescription(uint32_t code);
