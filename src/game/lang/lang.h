// The languages the client knows: twelve language indices (0..10 and 17) with the
// text ids of their names, the order the options dialog offers them in, and which
// of them the interface accepts. The order is built once from the user's system
// language at static initialisation; constant data otherwise, any thread.
#pragma once
#include <cstdint>

constexpr uint32_t LangCount = 12;
constexpr uint32_t LangNone = 18;  // the mission client's "no current language"

uint32_t LangGetCount();
// Position 0..11 of the ordered list (a position past it is fatal).
uint32_t LangGetId(uint32_t position);
// True for 0..5 and 7.
bool LangIsValid(uint32_t index);
// The index when accepted, else the system language when accepted, else 0.
uint32_t LangChoose(uint32_t index);
// The name text ids; 100270 (no text) for an index outside the table.
uint32_t LangGetNameTextId(uint32_t index);
uint32_t LangGetAltNameTextId(uint32_t index);
// The portal's tag of a language ("en", ...), null for 17 and indices outside.
const char* LangGetTag(uint32_t index);

// The rules behind LangChoose and the ordered list with the system language given;
// LangOrderInit rebuilds the list the getters read (start-up and tests).
uint32_t LangChooseFor(uint32_t index, int32_t systemLanguage);
void LangOrderBuild(int32_t systemLanguage, uint32_t out[LangCount]);
void LangOrderInit(int32_t systemLanguage);
