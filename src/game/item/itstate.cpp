// The item client's context (slot 16), the item table, item texts and the item
// file table.
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "client/download/dnapi.h"
#include "client/msg/msgpack.h"
#include "game/host/frameops.h"
#include "game/host/itemviewops.h"
#include "game/item/item_internal.h"
#include "game/mission/mscli.h"
#include "game/start/gamestart.h"

using namespace ItemClient;

namespace {

void ResetFromMission() { ItCliReset(); }
void WatchFromMission() { ItCliSetFileWatch(); }
// Leaving the game resets the item client; message 425 sets the file watch.
const MsCliPeerOps kMissionPeer{&ResetFromMission, nullptr, nullptr, nullptr, &WatchFromMission};

// The context is constructed in a block from MEM_ALLOC before the handlers and the mission peer
// table are installed. Memory obtained this way must not be released with delete, which is why
// DestroyContext runs the destructor by hand and then calls MemFree.
void* CreateContext() {
    void* block = MEM_ALLOC(sizeof(ItCliContext), 0);
    auto* context = new (block) ItCliContext();
    ItCliWorldItemsRegister();
    ItCliMessagesInstall();
    MsCliSetPeerOps(MsCliPeerItem, &kMissionPeer);
    return context;
}

void DestroyContext(void* value) {
    auto* context = static_cast<ItCliContext*>(value);
    context->~ItCliContext();
    MemFree(context);
}

}  // namespace

// Only the two functions are registered here. ItCliGetContext is fatal for as long as the property
// slot holds no context.
void ItCliContextRegister() {
    PropSetCreateFn(PropSlotItem, &CreateContext);
    PropSetDestroyFn(PropSlotItem, &DestroyContext);
}

namespace {

void DnWhenIdleFlag(void (*callback)(), bool final) { DnWhenIdle(callback, final); }
constexpr ItCliDownloadOps kDownloads{&DnRequestFiles, &DnWhenIdleFlag, &DnCancelWhenIdle};
ItCliDownloadOps g_downloads = kDownloads;

}  // namespace

ItCliContext::ItCliContext() {
    timers.HashSetup(&CTimer::link, 8);
    files.entries.HashSetup(&FileDef::link, 8);
    inventories.HashSetup(&Inventory::link, 8);
    ItemNameInit(&names);
}

// The destructor passes itself to the reset, so the reset does not have to find the context
// through the property slot while it is being torn down.
ItCliContext::~ItCliContext() { ItCliReset(this); }

ItCliContext* ItCliGetContext() {
    auto* context = static_cast<ItCliContext*>(PropGet(PropSlotItem));
    ED_ASSERT_MSG(context != nullptr, "ItCliGetContext: no item context");
    return context;
}

void ItCliSetDownloadOps(const ItCliDownloadOps* ops) {
    // Each call starts again from the real download functions, so overrides of an earlier call do
    // not linger. A null table restores all three, and a null member leaves its real function in
    // place.
    g_downloads = kDownloads;
    if (!ops) return;
    if (ops->requestFiles) g_downloads.requestFiles = ops->requestFiles;
    if (ops->whenIdle) g_downloads.whenIdle = ops->whenIdle;
    if (ops->cancelWhenIdle) g_downloads.cancelWhenIdle = ops->cancelWhenIdle;
}

const ItCliDownloadOps& ItCliDownloads() { return g_downloads; }

void ItCliSetConnection(MsgConn* conn) { ItCliGetContext()->connection = conn; }

// Items go after inventories and bags, yet ItCliItemDestroy still walks both lists for references.
// The two calls before it must therefore leave those lists fit to walk.
void ItCliReset(ItCliContext* c) {
    ItCliInvDestroyAll(c);
    ItCliBagDestroyAll(c);
    ItCliItemDestroyAll(c);
    ItCliFileTableClear(c);
    c->books = TArray<TArray<BookCell>>(16);
    ItCliMarketClear(c);
}

void ItCliReset() { ItCliReset(ItCliGetContext()); }

// The watch stays on until ItCliFileTableClear switches it off, which every reset does.
void ItCliSetFileWatch() { ItCliGetContext()->files.watch = 1; }

void ItCliNotify(uint32_t code, std::initializer_list<uint32_t> words) {
    // The words live only as long as the call, so a receiver that needs them later has to copy
    // them. An empty list is passed as null.
    GameFrame().notify(code, words.size() ? words.begin() : nullptr);
}

// ---- items ----

CItem* ItCliItemCreate(ItCliContext* c, ItemId id) {
    ED_ASSERT_MSG(id < ItCliItemIdLimit, "ItCliItemCreate: item id beyond the table's bound");
    // The table is indexed by item id and grows on demand. With 64 entries and id 70, entries 64
    // to 70 are added and set to null, because the lookups take any entry that is not null for a
    // live item.
    if (c->items.Count() <= id) {
        const uint32_t from = c->items.Count();
        c->items.SetCount(id + 1, false);
        for (uint32_t k = from; k <= id; ++k) c->items[k] = nullptr;
    }
    // Overwriting an existing entry would lose the old record while bags and inventories could
    // still point to it.
    ED_ASSERT_MSG(c->items[id] == nullptr, "ItCliItemCreate: item exists");
    auto* item = new CItem();
    item->id = id;
    c->items[id] = item;
    return item;
}

// Nothing may keep the record once it is gone: its bag slot, the bag it provides,
// and the held item and weapon sets of every inventory let go of it first.
void ItCliItemDestroy(ItCliContext* c, CItem* item) {
    // The record must be the very one the table holds under its id, which catches a stale pointer
    // or one of another context.
    ED_ASSERT(item && item->id < c->items.Count() && c->items[item->id] == item);
    if (item->state & StateTimer) ItCliAssignStop(c, item);
    // The slot is emptied through the bag's own function while the item still knows its bag and
    // slot.
    if (item->holdingBag) ItCliBagSetSlot(item->holdingBag, item->slot, nullptr);
    // A bag provided by this item is not destroyed with it; it only loses its provider.
    for (CBag* bag : c->bags)
        if (bag && bag->provider == item) bag->provider = nullptr;
    for (Inventory& inv : c->inventories) {
        if (inv.held == item) inv.held = nullptr;
        for (auto& set : inv.sets)
            for (CItem*& hand : set)
                if (hand == item) hand = nullptr;
    }
    c->items[item->id] = nullptr;
    delete item;
}

// Items are destroyed one by one, so that each stops its timer and drops its references before the
// table is replaced.
void ItCliItemDestroyAll(ItCliContext* c) {
    for (uint32_t k = 0; k < c->items.Count(); ++k)
        if (CItem* item = c->items[k]) ItCliItemDestroy(c, item);
    c->items = TArray<CItem*>(64);
}

// Null means either an id past the end of the table or a gap within it. This is the lookup for ids
// that may be unknown; ItCliItemLookup treats the same case as fatal.
CItem* ItCliItemFind(ItCliContext* c, ItemId id) { return id < c->items.Count() ? c->items[id] : nullptr; }

CItem* ItCliItemLookup(ItemId id) {
    CItem* item = ItCliItemFind(ItCliGetContext(), id);
    ED_ASSERT_MSG(item != nullptr, "ItCliItemLookup: unknown item");
    return item;
}

// An item can be in the table before StateDetails is set. Code that reads its texts comes through
// here, and callers unsure of the state can ask ItCliHasItemDetails first.
CItem* ItCliItemDetails(ItemId id) {
    CItem* item = ItCliItemLookup(id);
    ED_ASSERT_MSG(item->state & StateDetails, "ItCliItemLookup: item without details");
    return item;
}

uint32_t ItCliIsItemValid(ItemId item) { return ItCliItemFind(ItCliGetContext(), item) ? 1 : 0; }

uint32_t ItCliHasItemDetails(ItemId item) {
    const CItem* found = ItCliItemFind(ItCliGetContext(), item);
    return found && (found->state & StateDetails) ? 1 : 0;
}

// The modifier id sits in bits 20 to 29 and the top two bits are ignored: both 0x27900000 and
// 0xA7900000 give 0x279, which is 633. The search ends at the terminator even if more words
// follow, and word is left untouched when 0 is returned.
uint32_t ItCliModLookup(const CItem* item, uint32_t modId, uint32_t* word) {
    for (uint32_t w : item->modifiers) {
        if (w == ModTerminator) break;
        if (((w >> 20) & 0x3FF) == modId) {
            *word = w;
            return 1;
        }
    }
    return 0;
}

namespace {

// A null text is stored as an empty string, so the returned pointer can be read in either case.
const char16_t* Copy(const char16_t* text, std::u16string* into) {
    into->assign(text ? text : u"");
    return into->c_str();
}

}  // namespace

// Runs the name builder over the item with the given caller flags and amount.
void ItCliBuildTexts(ItCliContext* c, const CItem* item, uint32_t flags, uint32_t amount, uint32_t extra,
                     std::u16string* line1, std::u16string* line2, std::u16string* line3) {
    const ItemNameInput input{item->nameParts.c_str(), amount,          item->info.type,
                              extra,                   flags,           item->info.flags,
                              item->info.word32,       item->extraFlags, item->modifiers.Count(),
                              item->modifiers.Count() ? item->modifiers.Data() : nullptr};
    const char16_t *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
    // A line the caller does not want is passed as null. The results are copied into the caller's
    // strings, so they outlast the builder's next run.
    ItemNameBuild(&c->names, input, line1 ? &t1 : nullptr, line2 ? &t2 : nullptr, line3 ? &t3 : nullptr);
    if (line1) Copy(t1, line1);
    if (line2) Copy(t2, line2);
    if (line3) Copy(t3, line3);
}

// The stored lines are built with all eight low flags, the item's own quantity and no extra. The
// getters for item texts reuse them on that basis, so a change to these values must be matched in
// their flag tests. Without line2 the second line keeps its former text.
void ItCliBuildLines(ItCliContext* c, CItem* item, bool line2) {
    ItCliBuildTexts(c, item, 255, item->quantity, 0, &item->line1, line2 ? &item->line2 : nullptr, &item->line3);
}

void ItCliNotifyItemChanged(CItem* item) {
    if (item->worldAgent) GameItemViews().refreshItemView(item->worldAgent);
    ItCliNotify(0x10000103, {item->id});
    GameItemViews().compositeItemChanged(item->id);
}

// ---- item file table ----

void ItCliFileTableAdd(ItCliContext* c, ItemId item, const uint32_t* fileIds, uint32_t count) {
    bool added = false;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t hash = HashUInt32(&fileIds[k]);
        // A file shared by several items has a single entry, found by its file id.
        if (c->files.entries.Find(fileIds[k], hash)) continue;
        // A full table drops this file with a log entry and goes on with the rest of the list.
        if (c->files.entryCount >= ItCliFileEntryLimit) {
            LogPrintfA(2, "ItCliFileTableAdd: table full, file %u of item %u dropped", fileIds[k], item);
            continue;
        }
        auto* entry = new FileDef();
        entry->fileId = fileIds[k];
        c->files.entries.Add(entry, hash);
        ++c->files.entryCount;
        added = true;
    }
    // When every file was known or dropped, nothing is requested and the item is not put on the
    // waiting list, so it gets no 0x10000104 notification from this call.
    if (!added) return;
    ItCliDownloads().requestFiles(count, fileIds, DnFlagTop | DnFlagNoDeps);
    if (c->files.watch) {
        c->files.waiting.Add(item);
        // One idle callback serves all waiting items, however many are added before the downloads
        // run dry.
        if (!c->files.idleRegistered) {
            c->files.idleRegistered = 1;
            ItCliDownloads().whenIdle(&ItCliFileTableIdle, true);
        }
    }
}

void ItCliFileTableIdle() {
    ItCliContext* c = ItCliGetContext();
    if (c->files.watch)
        for (ItemId item : c->files.waiting) ItCliNotify(0x10000104, {item});
    // The download queue being idle is taken to cover the whole table, so every entry is marked
    // and not just those of the waiting items.
    for (FileDef& entry : c->files.entries) entry.arrived = 1;
    c->files.waiting.Truncate(0);
    // Clearing the flag lets the next ItCliFileTableAdd register the callback again; left set,
    // later items would wait for good.
    c->files.idleRegistered = 0;
}

void ItCliFileTableClear(ItCliContext* c) {
    for (FileDef& entry : c->files.entries) {
        c->files.entries.Remove(&entry);
        delete &entry;
    }
    c->files.entryCount = 0;
    c->files.watch = 0;
    // A pending callback is cancelled because it fetches the context itself, and that is fatal
    // once the context is gone.
    if (c->files.idleRegistered) ItCliDownloads().cancelWhenIdle(&ItCliFileTableIdle);
    c->files.idleRegistered = 0;
    c->files.waiting = TArray<ItemId>(64);
}

void ItCliFileTableRequestManifest(ItCliContext* c, uint32_t manifest) {
    // The list is scratch space kept in the context and is emptied for each manifest. These files
    // are requested without table entries, so neither the entry limit nor the watch applies to
    // them.
    c->files.manifestIds.Truncate(0);
    GameItemViews().addManifestIds(1, &manifest, &c->files.manifestIds);
    if (c->files.manifestIds.Count())
        ItCliDownloads().requestFiles(c->files.manifestIds.Count(), c->files.manifestIds.Data(), DnFlagTop);
}
