// The store's kinds (28 to 36): their requests and the order's message 54, whose
// two secret texts travel only inside the encrypted block.
#include <cstring>
#include <string.h>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/edreport.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/acctcmd/gcacctcmd_internal.h"
#include "client/auth/gcauth.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/oaep/tvncrypt.h"

namespace {

constexpr uint32_t KindCheck = 28, KindCatalogue = 29, KindAccountCreate = 30, KindAccountLogin = 31;
constexpr uint32_t KindPhonePay = 33, KindPhoneQuery = 34, KindCartQuote = 35, KindClose = 36;

// The order's texts in argument order; 5 and 13 are the secret ones.
constexpr uint32_t OrderUnits[14] = {64, 64, 28, 4, 4, 32, 12, 8, 32, 28, 64, 64, 10, 6};
// Indexes into OrderUnits and GcStoreOrder::texts. Message 54 carries the twelve other texts in
// argument order, so their sizes must match row O54 in gcauthdefs.cpp: 64, 64, 28, 4, 4, 12, 8,
// 32, 28, 64, 64, 10.
constexpr uint32_t SecretFirst = 5, SecretSecond = 13, Expiry = 7;
// Sizes in char16_t units of the sixteen texts of message 31; row O31 in gcauthdefs.cpp has the
// same sizes in the same order after its six words, and the two must change together.
constexpr uint32_t AccountUnits[16] = {64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64};

// Allocates the full field size whatever the text's length, so GcAcctStoreFree can wipe the whole
// buffer knowing only OrderUnits. The caller owns the result.
char16_t* CopyOf(const char16_t* text, uint32_t units) {
    auto* copy = new char16_t[units];
    GcCopyText(copy, text, units);
    return copy;
}

// A count of 0 still yields one zeroed element and skips the memcpy, because words may be null
// then.
uint32_t* CopyOf(const uint32_t* words, uint32_t count) {
    auto* copy = new uint32_t[count ? count : 1]();
    if (count) std::memcpy(copy, words, 4 * size_t(count));
    return copy;
}

}  // namespace

uintptr_t GcCmdStoreCheck(uint32_t value) {
    GcAcctCmd* cmd = GcAcctNew(KindCheck, GcEvtStoreAccount, 4, 29);
    cmd->value = value;
    GcAcctAppend(cmd, GcRecordWriter(0).U32(value));
    return GcAcctQueue(cmd);
}

// Any non-zero secondForm selects message 48, zero selects 39. Both rows hold a single U32, so
// nothing is appended.
uintptr_t GcCmdStoreCatalogue(uint32_t secondForm) {
    return GcAcctQueue(GcAcctNew(KindCatalogue, GcEvtStoreCatalogue, sizeof(GcPayloadCatalogue), secondForm ? 48 : 39));
}

// A null values array is sent as five zeros. The writer is wiped only after GcAcctAppend has read
// it.
uintptr_t GcCmdStoreAccountCreate(const uint32_t values[5], const char16_t* const texts[16]) {
    GcAcctCmd* cmd = GcAcctNew(KindAccountCreate, GcEvtStoreAccount, sizeof(GcPayloadWord), 31);
    GcRecordWriter w(0);
    for (uint32_t k = 0; k < 5; ++k) w.U32(values ? values[k] : 0);
    for (uint32_t k = 0; k < 16; ++k) w.Text(texts ? texts[k] : nullptr, AccountUnits[k]);
    GcAcctAppend(cmd, w);
    w.Wipe();
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdStoreAccountLogin(const char16_t* name, const char16_t* code) {
    GcAcctCmd* cmd = GcAcctNew(KindAccountLogin, GcEvtStoreAccount, sizeof(GcPayloadWord), 36);
    GcRecordWriter w(0);
    w.Text(name, 64).Text(code, 16);
    GcAcctAppend(cmd, w);
    w.Wipe();
    return GcAcctQueue(cmd);
}

// The order is deep-copied because GcAcctStoreSend builds the message later: the caller's arrays
// and texts need not outlive this call. No record is appended here, unlike in the other requests
// that carry arguments.
uintptr_t GcCmdStoreOrder(const GcStoreOrder* order) {
    ED_ASSERT_MSG(order && order->count <= GcStoreMaxEntries, "GcCmdStoreOrder: more than 128 lines");
    ED_ASSERT(order->count == 0 || (order->productIds && order->quantities));
    auto* cmd = new GcAcctCmd(GcKindStoreOrder, GcEvtStoreOrder, sizeof(GcPayloadWords), GcServerAuth);
    auto* copy = new GcStoreOrder{};
    copy->count = order->count;
    copy->productIds = CopyOf(order->productIds, order->count);
    copy->quantities = CopyOf(order->quantities, order->count);
    std::memcpy(copy->values, order->values, sizeof copy->values);
    for (uint32_t k = 0; k < 14; ++k) {
        const char16_t* text = order->texts[k] ? order->texts[k] : u"";
        // Declared outside the if because text may point at it until CopyOf below has run.
        char16_t expiry[8];
        // text[0] is tested first so that text[1] is not read beyond an empty string's terminator.
        if (k == Expiry && text[0] && text[1] == u'/') {
            // A one-digit month gets its leading zero: "3/09" is sent as "03/09".
            expiry[0] = u'0';
            StrCopy(expiry + 1, text, 7);
            text = expiry;
        }
        copy->texts[k] = CopyOf(text, OrderUnits[k]);
    }
    // Sizes are in bytes, two per unit: 64 for the first text and 12 for the second.
    EdSecretAdd(copy->texts[SecretFirst], 2 * OrderUnits[SecretFirst]);
    EdSecretAdd(copy->texts[SecretSecond], 2 * OrderUnits[SecretSecond]);
    cmd->order = copy;
    return GcAcctQueue(cmd);
}

// Builds message 54 from the copied order and then frees that copy, so a command can be sent only
// once; a second call would find no order.
void GcAcctStoreSend(GcAcctCmd* cmd) {
    const GcStoreOrder* o = cmd->order;
    ED_ASSERT(o);
    auto* p = cmd->As<GcPayloadWords>();
    std::memset(p->words, 0, sizeof p->words);
    uint8_t block[TvnModulusBytes];
    TvnEncryptCredentials(sizeof block, block, o->texts[SecretFirst], o->texts[SecretSecond]);
    GcRecordWriter w(54);
    w.U32(cmd->sequence);
    for (uint32_t value : o->values) w.U32(value);
    w.Raw(block, sizeof block);
    // The field that would carry the first secret text stays empty: both travel
    // only inside the block.
    w.Text(u"", OrderUnits[SecretFirst]);
    for (uint32_t k = 0; k < 14; ++k)
        if (k != SecretFirst && k != SecretSecond) w.Text(o->texts[k], OrderUnits[k]);
    // Both arrays carry their own count in the message, hence o->count is passed twice.
    w.Words(o->count, o->productIds, GcStoreMaxEntries).Words(o->count, o->quantities, GcStoreMaxEntries);
    GcAuthSendPacked(w.size, w.bytes);
    w.Wipe();
    GcAcctStoreFree(cmd);
}

// Relies on every text being a non-null buffer of OrderUnits[k] units, as GcCmdStoreOrder
// allocates them. Clearing cmd->order at the end makes a second call harmless.
void GcAcctStoreFree(GcAcctCmd* cmd) {
    GcStoreOrder* o = cmd->order;
    if (!o) return;
    for (uint32_t k = 0; k < 14; ++k) {
        auto* text = const_cast<char16_t*>(o->texts[k]);
        // explicit_bzero, because a compiler may drop a plain memset on memory that is about to be
        // freed.
        explicit_bzero(text, 2 * size_t(OrderUnits[k]));
        if (k == SecretFirst || k == SecretSecond) EdSecretRemove(text);
        delete[] text;
    }
    delete[] o->productIds;
    delete[] o->quantities;
    delete o;
    cmd->order = nullptr;
}

uintptr_t GcCmdStorePhonePay(uint32_t a, uint32_t b, uint32_t c, const char16_t* text) {
    GcAcctCmd* cmd = GcAcctNew(KindPhonePay, GcEvtPhonePay, sizeof(GcPayloadWords), 51);
    GcAcctAppend(cmd, GcRecordWriter(0).U32(a).U32(b).U32(c).Text(text, 18));
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdStorePhoneQuery(uint32_t a, uint32_t b) {
    GcAcctCmd* cmd = GcAcctNew(KindPhoneQuery, GcEvtPhoneQuery, sizeof(GcPayloadPhoneQuery), 52);
    GcAcctAppend(cmd, GcRecordWriter(0).U32(a).U32(b));
    return GcAcctQueue(cmd);
}

// The two arrays run in parallel, one quantity per product id, and may be null only when count is
// 0.
uintptr_t GcCmdStoreCartQuote(uint32_t count, const uint32_t* productIds, const uint32_t* quantities) {
    ED_ASSERT_MSG(count <= GcStoreMaxEntries, "GcCmdStoreCartQuote: more than 128 entries");
    ED_ASSERT(count == 0 || (productIds && quantities));
    GcAcctCmd* cmd = GcAcctNew(KindCartQuote, GcEvtStoreCartQuote, sizeof(GcPayloadQuote), 43);
    GcRecordWriter w(0);
    w.Words(count, productIds, GcStoreMaxEntries).Words(count, quantities, GcStoreMaxEntries);
    GcAcctAppend(cmd, w);
    return GcAcctQueue(cmd);
}

uintptr_t GcCmdStoreClose() { return GcAcctQueue(GcAcctNew(KindClose, GcEvtStoreClose, 4, 45)); }
