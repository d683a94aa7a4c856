// The chat filter lists: chat text is cleaned first by the built-in word table of the
// shared rules, then by words read from the filter file the authentication server
// delivers (archive file 10) and from the player's own "ChatFilter.ini": Censor words
// are masked with '-', a Suppress word empties the whole text. The lists are
// process-wide, loaded once after the server's file has arrived; game thread only.
#pragma once
#include <cstdint>

// Level 0 changes nothing; levels 1..3 run the built-in filter, then the lists.
void CtFilterText(char16_t* text, uint32_t level);
void CtFilterApplyLists(char16_t* text);

// The section and values of a filter file.
constexpr char16_t CtFilterSection[] = u"ChatFilter";
constexpr char16_t CtFilterLocalFile[] = u"ChatFilter.ini";

// Tests: forgets the loaded lists.
void CtFilterResetForTest();
