// The player's item requests: each checks its arguments (an unknown item is the
// caller's error), builds the record and sends it on the game connection. None
// changes local state but the loadout request's block.
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "base/core/edassert.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgpack.h"
#include "game/item/item_internal.h"

using namespace ItemClient;

namespace {

// A connection set on the item context takes precedence over the game connection. The result may
// be null, which SendRecord checks for.
MsgConn* Conn() {
    ItCliContext* c = ItCliGetContext();
    return c->connection ? c->connection : GcGetGameConn();
}

// Returns 1 once the record is handed to MsgSendPacked and 0 without a connection. A 1 is no sign
// that the server accepted the request.
uint32_t SendRecord(const void* record, uint32_t size) {
    MsgConn* conn = Conn();
    if (!conn) return 0;
    MsgSendPacked(conn, size, record);
    return 1;
}

// A record of numbers only: the id, then one word per field.
uint32_t Send(std::initializer_list<uint32_t> words) {
    // The words of an initializer list lie next to each other in memory, so they go out as one
    // block: four words make 16 bytes.
    return SendRecord(words.begin(), static_cast<uint32_t>(words.size() * 4));
}

// An id without a record fails the assertion in ItCliItemLookup, so callers use the result without
// a null check. Some requests call this for the check alone and send the id they were given.
CItem* Known(ItemId id) { return ItCliItemLookup(id); }

const CBag* PlayerBag(int32_t index) {
    const Inventory* inv = ItCliGetContext()->player;
    // Null covers three cases alike: no player inventory, an index outside 0..15, or no bag at
    // that index.
    return inv && index >= 0 && index <= 15 ? inv->bags[index] : nullptr;
}

// The bag a move goes to: -1 picks the first carried bag with room.
const CBag* TargetBag(int32_t index) {
    if (index >= 0) return PlayerBag(index);
    // Only bags 0 to 4 are tried, in that order, and any negative index ends up here. A bag whose
    // filled count has reached its slot count is passed over.
    for (int32_t k = 0; k <= 4; ++k)
        if (const CBag* bag = PlayerBag(k); bag && bag->filled < bag->slots.Count()) return bag;
    return nullptr;
}

}  // namespace

uint32_t ItCliSend104(ItemId item) { return Send({104, Known(item)->id}); }
uint32_t ItCliSend105(ItemId item, ItemId second, uint32_t value) {
    Known(item);
    return Send({105, item, second, value & 0xFF});
}
uint32_t ItCliSend106(ItemId item, uint32_t mode, int32_t index, uint32_t slot) {
    Known(item);
    ED_ASSERT(mode <= 17);
    const CBag* bag = PlayerBag(index);
    // Indexes -1 and 16 may stand without a bag and then send bag id 0. Any other index must lead
    // to a bag, or nothing is sent.
    if (index != -1 && index != 16 && !bag) return 0;
    return Send({106, item, mode, bag ? bag->bagId : 0, slot & 0xFF});
}
uint32_t ItCliToggleItemVisibility(ItemId item) { return Send({108, Known(item)->id}); }

uint32_t ItCliDyeItem(ItemId item, uint32_t count, const ItemId* dyes) {
    Known(item);
    ED_ASSERT(count >= 1 && count <= 4);
    // Layout: id, item, count, four dye ids.
    uint32_t record[7] = {109, item, count, 0, 0, 0, 0};
    // The assertion on count keeps the writes within record[3] to record[6]. With two dyes,
    // record[5] and record[6] stay 0, and the record is still sent at its full 28 bytes.
    for (uint32_t k = 0; k < count; ++k) record[3 + k] = Known(dyes[k])->id;
    return SendRecord(record, sizeof record);
}

uint32_t ItCliEquipBag(ItemId item, int32_t index) {
    const CItem* bag = Known(item);
    // The item must be of type 3 and must not provide a bag yet; ItCliUnequipBag demands the
    // reverse.
    ED_ASSERT(bag->info.type == 3 && !bag->providedBag && index >= -1 && index < 255);
    // The shift by one makes room for -1, which is sent as 0; the highest index, 254, becomes 255
    // and still fits a byte.
    return Send({110, item, static_cast<uint32_t>(index + 1)});
}
uint32_t ItCliApplyUpgrade(ItemId upgrade, ItemId target) {
    Known(upgrade), Known(target);
    return Send({111, upgrade, target});
}
uint32_t ItCliUseTome(ItemId item, uint32_t selection) { return Send({112, Known(item)->id, selection}); }
uint32_t ItCliSend115(ItemId item) { return Send({115, Known(item)->id}); }

uint32_t ItCliMoveItem(ItemId item, int32_t index, uint32_t slot) {
    const CItem* it = Known(item);
    const CBag* bag = TargetBag(index);
    // A move to the place the item already holds is not sent. The automatic choice settles only
    // the bag, so the slot is the caller's in either case.
    if (!bag || (it->holdingBag == bag && it->slot == slot)) return 0;
    return Send({117, item, bag->bagId, slot & 0xFF});
}

uint32_t ItCliSwapBags(int32_t index, int32_t other) {
    // Only the first index has to lead to a bag; the second may name an empty place.
    if (index < 0 || other < 0 || !PlayerBag(index)) return 0;
    return Send({119, static_cast<uint32_t>(index) & 0xFF, static_cast<uint32_t>(other) & 0xFF});
}

uint32_t ItCliMoveItemPart(ItemId item, uint32_t count, int32_t index, uint32_t slot) {
    const CItem* it = Known(item);
    const CBag* bag = TargetBag(index);
    // A count equal to the whole stack passes; one more than the stack holds sends nothing.
    if (!bag || count > it->quantity || (it->holdingBag == bag && it->slot == slot)) return 0;
    return Send({120, item, count, bag->bagId, slot & 0xFF});
}

uint32_t ItCliSend118(uint32_t index) {
    // Any index but 6 gives 0 without a request, as does a missing bag 6.
    const CBag* bag = index == 6 ? PlayerBag(6) : nullptr;
    return bag ? Send({118, bag->bagId}) : 0;
}

uint32_t ItCliSend122(ItemId item, uint32_t owner, ItemId second) {
    Known(item);
    ED_ASSERT(ItCliInvFind(ItCliGetContext(), owner) != nullptr);
    return Send({122, owner & 0xFFFF, item, second});
}

uint32_t ItCliSendBare(uint32_t id) {
    ED_ASSERT(id == 123 || id == 124 || id == 125 || id == 132 || id == 133);
    return Send({id});
}
uint32_t ItCliSend126(uint32_t value) { return Send({126, value & 0xFF}); }
uint32_t ItCliMoveGold(uint32_t carried, uint32_t storage) { return Send({127, carried, storage}); }

uint32_t ItCliUnequipBag(ItemId item, uint32_t index, uint32_t slot) {
    const CItem* bag = Known(item);
    ED_ASSERT(bag->info.type == 3 && bag->providedBag);
    const CBag* target = PlayerBag(static_cast<int32_t>(index));
    // Without a target bag the id sent is 0. The slot is sent one higher, so slot 0 becomes 1 and
    // 0xFFFFFFFF wraps round to 0.
    return Send({128, item, target ? target->bagId : 0, (slot + 1) & 0xFF});
}
uint32_t ItCliSend129(ItemId item) {
    ED_ASSERT(item != 0);
    return Send({129, Known(item)->id});
}
uint32_t ItCliSend130(uint32_t value, ItemId item) {
    ED_ASSERT(item != 0);
    return Send({130, value & 0xFF, Known(item)->id});
}
uint32_t ItCliSend131(uint32_t owner, ItemId item) {
    ED_ASSERT(item != 0 && ItCliInvFind(ItCliGetContext(), owner) != nullptr);
    return Send({131, owner & 0xFFFF, item});
}
uint32_t ItCliSend135(uint32_t a, uint32_t b) {
    ED_ASSERT(a <= 8 && b <= 13);
    return Send({135, a, b});
}

uint32_t ItCliFetchLoadout(uint32_t owner) {
    if (Inventory* inv = ItCliInvFind(ItCliGetContext(), owner)) {
        if (!inv->loadout) inv->loadout = std::make_unique<Loadout>(Loadout{});
        // The block is kept between fetches, so valid is cleared before the request goes out;
        // otherwise the contents of an earlier fetch would still be marked valid. An owner without
        // an inventory skips this, but the request is sent all the same.
        inv->loadout->valid = 0;
    }
    return Send({136, owner & 0xFFFF});
}

uint32_t ItCliSetAgentItems(uint32_t owner, uint32_t pvpRow, uint32_t count, const uint32_t* upgrades, uint32_t a,
                            uint32_t b, uint32_t c) {
    ED_ASSERT(ItCliInvFind(ItCliGetContext(), owner) != nullptr && pvpRow <= 339 && count <= 3 && b <= 9);
    // Layout: id, owner, PvP row, count, four 16-bit upgrade rows, three bytes.
    struct {
        // The fields must leave no padding, as the struct is sent byte for byte: 16 bytes of
        // words, 8 of upgrade rows and 12 of words make the 36 asserted below.
        uint32_t id, owner, row, count;
        uint16_t upgrades[4];
        uint32_t a, b, c;
    } record{137, owner & 0xFFFF, pvpRow, count, {}, a & 0xFF, b, c & 0xFF};
    static_assert(sizeof record == 36);
    // At most three of the four upgrade entries are filled; the rest keep the 0 of the
    // initialiser. The limit of 389 also keeps the cast to 16 bits from losing anything.
    for (uint32_t k = 0; k < count; ++k) {
        ED_ASSERT(upgrades[k] <= 389);
        record.upgrades[k] = static_cast<uint16_t>(upgrades[k]);
    }
    return SendRecord(&record, sizeof record);
}
