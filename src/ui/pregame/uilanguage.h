// The interface's languages until the pregame screens exist: the current text and
// audio languages, whether a language may be chosen (failure kind 1: the client does
// not offer it for that use; other kinds come from the installed check), changing
// them, and the error box the screens show for a refused change. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiLanguageText = 0, UiLanguageAudio = 1;
inline constexpr uint32_t UiLanguageFailNotOffered = 1;

uint32_t UiGetLanguage(uint32_t kind);
// 1 when allowed; else 0 with the failure kind.
uint32_t UiIsLanguageAllowed(uint32_t language, uint32_t kind, uint32_t* failure);
// 1 when set (text: the thread's texts, fonts and frames follow; both are stored).
uint32_t UiSetLanguage(uint32_t language, uint32_t kind, uint32_t* failure);
// A further check (the language's files, the account's territory): a failure kind or
// 0. Null removes it.
using UiLanguageCheck = uint32_t (*)(uint32_t language, uint32_t kind);
void UiLanguageSetCheck(UiLanguageCheck check);

// A game message box with the dialog frame and one button showing the encoded text,
// as the parent's child.
FrameId UiCreateErrorBox(FrameId parent, uint32_t childId, const char16_t* encoded);
