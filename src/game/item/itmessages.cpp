// The server's item messages. Records come as the catalogue unpacks them: the id
// word, four bytes per number, texts in place with their terminator, a repeat's
// count word before its copies. Every check of server data logs at level 2 with the
// handler's name and drops the message; no handler fails the connection.
#include <cstring>
#include <iterator>
#include <string>

#include "base/diag/log.h"
#include "client/catalog/catalog.h"
#include "game/host/itemviewops.h"
#include "game/item/item_internal.h"
#include "text/item/constitem.h"
#include "text/item/itemmod.h"
#include "text/text/text.h"

using namespace ItemClient;

namespace {

#pragma pack(push, 1)
// 352 and 353: id; item; model file id; type; second type byte; word; definition
// row + 1; definition byte; flags; word.
struct MsgGeneral {
    // Each field fills a whole word here, though several are narrowed when stored: type, type2 and
    // definitionByte to one byte, word16 to two.
    uint32_t msg, item, file, type, type2, word16, definition, definitionByte, flags, word32;
};
// The details of 354, and the tail of 355 and 356: value; quantity; name parts; repeat
// count; modifier words.
struct MsgDetails {
    uint32_t value, quantity;
    char16_t nameParts[64];
    uint32_t count;
    uint32_t modifiers[64];
};
struct Msg354 {
    uint32_t msg, item;
    MsgDetails details;
};
struct Msg355 {
    MsgGeneral general;
    MsgDetails details;
};
// 313: id; book row; page; four texts of 8 units.
struct Msg313 {
    uint32_t msg, row, page;
    char16_t texts[4][8];
};
// 315: id; item; inscription of 32 units.
struct Msg315 {
    uint32_t msg, item;
    char16_t text[32];
};
// 350: id; owner; repeat count; seven entries of seven words.
struct Msg350 {
    uint32_t msg, owner, count;
    uint32_t entries[7][7];
};
// 357 and 364: id; value; value; count; three words.
struct Msg357 {
    uint32_t msg, a, b, count, words[3];
};
#pragma pack(pop)
// The handlers cast the raw record to these structs, so a field added or resized would shift
// everything behind it. MsgGeneral is ten words, 40 bytes, and MsgDetails comes to 396.
static_assert(sizeof(MsgGeneral) == 40 && sizeof(MsgDetails) == 4 + 4 + 128 + 4 + 256);
static_assert(sizeof(Msg354) == 8 + sizeof(MsgDetails) && sizeof(Msg355) == 40 + sizeof(MsgDetails));
static_assert(sizeof(Msg313) == 12 + 64 && sizeof(Msg315) == 8 + 64 && sizeof(Msg350) == 12 + 196);
static_assert(sizeof(Msg357) == 28);

const uint32_t* W(const void* record) { return static_cast<const uint32_t*>(record); }

// A text field of `units` units, ended by its terminator or the field's end.
template <size_t N>
std::u16string Text(const char16_t (&field)[N]) {
    // A field filled to its last unit has no terminator, hence the bound beside the test for zero.
    size_t n = 0;
    while (n < N && field[n]) ++n;
    return std::u16string(field, n);
}

ItCliContext* ItMsgCtx() { return ItCliGetContext(); }

// Logs the miss under the handler's name, so callers only have to stop on null.
CItem* Item(const char* op, ItemId id) {
    CItem* item = ItCliItemFind(ItMsgCtx(), id);
    if (!item) LogPrintfA(2, "%s: unknown item %u", op, id);
    return item;
}

// ---- general information and details ----

void StoreDetails(ItCliContext* c, CItem* item, const MsgDetails& d) {
    item->value = d.value;
    item->quantity = static_cast<uint8_t>(d.quantity);
    // The stored list ends in one terminator added below, so one sent as the last word is dropped
    // first. Example: three modifiers become four stored words, with or without a terminator sent
    // behind them.
    uint32_t count = d.count <= 64 ? d.count : 64;
    if (count && d.modifiers[count - 1] == ModTerminator) {
        LogPrintfA(2, "ItCliDetails: item %u: modifier list ends in the terminator", item->id);
        --count;
    }
    item->modifiers.Truncate(0);
    for (uint32_t k = 0; k < count; ++k) item->modifiers.Add(d.modifiers[k]);
    item->modifiers.Add(ModTerminator);
    // Name parts are encoded text from outside: a malformed one is logged and read as empty.
    const std::u16string parts = Text(d.nameParts);
    item->nameParts = TextFromOutside(parts.c_str(), "ItCliDetails");
    // Comes after the value, quantity, modifiers and name parts are stored, since it is handed
    // only the item and works from that.
    ItCliBuildLines(c, item, true);
    item->state |= StateDetails;
    uint32_t word = 0;
    constexpr uint32_t kBookType = 43;
    // For a book, modifier 647 carries the row number, which is checked against the table before
    // ConstGetBook is called with it.
    if (item->info.type == kBookType && ItCliModLookup(item, 647, &word) && ItemMod18(word) < ConstBookCount) {
        const BookRow* row = ConstGetBook(static_cast<int32_t>(ItemMod18(word)));
        // Gathers the references of the row's entries and the row's own value, leaving out zeros,
        // and files them under the item's id. Nothing is filed when none is left.
        TArray<uint32_t> files(16);
        for (const BookEntry* e = row->begin; e != row->end; ++e)
            if (e->ref) files.Add(e->ref);
        if (row->value) files.Add(row->value);
        if (files.Count()) ItCliFileTableAdd(c, item->id, files.Data(), files.Count());
    }
}

// 352 to 356. `replacing`: 353 and 356; `details`: the tail of 355 and 356.
void GeneralInformation(const MsgGeneral& g, bool replacing, const MsgDetails* details) {
    const char* op = "ItCliGeneralInfo";
    // Tested before anything is looked up, so a record without a file neither changes nor replaces
    // an existing item.
    if (g.file == 0) {
        if (details) {
            LogPrintfA(2, "%s: FileId=0, item name=%d. type=%d", op, details->nameParts[0], g.type);
        } else {
            LogPrintfA(2, "%s: FileId=0, type=%d", op, g.type);
        }
        return;
    }
    if (g.item >= ItCliItemIdLimit) {
        LogPrintfA(2, "%s: item id %u beyond %u", op, g.item, ItCliItemIdLimit);
        return;
    }
    ItCliContext* c = ItMsgCtx();
    CItem* item = ItCliItemFind(c, g.item);
    if (replacing && item) {
        // Out of its bag first, so no slot keeps the destroyed record.
        if (item->holdingBag) ItCliInvTakeOut(item);
        ItCliItemDestroy(c, item);
        // Offers name items by id, so those for the replaced item go as well.
        ItCliMarketRemoveItem(c, g.item);
        item = nullptr;
    }
    // Taken after the replacement, so an item that was replaced counts as new: it skips the reset
    // below and sends no change notice at the end.
    const bool existed = item != nullptr;
    if (existed) {
        // Done first, while the record still holds the state the timer was started with.
        if (item->state & StateTimer) ItCliAssignStop(c, item);
        item->line1.clear(), item->line2.clear(), item->line3.clear(), item->nameParts.clear();
        item->modifiers.Truncate(0);
        item->hasInscription = false;
        item->inscription.clear();
        // Until new details arrive, handlers 314 and 343 will not rebuild the lines, which would
        // otherwise come from the emptied fields.
        item->state &= ~StateDetails;
    } else {
        item = ItCliItemCreate(c, g.item);
    }
    // The top bit is no part of the file id; it is tested separately below. Example: 0x80001234 is
    // stored as 0x1234.
    item->info.modelFileId = g.file & 0x7FFFFFFF;
    item->info.type = static_cast<uint8_t>(g.type);
    item->info.typeByte2 = static_cast<uint8_t>(g.type2);
    item->info.word16 = static_cast<uint16_t>(g.word16);
    item->info.flags = g.flags;
    item->info.word32 = g.word32;
    // Holds until details bring the real quantity.
    item->quantity = 1;
    item->definition = ItCliDefinitionNone;
    item->definitionByte = 0;
    // The message counts rows from 1 and uses 0 for none, so 1 means row 0. A row too large is
    // logged, but the item is still kept, without a definition.
    if (g.definition && g.definition - 1 < ItCliDefinitionNone) {
        item->definition = static_cast<uint16_t>(g.definition - 1);
        item->definitionByte = static_cast<uint8_t>(g.definitionByte);
    } else if (g.definition) {
        LogPrintfA(2, "%s: item %u: definition row %u beyond the table", op, g.item, g.definition - 1);
    }
    item->group = GroupAny;
    // An item marked as in a bag keeps its place and weapon sets through an update; for others
    // they are reset.
    if (!(item->state & StateInBag)) {
        item->holdingBag = nullptr;
        item->slot = 0;
        item->weaponSets = 0;
    }
    // Items with flag 0x4 are left out here; MoveItem requests their manifest when message 319
    // places them.
    if ((g.file & 0x80000000) && !(g.flags & 0x4)) ItCliFileTableAdd(c, item->id, &item->info.modelFileId, 1);
    if (details) StoreDetails(c, item, *details);
    if (existed) ItCliNotifyItemChanged(item);
}

// Serves 352 and 353 alike; the record's own id word tells whether an existing item is replaced or
// updated.
uint32_t On352(const void* r, void*) {
    GeneralInformation(*static_cast<const MsgGeneral*>(r), W(r)[0] == 353, nullptr);
    return 1;
}
uint32_t On354(const void* r, void*) {
    const auto* m = static_cast<const Msg354*>(r);
    if (CItem* item = Item("ItCliDetails", m->item)) StoreDetails(ItMsgCtx(), item, m->details);
    return 1;
}
// Shared by 355 and 356, where 356 replaces. The details go along in the same call, so they are
// stored before the change notice.
uint32_t On355(const void* r, void*) {
    const auto* m = static_cast<const Msg355*>(r);
    GeneralInformation(m->general, m->general.msg == 356, &m->details);
    return 1;
}

uint32_t On351(const void* r, void*) {
    const uint32_t value = W(r)[1], id = W(r)[2];
    // Two equal ids other than 0 send a single notice and destroy nothing. Otherwise the words are
    // independent: the second names the item to destroy, the first is only announced, and 0 skips
    // either.
    if (value && value == id) {
        ItCliNotify(0x100000F8, {value});
        return 1;
    }
    if (id) {
        if (CItem* item = Item("ItCliDestroyItem", id)) {
            // Taken out of its bag and weapon sets first, so that neither keeps a pointer to the
            // destroyed item.
            if (item->holdingBag) ItCliInvTakeOut(item);
            ItCliItemDestroy(ItMsgCtx(), item);
            // Sent after the destruction, so it can carry only the id; listeners can no longer
            // look the item up.
            ItCliNotify(0x100000F6, {id});
        }
    }
    if (value) ItCliNotify(0x100000F5, {value});
    return 1;
}

// ---- single items ----

uint32_t On310(const void* r, void*) {
    const uint32_t* w = W(r);
    CItem* item = Item("ItCliAssign", w[1]);
    if (!item) return 1;
    ItCliContext* c = ItMsgCtx();
    // An earlier run is stopped before the new one starts, and StateTimer is set after that stop,
    // so it is on when the new run begins.
    if (item->state & StateTimer) ItCliAssignStop(c, item);
    item->state |= StateTimer;
    float seconds;
    // The word holds the bits of a float, so they are copied, not converted: 0x3F800000 is 1.0
    // second.
    std::memcpy(&seconds, &w[3], 4);
    ItCliAssignStart(c, item->id, ItCliAssignDurationMs(seconds), w[2]);
    return 1;
}

uint32_t On313(const void* r, void*) {
    const auto* m = static_cast<const Msg313*>(r);
    if (m->row >= ConstBookCount) {
        LogPrintfA(2, "ItCliBookText: book %u beyond %u", m->row, ConstBookCount);
        return 1;
    }
    ItCliContext* c = ItMsgCtx();
    while (c->books.Count() <= m->row) c->books.Add(TArray<BookCell>(16));
    // The reference is taken only after c->books has grown, since adding rows may move the array.
    // Example: with two rows present, row 5 first adds four.
    TArray<BookCell>& row = c->books[m->row];
    while (row.Count() <= m->page) row.Add(BookCell());
    for (uint32_t k = 0; k < 4; ++k) row[m->page].texts[k] = Text(m->texts[k]);
    return 1;
}

uint32_t On314(const void* r, void*) {
    CItem* item = Item("ItCliQuantity", W(r)[1]);
    if (!item) return 1;
    item->quantity = static_cast<uint8_t>(W(r)[2]);
    // Without details there is nothing to build lines from, so the new quantity is only stored and
    // announced.
    if (item->state & StateDetails) ItCliBuildLines(ItMsgCtx(), item, false);
    ItCliNotifyItemChanged(item);
    return 1;
}

uint32_t On315(const void* r, void*) {
    const auto* m = static_cast<const Msg315*>(r);
    CItem* item = Item("ItCliInscription", m->item);
    if (!item) return 1;
    // Set even for an empty text, which keeps an empty inscription apart from none at all.
    item->hasInscription = true;
    item->inscription = Text(m->text);
    ItCliNotifyItemChanged(item);
    return 1;
}

// Files a single word under the given id without looking the item up, so it may arrive before the
// item does.
uint32_t On316(const void* r, void*) {
    ItCliFileTableAdd(ItMsgCtx(), W(r)[1], &W(r)[2], 1);
    return 1;
}

uint32_t On343(const void* r, void*) {
    CItem* item = Item("ItCliExtraFlags", W(r)[1]);
    if (!item) return 1;
    // 343 sets the flags and 344 clears them. Only 343 rebuilds the lines, and only for an item
    // with details; the change notice goes out for both.
    item->extraFlags = W(r)[0] == 343 ? W(r)[2] : 0;
    if (W(r)[0] == 343 && (item->state & StateDetails)) ItCliBuildLines(ItMsgCtx(), item, true);
    ItCliNotifyItemChanged(item);
    return 1;
}

// Only collects: the offer becomes visible in a list when a following 346 files everything that is
// pending.
uint32_t On345(const void* r, void*) {
    ItCliMarketAddOffer(ItMsgCtx(), W(r)[1], W(r)[2], W(r)[3], W(r)[4]);
    return 1;
}
uint32_t On346(const void* r, void*) {
    ItCliMarketFileList(ItMsgCtx(), W(r)[1], W(r)[2]);
    return 1;
}

uint32_t On347(const void* r, void*) {
    CItem* item = Item("ItCliAssignEnd", W(r)[1]);
    if (!item) return 1;
    // Stops the timer without a look at StateTimer, unlike 310, so the call is made for an item
    // without a running timer too.
    ItCliAssignStop(ItMsgCtx(), item);
    item->info.flags &= ~0x2000u;
    // Only an item with an agent in the world has a holder to show.
    if (item->worldAgent) GameItemViews().showItemHolder(item->worldAgent, W(r)[2]);
    return 1;
}

uint32_t On348(const void* r, void*) {
    // GeneralInformation sets the group back to GroupAny, so a group has to be sent again after an
    // item is updated.
    if (CItem* item = Item("ItCliGroup", W(r)[1])) item->group = static_cast<uint8_t>(W(r)[2]);
    return 1;
}

uint32_t On362(const void* r, void*) {
    GameItemViews().applyItemValue(W(r)[1], W(r)[2]);
    return 1;
}

// ---- relayed notices ----

uint32_t OnRelay(const void* r, void*) {
    // These messages change no item or inventory; their words are passed on as notices, and no ids
    // are looked up.
    const uint32_t* w = W(r);
    switch (w[0]) {
    case 311: ItCliNotify(0x100000F0, {w[1]}); break;
    case 312: ItCliNotify(0x100000F1, {w[1], w[2]}); break;
    case 317:
        // Relayed only when the first word is 3; the notice then carries 0 in its first place.
        if (w[1] == 3) ItCliNotify(0x100000E7, {0, w[2]});
        break;
    case 342: ItCliNotify(0x10000100, {w[1], w[2], w[3]}); break;
    case 349:
        // Needs two equal ids other than 0, as 351 does for its own notice; anything else is
        // dropped without a log line.
        if (w[1] && w[1] == w[2]) ItCliNotify(0x100000F4, {w[1]});
        break;
    case 357:
    case 364: {
        const auto* m = static_cast<const Msg357*>(r);
        // The count is not passed on: the notice carries all three words whatever it says.
        ItCliNotify(w[0] == 357 ? 0x100000FA : 0x10000105, {m->a, m->b, m->words[0], m->words[1], m->words[2]});
        break;
    }
    case 358: ItCliNotify(0x100000FB, {}); break;
    case 359: ItCliNotify(0x100000FC, {}); break;
    case 360: ItCliNotify(0x100000FD, {}); break;
    case 361: ItCliNotify(0x100000FE, {w[1]}); break;
    case 363: ItCliNotify(0x10000106, {w[1], w[2]}); break;
    case 365: ItCliNotify(0x10000107, {}); break;
    case 366: ItCliNotify(0x10000108, {}); break;
    case 367: ItCliNotify(0x10000109, {w[1]}); break;
    default: break;  // 318: accepted and ignored
    }
    return 1;
}

}  // namespace

// Declared outside the unnamed namespace, so that it refers to the function defined in
// itinvmsg.cpp and not to a local one.
uint32_t ItCliOnInventoryMessage(const void* record, void* parameter);

void ItCliMessagesInstall() {
    // Several ids share a handler, which then tells them apart by the record's first word. A new
    // id therefore needs a route here as well as a case in its handler.
    static const CatRoute routes[] = {
        {310, &On310}, {311, &OnRelay}, {312, &OnRelay}, {313, &On313}, {314, &On314}, {315, &On315},
        {316, &On316}, {317, &OnRelay}, {318, &OnRelay}, {342, &OnRelay}, {343, &On343}, {344, &On343},
        {345, &On345}, {346, &On346}, {347, &On347}, {348, &On348}, {349, &OnRelay}, {351, &On351},
        {352, &On352}, {353, &On352}, {354, &On354}, {355, &On355}, {356, &On355}, {357, &OnRelay},
        {358, &OnRelay}, {359, &OnRelay}, {360, &OnRelay}, {361, &OnRelay}, {362, &On362}, {363, &OnRelay},
        {364, &OnRelay}, {365, &OnRelay}, {366, &OnRelay}, {367, &OnRelay},
        // Inventories and bags (itinvmsg.cpp).
        {319, &ItCliOnInventoryMessage}, {320, &ItCliOnInventoryMessage}, {321, &ItCliOnInventoryMessage},
        {322, &ItCliOnInventoryMessage}, {323, &ItCliOnInventoryMessage}, {324, &ItCliOnInventoryMessage},
        {325, &ItCliOnInventoryMessage}, {326, &ItCliOnInventoryMessage}, {327, &ItCliOnInventoryMessage},
        {328, &ItCliOnInventoryMessage}, {329, &ItCliOnInventoryMessage}, {330, &ItCliOnInventoryMessage},
        {332, &ItCliOnInventoryMessage}, {333, &ItCliOnInventoryMessage}, {334, &ItCliOnInventoryMessage},
        {335, &ItCliOnInventoryMessage}, {336, &ItCliOnInventoryMessage}, {337, &ItCliOnInventoryMessage},
        {338, &ItCliOnInventoryMessage}, {339, &ItCliOnInventoryMessage}, {341, &ItCliOnInventoryMessage},
        {350, &ItCliOnInventoryMessage},
    };
    // Ids 310 to 367 are 58 numbers, and 331 and 340 have no route, which leaves 56. Adding or
    // losing a line stops the build until this number is changed too.
    static_assert(std::size(routes) == 56);
    CatGameRoutesInstall(routes, static_cast<uint32_t>(std::size(routes)));
}
