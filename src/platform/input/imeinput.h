// ImeInput: input-method composition for the game window. Before a message is
// queued it reads the composition from the window's input context into a mirror of
// the edit text; the translation hands that mirror on as a composition block. The
// blocks below travel in input records and are freed by their reader with MemFree.
// Game thread only; the state lives from ImeStartup to ImeShutdown.
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"

// ImeLanguage.
constexpr uint32_t ImeLanguageNone = 0;
constexpr uint32_t ImeLanguageKorean = 1;
constexpr uint32_t ImeLanguageTraditionalChinese = 2;
constexpr uint32_t ImeLanguageSimplifiedChinese = 3;
constexpr uint32_t ImeLanguageJapanese = 4;

constexpr uint32_t ImeMaxRuns = 256;
constexpr uint32_t ImeMaxString = 255;  // units read from the input context at a time

// ImeCompositionBlock (kind 12): this head, the mirrored edit text with its
// terminating 0 unit (textBytes), then runCount ImeAttributeRuns (runBytes).
struct ImeCompositionHead {
    uint32_t start;      // composition start, UTF-16 offset into the text
    uint32_t end;        // composition end
    uint32_t caret;
    uint32_t composing;  // 1 while a composition string is shown
    uint32_t korean;
    uint32_t runCount;
    uint32_t textBytes;
    uint32_t runBytes;
};
static_assert(sizeof(ImeCompositionHead) == 32);

struct ImeAttributeRun {
    uint32_t start;
    uint32_t end;
    uint32_t attribute;  // the clause attribute 0..5, 6 for any other
};
static_assert(sizeof(ImeAttributeRun) == 12);

// ImeCandidateBlock (kinds 4 and 5): 5152 bytes, this head, then the page's
// candidates as terminated UTF-16 strings.
struct ImeCandidateHead {
    uint32_t vertical;
    uint32_t total;
    uint32_t label;
    uint32_t selected;  // or 0xFFFFFFFF
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t stringCount;
    uint32_t stringBytes;
};
static_assert(sizeof(ImeCandidateHead) == 32);
constexpr uint32_t ImeCandidateBlockSize = 5152;

// ImeReadingBlock (kind 9): this head, then one {UTF-16 unit, 16-bit 0} per character.
struct ImeReadingHead {
    uint32_t horizontal;
    uint32_t count;
    uint32_t errorPos;  // or 0xFFFFFFFF
    uint32_t entryBytes;
};
static_assert(sizeof(ImeReadingHead) == 16);

void ImeStartup();
void ImeAttachWindow(OsWindow window);
void ImeShutdown(OsWindow window);
void ImeEnable(OsWindow window);
void ImeDisable(OsWindow window);
bool ImeIsEnabled();
// Text services only: the program draws candidate lists and reading windows (true)
// or the input method shows its own.
void ImeSetOwnUi(bool programDraws);

void ImeCancelCandidates(uint32_t list);
void ImeSelectCandidate(uint32_t list, uint32_t index);
void ImeSetCandidatePage(uint32_t list, uint32_t index);
void ImeCancelComposition();
void ImeCompleteComposition();

// Before queueing: may fill the record's data; 1 when the system must not see it.
uint32_t ImePreprocess(OsWinMsg* record);
uint32_t ImeTranslate(const OsWinMsg& record, OsInputRecord* out);
void ImeOnSetFocus(OsWindow window);
void ImeOnKillFocus(OsWindow window);

// The edit control's text and selection, mirrored for the composition.
void ImeEditSetText(const char16_t* text, uint32_t length);
void ImeEditSetSelection(uint32_t caret, uint32_t start, uint32_t end);
