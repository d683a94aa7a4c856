// Key bindings shared by the key-binding dialog and the preference store: the default
// key map, indexed by engine key code 0..116, each entry the code the key produces
// (a game action id 128..261, or a key code below 117 when the key keeps no action;
// 116 stands for no action). Constant data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ConstKeyCount = 117;     // engine key codes 0..116
constexpr uint32_t ConstKeyNoAction = 116;
constexpr uint32_t ConstActionFirst = 128;  // game action ids 128..261
constexpr uint32_t ConstActionLast = 261;

// The 117-entry default key map.
const uint32_t* ConstGetDefaultKeyMap();
