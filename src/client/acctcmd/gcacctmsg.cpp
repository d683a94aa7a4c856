// The authentication server's messages for the account commands (stored in the
// waiting command of their kind) and those outside any command (events and the note
// list). Every handler answers success; a message for no waiting command of its kind
// is logged and dropped.
#include <bit>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/acctcmd/gcacctcmd_internal.h"
#include "client/auth/gcauth.h"
#include "client/auth/gcauthmsg.h"
#include "client/conn/gcevent.h"

namespace {

constexpr uint32_t NoteListMax = 1024;  // the server cannot grow the list beyond this
constexpr uint32_t CatalogueFull = 10;  // result of a catalogue of more than 128 entries

std::vector<GcNote> g_notes;

#pragma pack(push, 1)
struct InTexts {  // 5
    uint32_t id, sequence;
    char16_t texts[188];
};
struct InTravel {  // 9
    uint32_t id, sequence, targetCode, b;
    ExeNetAddr address;
    uint32_t value;
};
struct InFriend {  // 10
    uint32_t id, sequence, value;
    char16_t name[20];
};
struct InNames {  // 11
    uint32_t id, value;
    char16_t first[20];
    char16_t second[20];
};
struct InNameText {  // 12
    uint32_t id, value;
    char16_t name[20];
    char16_t text[256];
};
struct InTwoTexts {  // 13
    uint32_t id, a, b;
    char16_t first[256];
    char16_t second[256];
};
struct InContent {  // 14
    uint32_t id, sequence, value, bytes;
    uint8_t pairs[32];
};
struct InNote {  // 16, 18
    uint32_t id, value, packedTime;
    uint8_t key[16];
    char16_t first[20];
    char16_t second[20];
    char16_t text[256];
};
struct InWord {  // 19
    uint32_t id, code;
};
struct InDistrict {  // 26
    uint32_t id, sequence, copies;
    uint32_t entries[11][2];  // {index, count}
};
struct InSeqWords {  // 28 {value}, 29 {two values}, 30 {w1..w5, float, w6, w7}, 38 {value}
    uint32_t id, sequence, words[8];
};
struct InBlocks {  // 31
    uint32_t id, sequence, countA;
    uint8_t blockA[64];
    uint32_t countB;
    uint8_t blockB[64];
};
struct InNotice {  // 32, 33
    uint32_t id, value, b, c, d;
    char16_t name[20];
};
struct InEntry {  // 35
    uint32_t id, sequence, value;
    uint32_t groups[3][4];
    char16_t text[16];
};
struct InPhone {  // 36
    uint32_t id, sequence, first, second;
    char16_t text4[4];
    char16_t text20[20];
    char16_t text16[16];
};
#pragma pack(pop)
static_assert(sizeof(InTexts) == 384 && sizeof(InTravel) == 44 && sizeof(InFriend) == 52);
static_assert(sizeof(InNote) == 620 && sizeof(InDistrict) == 100 && sizeof(InBlocks) == 144);
static_assert(sizeof(InEntry) == 92 && sizeof(InPhone) == 96 && sizeof(InNotice) == 60);

template <class T>
T Read(const void* record) {
    T value;
    std::memcpy(&value, record, sizeof value);
    return value;
}

// The waiting command of one of the kinds, or null with a log line.
GcAcctCmd* Waiting(const char* operation, uint32_t sequence, std::initializer_list<uint32_t> kinds,
                   bool anyState = false) {
    GcCmd* cmd = GcCmdFind(sequence);
    bool kindOk = false;
    for (uint32_t kind : kinds) kindOk |= cmd && cmd->KindNumber() == kind;
    if (kindOk && cmd->result == GcResultOk && (anyState || cmd->state == GcCmdSent))
        return static_cast<GcAcctCmd*>(cmd);
    LogPrintfA(2, "%s: no waiting command for sequence %u, message dropped", operation, sequence);
    return nullptr;
}

void Finish(GcAcctCmd* cmd, uint32_t result) {
    cmd->state = GcCmdDone;
    cmd->result = result;
}

void CopyUnits(char16_t* out, const char16_t* in, uint32_t units) {
    std::memcpy(out, in, 2 * size_t(units));
    out[units - 1] = 0;
}

uint32_t OnTexts(const void* record, void*) {
    const auto r = Read<InTexts>(record);
    if (GcAcctCmd* cmd = Waiting("GcAcctOnAddress", r.sequence, {10})) {
        std::memcpy(cmd->As<GcPayloadAddress>()->texts, r.texts, sizeof r.texts);
        Finish(cmd, GcResultOk);
    }
    return 1;
}

uint32_t OnTravel(const void* record, void*) {
    const auto r = Read<InTravel>(record);
    if (GcAcctCmd* cmd = Waiting("GcAcctOnTravel", r.sequence, {15}, true)) {
        auto* p = cmd->As<GcPayloadTravel>();
        p->targetCode = r.targetCode;
        p->b = r.b;
        p->address = r.address;
        p->replyValue = r.value;
        Finish(cmd, GcResultOk);
    }
    return 1;
}

uint32_t OnFriend(const void* record, void*) {
    const auto r = Read<InFriend>(record);
    if (!Waiting("GcAcctOnFriend", r.sequence, {22})) return 1;
    GcPayloadFriend notice{};
    notice.kind = r.value;
    CopyUnits(notice.secondName, r.name, 20);
    GcPostEvent(GcEvtFriend, 0, &notice, sizeof notice);
    return 1;
}

uint32_t OnNames(const void* record, void*) {
    const auto r = Read<InNames>(record);
    struct {
        char16_t first[20];
        char16_t second[20];
        uint32_t value;
    } payload{};
    static_assert(sizeof payload == 84);
    CopyUnits(payload.first, r.first, 20);
    CopyUnits(payload.second, r.second, 20);
    payload.value = r.value;
    GcPostEvent(GcEvtNames, 0, &payload, sizeof payload);
    return 1;
}

uint32_t OnNameText(const void* record, void*) {
    const auto r = Read<InNameText>(record);
    uint32_t length = 0;
    while (length < 255 && r.text[length]) ++length;
    // {value, name[20], text and its terminator}; the size is the text's bytes + 46.
    std::vector<uint8_t> payload(2 * size_t(length + 1) + 46, 0);
    std::memcpy(payload.data(), &r.value, 4);
    std::memcpy(payload.data() + 4, r.name, 38);
    std::memcpy(payload.data() + 44, r.text, 2 * size_t(length));
    GcPostEvent(GcEvtText, 0, payload.data(), uint32_t(payload.size()));
    return 1;
}

void PostTexts(uint32_t a, uint32_t b, const char16_t* first, const char16_t* second) {
    GcTextsPayload payload{};
    payload.a = a;
    payload.b = b;
    if (first) CopyUnits(payload.first, first, 256);
    if (second) CopyUnits(payload.second, second, 256);
    GcPostEvent(GcEvtTexts, 0, &payload, sizeof payload);
}

uint32_t OnTwoTexts(const void* record, void*) {
    const auto* r = static_cast<const InTwoTexts*>(record);
    uint32_t a, b;
    std::memcpy(&a, &r->a, 4);
    std::memcpy(&b, &r->b, 4);
    PostTexts(a, b, r->first, r->second);
    return 1;
}

uint32_t OnContent(const void* record, void*) {
    const auto r = Read<InContent>(record);
    GcAcctCmd* cmd = Waiting("GcAcctOnContentList", r.sequence, {11});
    if (!cmd) return 1;
    auto* p = cmd->As<GcPayloadContent>();
    p->value = r.value;
    p->pairCount = r.bytes / 4;
    for (uint32_t k = 0; k < p->pairCount && k < 8; ++k) {
        uint16_t halves[2];
        std::memcpy(halves, r.pairs + 4 * k, 4);
        p->pairs[k][0] = halves[0];
        p->pairs[k][1] = halves[1];
    }
    Finish(cmd, GcResultOk);
    return 1;
}

uint32_t OnNote(const void* record, void*) {
    const auto r = Read<InNote>(record);
    if (g_notes.size() >= NoteListMax) {
        LogPrintfA(2, "GcAcctOnNote: note list holds %u notes, note dropped", NoteListMax);
        return 1;
    }
    GcNote note{};
    std::memcpy(note.key, r.key, 16);
    note.value = r.value;
    CopyUnits(note.firstName, r.first, 20);
    CopyUnits(note.secondName, r.second, 20);
    CopyUnits(note.text, r.text, GcNoteTextUnits);
    const uint64_t day = r.packedTime & 0xFFFF, minute = r.packedTime >> 16;
    note.time = ((day + 109207) * 1440 + minute) * 600000000ull;
    g_notes.push_back(note);
    if (r.id == 18) GcPostEvent(GcEvtNoteAdded, 0, note.key, sizeof note.key);
    return 1;
}

uint32_t OnNoteNotice(const void* record, void*) {
    const auto r = Read<InWord>(record);
    if (r.code) {
        PostTexts(r.code, 0, nullptr, nullptr);
    } else if (!g_notes.empty()) {
        const uint32_t count = uint32_t(g_notes.size());
        GcPostEvent(GcEvtNoteCount, 0, &count, sizeof count);
    }
    return 1;
}

uint32_t OnAccount(const void* record, void*) {
    const auto r = Read<GcAuthInAccount>(record);
    // The login's own reply reaches this handler too: only a play command takes it.
    GcCmd* cmd = GcCmdFind(r.sequence);
    if (!cmd || cmd->KindNumber() != 17 || cmd->state != GcCmdSent || cmd->result != GcResultOk) return 1;
    std::memcpy(static_cast<GcAcctCmd*>(cmd)->As<GcPayloadPlay>()->characterId, r.characterId, 16);
    return 1;
}

uint32_t OnDistrict(const void* record, void*) {
    const auto r = Read<InDistrict>(record);
    GcAcctCmd* cmd = Waiting("GcAcctOnDistrictCounts", r.sequence, {14}, true);
    if (!cmd) return 1;
    auto* p = cmd->As<GcPayloadDistrict>();
    for (uint32_t k = 0; k < r.copies && k < 11; ++k) {
        p->total += r.entries[k][1];
        if (r.entries[k][0] < 11) p->counts[r.entries[k][0]] = r.entries[k][1];
    }
    Finish(cmd, GcResultOk);
    return 1;
}

uint32_t OnStoreValue(const void* record, void*) {  // 28
    const auto r = Read<InSeqWords>(record);
    if (GcAcctCmd* cmd = Waiting("GcAcctOnStoreValue", r.sequence, {30, 31, GcKindStoreOrder}))
        std::memcpy(cmd->payload.data() + 4, &r.words[0], 4);
    return 1;
}

uint32_t OnCatalogueDone(const void* record, void*) {  // 29
    const auto r = Read<InSeqWords>(record);
    if (GcAcctCmd* cmd = Waiting("GcAcctOnCatalogueDone", r.sequence, {29})) {
        std::memcpy(cmd->As<GcPayloadCatalogue>()->values, r.words, 8);
        Finish(cmd, GcResultOk);
    }
    return 1;
}

uint32_t OnStoreWords(const void* record, void*) {  // 30
    const auto r = Read<InSeqWords>(record);
    GcAcctCmd* cmd = Waiting("GcAcctOnStoreWords", r.sequence, {GcKindStoreOrder, 33, 35});
    if (!cmd) return 1;
    uint32_t* w = cmd->KindNumber() == 35 ? cmd->As<GcPayloadQuote>()->words : cmd->As<GcPayloadWords>()->words;
    const float negated = -std::bit_cast<float>(r.words[5]);
    w[0] = r.words[0];
    w[1] = r.words[2];
    w[2] = cmd->KindNumber() == 35 ? 0 : r.words[1];
    w[3] = r.words[3];
    w[4] = r.words[4];
    w[5] = std::bit_cast<uint32_t>(negated);
    w[6] = r.words[6];
    w[7] = r.words[7];
    return 1;
}

uint32_t OnQuoteBlocks(const void* record, void*) {  // 31
    const auto r = Read<InBlocks>(record);
    if (GcAcctCmd* cmd = Waiting("GcAcctOnQuoteBlocks", r.sequence, {35})) {
        auto* p = cmd->As<GcPayloadQuote>();
        p->value = r.countA;
        std::memcpy(p->blockB, r.blockB, 4 * size_t(r.countB));
        std::memcpy(p->blockA, r.blockA, 4 * size_t(r.countA));
    }
    return 1;
}

uint32_t OnNotice(const void* record, void*) {  // 32, 33
    const auto r = Read<InNotice>(record);
    struct {
        char16_t name[20];
        uint32_t value, c, d, b;
    } payload{};
    static_assert(sizeof payload == 56);
    CopyUnits(payload.name, r.name, 20);
    payload.value = r.value;
    payload.c = r.c;
    payload.d = r.d;
    payload.b = r.b;
    GcPostEvent(r.id == 32 ? GcEvtNotice40 : GcEvtNotice41, 0, &payload, sizeof payload);
    return 1;
}

uint32_t OnCatalogueEntry(const void* record, void*) {  // 35
    const auto r = Read<InEntry>(record);
    GcAcctCmd* cmd = Waiting("GcAcctOnCatalogueEntry", r.sequence, {29});
    if (!cmd) return 1;
    auto* p = cmd->As<GcPayloadCatalogue>();
    if (p->count >= GcStoreMaxEntries) {
        LogPrintfA(2, "GcAcctOnCatalogueEntry: more than %u entries, catalogue ended", GcStoreMaxEntries);
        Finish(cmd, CatalogueFull);
        return 1;
    }
    const uint32_t n = p->count;
    p->entryValues[n] = r.value;
    for (uint32_t g = 0; g < 3; ++g)
        for (uint32_t j = 0; j < 4; ++j) p->tables[g][j][n] = r.groups[g][j];
    CopyUnits(p->text, r.text, 16);
    p->count = n + 1;
    return 1;
}

uint32_t OnPhone(const void* record, void*) {  // 36
    const auto r = Read<InPhone>(record);
    if (GcAcctCmd* cmd = Waiting("GcAcctOnPhoneQuery", r.sequence, {34})) {
        auto* p = cmd->As<GcPayloadPhoneQuery>();
        p->first = r.first;
        p->second = r.second;
        CopyUnits(p->text4, r.text4, 4);
        CopyUnits(p->text20, r.text20, 20);
        CopyUnits(p->text16, r.text16, 16);
    }
    return 1;
}

uint32_t OnOffer(const void* record, void*) {  // 38
    const auto r = Read<InSeqWords>(record);
    if (GcAcctCmd* cmd = Waiting("GcAcctOnPurchaseOffer", r.sequence, {37}))
        cmd->As<GcPayloadWord>()->value = r.words[0];
    return 1;
}

struct Row {
    uint32_t id;
    MsgHandler handler;
};
constexpr Row Rows[] = {
    {5, OnTexts},         {9, OnTravel},         {10, OnFriend},      {11, OnNames},      {12, OnNameText},
    {13, OnTwoTexts},     {14, OnContent},       {16, OnNote},        {17, OnAccount},    {18, OnNote},
    {19, OnNoteNotice},   {26, OnDistrict},      {28, OnStoreValue},  {29, OnCatalogueDone},
    {30, OnStoreWords},   {31, OnQuoteBlocks},   {32, OnNotice},      {33, OnNotice},     {35, OnCatalogueEntry},
    {36, OnPhone},        {38, OnOffer},
};

}  // namespace

void GcAcctCmdRegister() {
    for (const Row& row : Rows) GcAuthSetMessageHandler(row.id, row.handler);
}

void GcAcctCmdRelease() {
    for (const Row& row : Rows) GcAuthSetMessageHandler(row.id, nullptr);
}

uint32_t GcGetNote(const uint8_t key[16], GcNote* out) {
    ED_ASSERT_MSG(out, "GcGetNote without an output record");
    for (const GcNote& note : g_notes)
        if (std::memcmp(note.key, key, 16) == 0) {
            *out = note;
            return 1;
        }
    return 0;
}

uint32_t GcGetNoteCount() { return uint32_t(g_notes.size()); }

void GcNoteListClear() { g_notes.clear(); }
