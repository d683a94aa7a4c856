// Merchant offers: entries collected one by one and filed as a whole under one of
// six lists.
#include "base/diag/log.h"
#include "base/time/time.h"
#include "game/item/item_internal.h"

using namespace ItemClient;

namespace {
// Bounds each index into market.lists in this file.
constexpr uint32_t kListCount = 6;
}

void ItCliMarketAddOffer(ItCliContext* c, ItemId item, uint32_t a, uint32_t b, uint32_t age) {
    // When the limit is reached the new offer is the one dropped; those already pending stay.
    if (c->market.pending.Count() >= ItCliPendingOfferLimit) {
        LogPrintfA(2, "ItCliMarketAddOffer: %u offers pending, item %u dropped", c->market.pending.Count(), item);
        return;
    }
    // The age is turned into a point in time, so the entry need not be updated as it grows older:
    // at second 1000 an age of 30 is stored as 970.
    c->market.pending.Add(ItCliOffer{item, a, b, TimeGetSeconds2001() - age});
}

void ItCliMarketFileList(ItCliContext* c, uint32_t list, uint32_t tag) {
    // The pending offers are kept when the list number is refused.
    if (list >= kListCount) return;
    OfferList& l = c->market.lists[list];
    l.exists = true;
    l.entries.Truncate(0);
    l.tag = 0;
    if (c->market.pending.Count()) {
        l.entries = std::move(c->market.pending);
        // The moved-from array is replaced by a fresh one, so the next offers start from an empty
        // collection. With nothing pending, the list is filed as existing but empty.
        c->market.pending = TArray<ItCliOffer>(16);
    }
    l.tag = tag;
    ItCliNotify(0x100000F2, {list});
}

void ItCliMarketRemoveItem(ItCliContext* c, ItemId item) {
    for (uint32_t list = 0; list < kListCount; ++list) {
        TArray<ItCliOffer>& entries = c->market.lists[list].entries;
        for (uint32_t k = 0; k < entries.Count(); ++k) {
            if (entries[k].item != item) continue;
            // At most one entry per list goes, since the loop stops at the first match.
            entries.DeleteUnordered(k);
            ItCliNotify(0x100000F2, {list});
            break;
        }
    }
}

void ItCliMarketClear(ItCliContext* c) {
    for (uint32_t list = 0; list < kListCount; ++list) {
        OfferList& l = c->market.lists[list];
        // Lists that were never filed send no notice; the pending offers are discarded in either
        // case.
        if (!l.exists) continue;
        l = OfferList();
        ItCliNotify(0x100000F2, {list});
    }
    c->market.pending = TArray<ItCliOffer>(16);
}

// The pointer leads into the list's own storage, so it must not be kept across a change to that
// list. An empty list and a number beyond 5 both give null and 0 entries, the latter also tag 0.
uint32_t ItCliGetOfferList(uint32_t list, const ItCliOffer** entries, uint32_t* tag) {
    ItCliContext* c = ItCliGetContext();
    const OfferList* l = list < kListCount ? &c->market.lists[list] : nullptr;
    *entries = l && l->entries.Count() ? l->entries.Data() : nullptr;
    *tag = l ? l->tag : 0;
    return l ? l->entries.Count() : 0;
}
