// The party-search mirror: the advertisements the game server announces (one record
// per entry index), the own advertisement's index and the two link sets, applied
// from the server's messages 473 to 480, and the five search requests. Game thread
// only; the state is part of the party context (pycli.h).
#pragma once
#include <cstdint>

struct PyCliSearchEntry {
    uint32_t index;
    uint32_t category;
    uint32_t flags;
    uint32_t district;
    uint32_t language;
    uint32_t partySize;
    uint32_t secondCount;
    char16_t text[32];
    char16_t name[20];
    uint32_t primary;
    uint32_t secondary;
    uint32_t level;
    uint32_t order;
};

const PyCliSearchEntry* PyCliGetSearchEntry(uint32_t index);
const PyCliSearchEntry* PyCliNextSearchEntry(uint32_t* cursor);
uint32_t PyCliGetOwnSearchIndex();
bool PyCliSearchOwnLinksTo(uint32_t index);
bool PyCliSearchLinksToOwn(uint32_t index);

void PyCliSearchPost(uint32_t category, const char16_t* text, uint32_t entryIndex);
void PyCliSearchWithdraw();
void PyCliSearchSend176(uint32_t entryIndex);
void PyCliSearchSend177(uint32_t entryIndex);
void PyCliSearchSetCategory(uint32_t category);
