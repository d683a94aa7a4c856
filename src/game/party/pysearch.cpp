// The party-search mirror: messages 473 to 478 and 480, the getters and the five
// requests. Entry indices are the server's 16-bit numbers, so the table stays
// within 65536 slots; an index the table lacks is dropped with a line.
#include <cstring>
#include <iterator>

#include "base/diag/log.h"
#include "client/catalog/catalog.h"
#include "game/party/py_internal.h"

using namespace PartyClient;

namespace {

#pragma pack(push, 1)
// ReadSearchWords zero-fills this, so words a short message does not carry read as 0.
struct SearchWords {
    uint32_t msg, w[3];
};
// 475: index, district, language, party size, second count, category, flags, text,
// name, primary, secondary, level, order value.
struct MsgEntry {
    // Packed to match the record byte for byte, because OnEntry copies it in one memcpy.
    uint32_t msg, index, district, language, partySize, secondCount, category, flags;
    char16_t text[32];
    char16_t name[20];
    uint32_t primary, secondary, level, order;
};
#pragma pack(pop)
// Eight words come before the text (32 bytes), then 32 and 20 two-byte characters (64 and 40),
// then four words (16), 152 bytes in all.
static_assert(sizeof(MsgEntry) == 32 + 64 + 40 + 16);

// count may be at most 3, the size of w. A count of 2 copies 12 bytes and leaves w[2] at 0.
SearchWords ReadSearchWords(const void* record, uint32_t count) {
    SearchWords m{};
    std::memcpy(&m, record, 4 + 4 * count);
    return m;
}

SearchState& S() { return Get()->search; }

// Null both for an index past the table and for a slot whose entry was removed, so callers need
// one test for either case.
PyCliSearchEntry* Entry(uint32_t index) {
    auto& entries = S().entries;
    return index < entries.size() ? entries[index].get() : nullptr;
}

// A number past the stored words reads as clear. For example, n = 40 tests bit 8 of word 1.
bool Bit(const BitArray& set, uint32_t n) { return n / 32 < set.Count() && (set[n / 32] >> (n % 32)) & 1; }
// Clearing past the stored words is skipped, since Bit already reads those numbers as clear.
void SetBit(BitArray* set, uint32_t n, bool on) {
    if (on || n / 32 < set->Count()) BitArraySetField(set, n, 1, on ? 1 : 0);
}

// Payload of notification 0x10000133. Mask bit 1 stands for the two counts, 2 for flags and 4 for
// category; 0 is sent when message 475 replaced the whole entry.
struct EntryChange {
    const PyCliSearchEntry* entry;
    uint32_t mask;
};

uint32_t OnEntry(const void* record, void*) {
    MsgEntry m;
    std::memcpy(&m, record, sizeof m);
    auto& entries = S().entries;
    // Index 9 with 4 slots grows the table to 10 and leaves slots 4 to 8 null, which Entry reports
    // as absent.
    if (entries.size() <= m.index) entries.resize(m.index + 1);
    const bool existed = entries[m.index] != nullptr;
    if (!existed) entries[m.index] = std::make_unique<PyCliSearchEntry>();
    // The record sits on the heap and is overwritten in place, so pointers handed out earlier
    // survive both an update and growth of the table.
    PyCliSearchEntry* e = entries[m.index].get();
    *e = {m.index, m.category, m.flags, m.district, m.language, m.partySize, m.secondCount, {}, {}, m.primary,
          m.secondary, m.level, m.order};
    std::memcpy(e->text, m.text, sizeof e->text);
    std::memcpy(e->name, m.name, sizeof e->name);
    // The wire text may fill its whole array, so the last character of each is given up for a
    // terminator.
    e->text[31] = e->name[19] = 0;
    if (existed) {
        const EntryChange change{e, 0};
        NotifyRecord(0x10000133, &change);
    } else {
        NotifyRecord(0x10000130, e);
    }
    return 1;
}

// The link sets are relative to the own index, so they are emptied whenever this message arrives,
// even if it repeats the same index.
uint32_t OnOwn(const void* record, void*) {
    SearchState& s = S();
    s.ownIndex = ReadSearchWords(record, 1).w[0];
    s.outgoing.Truncate(0);
    s.incoming.Truncate(0);
    Notify(0x10000131, {s.ownIndex});
    return 1;
}

// 473 adds and 474 removes a link from entry a to entry b; only links of the own
// advertisement are kept.
uint32_t Link(const void* record, bool on) {
    const SearchWords m = ReadSearchWords(record, 2);
    SearchState& s = S();
    // Both ends must be in the table, or the link is ignored without a notification.
    if (!Entry(m.w[0]) || !Entry(m.w[1])) return 1;
    // A link from the own entry is outgoing and one to it is incoming. Either way the notification
    // carries the other end's index, and it is sent even if the bit already had that value.
    if (m.w[0] == s.ownIndex) {
        SetBit(&s.outgoing, m.w[1], on);
        Notify(on ? 0x10000136 : 0x10000135, {m.w[1]});
    } else if (m.w[1] == s.ownIndex) {
        SetBit(&s.incoming, m.w[0], on);
        Notify(on ? 0x10000134 : 0x10000135, {m.w[0]});
    }
    return 1;
}
uint32_t OnLink(const void* record, void*) { return Link(record, true); }
uint32_t OnUnlink(const void* record, void*) { return Link(record, false); }

uint32_t OnRemove(const void* record, void*) {
    const uint32_t index = ReadSearchWords(record, 1).w[0];
    SearchState& s = S();
    if (!Entry(index)) {
        LogPrintfA(2, "PyCliSearchOnRemove: no search entry at %u, message dropped", index);
        return 1;
    }
    // Links are cleared and reported while the entry still exists. Without this, a later entry
    // given the same index would inherit the old link bits.
    if (Bit(s.outgoing, index) || Bit(s.incoming, index)) {
        SetBit(&s.outgoing, index, false);
        SetBit(&s.incoming, index, false);
        Notify(0x10000135, {index});
    }
    s.entries[index].reset();
    Notify(0x10000132, {index});
    return 1;
}

// Notifies even when both counts are unchanged, unlike OnCategory.
uint32_t OnCounts(const void* record, void*) {
    const SearchWords m = ReadSearchWords(record, 3);
    PyCliSearchEntry* e = Entry(m.w[0]);
    if (!e) return 1;
    e->partySize = m.w[1];
    e->secondCount = m.w[2];
    const EntryChange change{e, 1};
    NotifyRecord(0x10000133, &change);
    return 1;
}

uint32_t OnCategory(const void* record, void*) {
    const SearchWords m = ReadSearchWords(record, 3);
    PyCliSearchEntry* e = Entry(m.w[0]);
    if (!e) return 1;
    // Collects what really changed: a new category and new flags give 6, and a message that
    // repeats both values gives 0 and no notification.
    uint32_t mask = 0;
    if (e->category != m.w[1]) e->category = m.w[1], mask |= 4;
    if (e->flags != m.w[2]) e->flags = m.w[2], mask |= 2;
    if (mask) {
        const EntryChange change{e, mask};
        NotifyRecord(0x10000133, &change);
    }
    return 1;
}

const CatRoute kSearchRoutes[] = {
    {473, &OnLink}, {474, &OnUnlink}, {475, &OnEntry}, {476, &OnOwn},
    {477, &OnRemove}, {478, &OnCounts}, {480, &OnCategory},
};

}  // namespace

namespace PartyClient {

void SearchClear(Context* c) { c->search.entries.clear(); }
void SearchInstallRoutes() { CatGameRoutesInstall(kSearchRoutes, uint32_t(std::size(kSearchRoutes))); }

}  // namespace PartyClient

// The pointer holds until the entry is removed or the table is cleared.
const PyCliSearchEntry* PyCliGetSearchEntry(uint32_t index) { return Entry(index); }

// Start with *cursor at 0. Empty slots are skipped and the cursor ends one past the returned
// entry: with slots null, A, null, B it returns A (cursor 2), B (cursor 4), then null.
const PyCliSearchEntry* PyCliNextSearchEntry(uint32_t* cursor) {
    const auto& entries = S().entries;
    while (*cursor < entries.size())
        if (const PyCliSearchEntry* e = entries[(*cursor)++].get()) return e;
    return nullptr;
}

uint32_t PyCliGetOwnSearchIndex() { return S().ownIndex; }
bool PyCliSearchOwnLinksTo(uint32_t index) { return Bit(S().outgoing, index); }
bool PyCliSearchLinksToOwn(uint32_t index) { return Bit(S().incoming, index); }

void PyCliSearchPost(uint32_t category, const char16_t* text, uint32_t entryIndex) {
    if (!PyCliIsLeader()) return;
    // The layout needs no packing: 4 + 4 + 64 + 4 bytes leave no gaps. The category is cut to its
    // low byte, and an index without an entry is sent as 0.
    struct {
        uint32_t msg, category;
        char16_t text[32];
        uint32_t index;
    } m{174, category & 0xFF, {}, Entry(entryIndex) ? entryIndex : 0};
    // Stops after 31 characters, so the zero-filled last one stays as terminator. A null text is
    // sent as an empty one.
    for (uint32_t k = 0; text && k < 31 && text[k]; ++k) m.text[k] = text[k];
    SendRecord(&m, sizeof m);
}
void PyCliSearchWithdraw() {
    if (PyCliIsLeader()) Send({175});
}
// Unlike posting and withdrawing, this does not ask for party leadership, only for a known entry.
void PyCliSearchSend176(uint32_t entryIndex) {
    if (Entry(entryIndex)) Send({176, entryIndex});
}
void PyCliSearchSend177(uint32_t entryIndex) {
    if (Entry(entryIndex)) Send({177, entryIndex});
}
// An own index of 0 counts as having no advertisement, and nothing is sent.
void PyCliSearchSetCategory(uint32_t category) {
    if (S().ownIndex != 0) Send({178, category & 0xFF});
}
