// Between the account commands' files: the payload records the commands post, the
// one command class every kind shares, and a writer of outgoing records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/acctcmd/gcacctcmd.h"
#include "client/conn/gccmd.h"

constexpr uint32_t GcKindStoreOrder = 32;

// ---- payloads (result word first), little-endian, natural alignment ----
struct GcPayloadEmail {  // kind 2, event 16
    uint32_t result;
    char16_t current[64];
    char16_t next[64];
};
struct GcPayloadText64 {  // kinds 4 and 5, events 18 and 19
    uint32_t result;
    char16_t text[64];
};
struct GcPayloadAddress {  // kind 10, event 24: texts of 28, 28, 32, 32, 12, 28, 28
    uint32_t result;
    char16_t texts[188];
};
struct GcPayloadContent {  // kind 11, event 25
    uint32_t result, value, pairCount;
    uint32_t pairs[8][2];
};
struct GcPayloadName {  // kind 12, event 33
    uint32_t result;
    char16_t name[20];
};
struct GcPayloadDistrict {  // kind 14, event 27
    uint32_t result, firstValue, mapId, thirdValue, total, counts[11];
};
struct GcPayloadTravel {  // kind 15, event 29
    uint32_t result, targetCode, b, c;
    int32_t region;
    uint32_t value;
    uint8_t characterId[16];
    uint8_t secondId[16];
    ExeNetAddr address;
    uint32_t replyValue;
};
struct GcPayloadGameConnect {  // kind 16, event 30
    uint32_t result, a, b;
    ExeNetAddr address;
    uint32_t c, d, e;
};
struct GcPayloadPlay {  // kind 17, event 35
    uint32_t result;
    char16_t name[20];
    uint8_t characterId[16];
    ExeNetAddr address;
    uint32_t value;
};
struct GcPayloadCreate {  // kind 18, event 36
    uint32_t result, appearanceSize;
    char16_t name[20];
    uint8_t appearance[64];
};
struct GcPayloadRename {  // kind 19, events 37 and 203
    uint32_t result;
    char16_t newName[20];
    char16_t oldName[20];
};
struct GcPayloadFriend {  // kind 22, event 38
    uint32_t result, kind;
    char16_t firstName[20];
    char16_t secondName[20];
};
struct GcPayloadCatalogue {  // kind 29, event 56
    uint32_t result, values[2], count;
    uint32_t entryValues[GcStoreMaxEntries];
    uint32_t tables[3][4][GcStoreMaxEntries];
    uint8_t unused[128];
    char16_t text[16];
    uint8_t zero[3936];
};
struct GcPayloadWord {  // kinds 30, 31 (event 55), 37 (event 193)
    uint32_t result, value;
};
struct GcPayloadWords {  // kinds 32, 33: events 59, 201
    uint32_t result, words[8];
};
struct GcPayloadPhoneQuery {  // kind 34, event 190
    uint32_t result, first, second;
    char16_t text4[4];
    char16_t text20[20];
    char16_t text16[16];
};
struct GcPayloadQuote {  // kind 35, event 60
    uint32_t result, words[8], value;
    uint8_t blockB[64];
    uint8_t blockA[64];
};
static_assert(sizeof(GcPayloadEmail) == 260 && sizeof(GcPayloadText64) == 132 && sizeof(GcPayloadAddress) == 380);
static_assert(sizeof(GcPayloadContent) == 76 && sizeof(GcPayloadName) == 44 && sizeof(GcPayloadDistrict) == 64);
static_assert(sizeof(GcPayloadTravel) == 84 && sizeof(GcPayloadGameConnect) == 48 && sizeof(GcPayloadPlay) == 88);
static_assert(sizeof(GcPayloadCreate) == 112 && sizeof(GcPayloadRename) == 84 && sizeof(GcPayloadFriend) == 88);
static_assert(sizeof(GcPayloadCatalogue) == 10768 && sizeof(GcPayloadWord) == 8 && sizeof(GcPayloadWords) == 36);
static_assert(sizeof(GcPayloadPhoneQuery) == 92 && sizeof(GcPayloadQuote) == 168);

// Packed records: u32 id, numbers as 4 bytes, blobs as they are, texts N units; in a
// fixed buffer large enough for every message of the channel that this module sends.
class GcRecordWriter {
public:
    static constexpr uint32_t Capacity = 4096;
    explicit GcRecordWriter(uint32_t id) { U32(id); }
    GcRecordWriter& U32(uint32_t v) { return Raw(&v, 4); }
    GcRecordWriter& Raw(const void* p, size_t n);
    GcRecordWriter& Zero(size_t n);
    // The text cut to units - 1 and zero-filled; lower folds ASCII letters.
    GcRecordWriter& Text(const char16_t* text, uint32_t units, bool lower = false);
    // count (128 x 4) and its array.
    GcRecordWriter& Words(uint32_t count, const uint32_t* words, uint32_t capacity);
    void Wipe();
    uint8_t bytes[Capacity];
    uint32_t size = 0;
};

// One command of any kind but the login. The payload is the block Complete posts;
// `out` is the message Send sends (built when the request is made, except where a
// kind fills it at send time); the other members are the fields kept outside it.
class GcAcctCmd : public GcCmd {
public:
    GcAcctCmd(uint32_t kind, uint32_t event, uint32_t payloadSize, uint32_t serverKind);
    ~GcAcctCmd() override;
    uint32_t Start() override;
    void Send() override;
    void Complete() override;
    void OnText(const char16_t* text) override;
    void OnAddress(const ExeNetAddr* address, uint32_t value) override;

    template <class T>
    T* As() {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return reinterpret_cast<T*>(payload.data());
    }

    uint32_t event;
    std::vector<uint8_t> payload;  // max_align_t-aligned storage from the allocator
    GcRecordWriter out{0};         // the packed record to send (id set by the kind)
    uint32_t digests[2][5] = {};   // kinds 2, 5: secrets
    uint32_t flag = 0;             // kind 2 deferred; kind 22 two names
    uint32_t value = 0;            // kind 28
    uint8_t creationValue[16] = {};
    uint8_t opening[64] = {};      // kind 16
    GcStoreOrder* order = nullptr; // kind 32: copied texts, wiped after sending
};

// The waiting command of that kind carrying the sequence, or null.
GcAcctCmd* GcAcctFindWaiting(uint32_t sequence, uint32_t kind);
// Runs the queue for a new command; the pump's head.
uintptr_t GcAcctQueue(GcAcctCmd* cmd);

// Copies at most units - 1 characters and zero-fills the rest.
void GcCopyText(char16_t* out, const char16_t* text, uint32_t units, bool lower = false);

// The store order's message 54, sent with its two secret texts encrypted (gcacctstore.cpp).
void GcAcctStoreSend(GcAcctCmd* cmd);
// Wipes and frees the order's copy.
void GcAcctStoreFree(GcAcctCmd* cmd);
GcAcctCmd* GcAcctNew(uint32_t kind, uint32_t event, uint32_t payloadSize, uint32_t messageId);
void GcAcctAppend(GcAcctCmd* cmd, const GcRecordWriter& w);
