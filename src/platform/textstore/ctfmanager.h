// CtfManager: the text-services objects of the game thread. It starts and stops the
// framework, holds the text store, moves the focus between the game's document and
// an empty one, follows UI elements, keyboard profiles and the open/close
// compartments, and translates the records they post (0x8004..0x800A) into input
// records. Game thread only; state lives from CtfStartup to CtfShutdown.
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"
#include "platform/textstore/ctftypes.h"

class CtfTextStore;

// 1 when the framework is usable (a framework is installed and every object was made).
uint32_t CtfStartup();
void CtfAttach(OsWindow window);
void CtfShutdown();
bool CtfIsAvailable();
void CtfFocusOn();
void CtfFocusOff();

// The message pump: the pump's result flag when the call worked, else 0.
uint32_t CtfPeekMessage(OsWinMsg* message);
uint32_t CtfGetMessage(OsWinMsg* message);
// 1 when the keystroke manager ate the key (its test and its key call both say so).
uint32_t CtfKeyDown(const OsWinMsg& message);
uint32_t CtfKeyUp(const OsWinMsg& message);

void CtfSelectCandidate(uint32_t index);
void CtfCancelCandidates();
// The program draws candidate lists and reading windows (true) or the input method does.
void CtfSetOwnUi(bool programDraws);

uint32_t CtfTranslate(const OsWinMsg& message, OsInputRecord* out);

// The store of the attached window, or null.
CtfTextStore* CtfStore();
// The edit bridge: each returns 0 when the store is locked or missing.
uint32_t CtfStoreSetText(const char16_t* text, uint32_t length);
uint32_t CtfStoreSetSelection(uint32_t caret, uint32_t oneEnd, uint32_t otherEnd);
uint32_t CtfStoreSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The sinks the manager advises, as the framework calls them.
void CtfBeginUiElement(uint32_t id, bool* show);
void CtfUpdateUiElement(uint32_t id);
void CtfEndUiElement(uint32_t id);
void CtfOnProfileActivated(uint32_t profileType, uint16_t languageId, const CtfGuid& category,
                           const CtfGuid& profile, uint32_t flags);
void CtfOnCompartmentChange(const CtfGuid& compartment);

// The conversion record of 0x8004 for a language id (kind 8).
CtfReadyRecord CtfConversionRecord(uint16_t languageId, bool open);
