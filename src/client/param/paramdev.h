// Developer switches of our own, read beside the player's switch table (which stays
// fixed): "-fireworks" starts a fireworks show above the character once a map is
// current. They are not in the -help list; the switch parser passes them silently.
#pragma once
#include <string>

enum ParamDevSwitch : unsigned { ParamDevFireworks, ParamDevSwitchCount };

// True when the process's command line holds the switch as a word of its own
// ("-name" or "/name", letters in any case); read once, any thread after start-up.
bool ParamDevGet(ParamDevSwitch which);
// The same over a given command line (tests).
bool ParamDevIn(const char16_t* commandLine, ParamDevSwitch which);
// True when `word` (with or without its leading - or /) names a developer switch.
bool ParamDevIsName(const char16_t* word);
// The command line without its developer switch words, for the table's parser,
// which stops at a switch it does not know.
std::u16string ParamDevStrip(const char16_t* commandLine);
