// What the chat window finds again when it is rebuilt: the message and whisper-target
// lines being typed with their focus, the last 50 lines sent, the last 8 whisper
// partners and the name candidates for the target line (partners, party, friends,
// guild). Also CtCopyPlayerName, a displayed player name made plain. Process-wide,
// from CtChatEditInit to CtChatEditShutdown; game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct GcEventView;

constexpr uint32_t CtHistoryLines = 50;
constexpr uint32_t CtPartnerCount = 8;
constexpr uint32_t CtPartnerCompareChars = 20;
constexpr uint32_t CtCandidateTextId = 8;               // the string a candidate's name is shown in
constexpr uint32_t CtNotifyCandidates = 0x1000007D;     // {address of the candidate list}

void CtChatEditInit();
void CtChatEditShutdown();
void CtChatEditEnable();
void CtChatEditDisable();
void CtChatEditRecompute();

// Saved lines: a copy of the text (non-null, fatal otherwise) and its focus value.
void CtChatEditSaveLine(const char16_t* text, uint32_t value);
void CtChatEditSaveTarget(const char16_t* text, uint32_t value);
// The stored text into out (terminated) and its value; a text must be stored (fatal).
void CtChatEditLoadLine(TArray<char16_t>* out, uint32_t* value);
void CtChatEditLoadTarget(TArray<char16_t>* out, uint32_t* value);

// The candidates: encoded texts, each ended by its 0 word, the run ended by one more 0.
void CtChatEditGetCandidates(TArray<char16_t>* out);

// A whisper partner moves to the front (the least recent of 8 makes room). Names
// from servers and players pass the name rules first: others are refused (logged).
void CtChatEditAddPartner(const char16_t* name);
const char16_t* CtChatEditGetLastPartner();  // null when none

// The sent-line history; texts returned stay valid until the history changes.
void CtChatEditAddHistory(const char16_t* line);
const char16_t* CtChatEditHistoryBack();
const char16_t* CtChatEditHistoryForward();
void CtChatEditHistoryRest();

// The name's words up to the first one opening with '(' or '[', without trailing
// blanks, cut to capacity - 1 characters (all arguments non-null/nonzero, fatal otherwise).
void CtCopyPlayerName(char16_t* out, const char16_t* name, uint32_t capacity);

// 1 for a name a whisper may come from or go to: 1..19 characters that pass the name
// rules of some script.
uint32_t CtIsWhisperNameValid(const char16_t* name, uint32_t capacity);

// Connection events 38 and 44 recompute the candidates.
void CtChatEditOnConnEvent(const GcEventView& event);
