/*
 * Keeps the views of items lying in the world, from the item client's calls to their removal.
 * Creating a view builds its model and shows it at once or, for an id on the waiting list, leaves
 * it hidden until AvItemAppear. Appearing can run a spawn effect first, whose end trigger then
 * brings the glow, drop sound and name plate. A pickup by a character with a view is held in a
 * shared list, and the item's view stands still until AvItemPickupDone removes it.
 */
#include "agentview/item/avitem.h"

#include <algorithm>

#include "agentview/manager/avmanager.h"
#include "agentview/select/avselect.h"
#include "agentview/sounds/avsounds.h"
#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "game/host/itemviewops.h"
#include "game/item/item.h"
#include "graphics/texture/grtex2d.h"
#include "model/instance/mdlinstance.h"
#include "model/link/mdllink.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlupdate.h"
#include "text/color/constcolor.h"
#include "text/item/constitemcolor.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kItemModelFlags = 2;
constexpr uint32_t kAvInfoComposite = 0x4, kAvInfoNoPlate = 0x8, kAvInfoNoGlow = 0x2000;
constexpr uint32_t kAvOwnerKindCharacter = 1;

constexpr AvItemSoundRow kAvItemSounds[AvItemSoundRowCount] = {
    {0, 91602, 91603},  {2, 91612, 91613},  {4, 91617, 91618},  {5, 91626, 91627},  {7, 91604, 91605},
    {10, 91619, 91620}, {13, 91617, 91618}, {15, 91612, 91613}, {16, 91612, 91613}, {19, 91602, 91603},
    {20, 91606, 91611}, {24, 91612, 91613}, {26, 91626, 91627}, {27, 91617, 91618}, {32, 91617, 91618},
};

struct AvPickup {
    AgentId item, picker;
};

// Waiting holds ids whose views start hidden; pickups pairs an item with the character taking it.
// Text is kept here because the owner line from GetNamePlate has to outlast that call.
struct AvItemState {
    TArray<AgentId> waiting{64};
    TArray<AvPickup> pickups{32};
    AvItemCompositeOps composite{};
    TArray<char16_t> text{64};
};

AvItemState& I() {
    static AvItemState state;
    return state;
}

HModel AvCreateFromFile(uint32_t file, const Vec3& at) {
    // An item's model file id is the server's.
    if (!file || file > FileIdMax) {
        LogPrintfA(2, "AvCreateItemView(): model file %u; no model.", file);
        return nullptr;
    }
    char16_t name[3];
    FileIdToName(file, name);
    return ModelCreate(name, &at, kItemModelFlags);
}

// The item client knows only the items the server described: an unknown one has none.
const ItCliItemInfo* AvInfo(const AvItemView* v) {
    return v->item && ItCliIsItemValid(v->item) ? ItCliGetItemInfo(v->item) : nullptr;
}

bool AvOwnerLive(AgentId owner) { return owner && AgIsIdValid(owner); }

// The model stays as built when the colour is the default, does not resolve, or finds no texture
// at index 1.
void AvDye(HModel model, ItemId item, uint32_t infoFlags) {
    if (!ItCliHasItemDetails(item)) return;  // the dye is among the details
    uint32_t word = 0;
    const uint32_t colour = ItCliGetItemDyeColors(item, &word);
    if (ConstItemColorIsDefault(colour, infoFlags)) return;
    TintRecord tint{};
    if (!ConstItemColorResolve(colour, infoFlags, 0, &tint)) return;
    HGrTexture texture = nullptr;
    ModelGetTexture(model, 1, &texture, nullptr);
    if (!texture) return;
    GrTextureAdjustColor(texture, tint.offset, tint.scale, tint.hue, tint.saturation, tint.lightness);
    HandleClose(texture);
}

// A composite item asks the installed hook first. If that gives no model the plain file is used,
// and only that one is dyed here. An item without information keeps a view with no model.
void AvBuildModel(AvItemView* v) {
    const ItCliItemInfo* info = AvInfo(v);
    if (!info) {
        AvLogf(2, u"AvItemBuildModel(): item %u has no information; it shows no model.", v->item);
        return;
    }
    HModel model = nullptr;
    if ((info->flags & kAvInfoComposite) && I().composite.createItemModel)
        model = I().composite.createItemModel(v->item, &v->pos);
    if (!model) {
        model = AvCreateFromFile(info->modelFileId, v->pos);
        if (model) AvDye(model, v->item, info->flags);
    }
    if (!model) return;
    AvViewSetModel(v, model);
    HandleClose(model);
    ModelPlaySequence(v->model, AvItemSequence, 3);
}

// Owner 0 leaves the plate on unless the item's flags forbid it; owner 7 with focus agent 5 turns
// it off.
void AvUpdatePlate(AvItemView* v) {
    const ItCliItemInfo* info = AvInfo(v);
    const bool off = (info && (info->flags & kAvInfoNoPlate)) || (v->owner && v->owner != AvGetFocusAgent());
    AvViewSetFlags(v, AvViewPlateOff, off);
}

// Reached straight from AvItemAppear or after the spawn effect. An existing glow is kept. An item
// without information passes type 0xFFFFFFFF, which no sound row has, and so gets the default
// sound.
void AvShow(AvItemView* v) {
    const ItCliItemInfo* info = AvInfo(v);
    if (!v->glow && !(info && (info->flags & kAvInfoNoGlow))) v->glow = AvCreateFromFile(AvItemGlowFile, v->pos);
    uint32_t drop = AvItemDropDefault, pickup = AvItemPickupDefault;
    AvItemSounds(info ? info->type : 0xFFFFFFFFu, &drop, &pickup);
    AvPlaySoundAt(drop, v->pos, false);
    AvUpdatePlate(v);
}

void AvDropPickup(AgentId item) {
    TArray<AvPickup>& list = I().pickups;
    for (uint32_t i = list.Count(); i-- > 0;)
        if (list[i].item == item) list.DeleteOrdered(i);
}

void AvRemove(AvItemView* v) { AvManagerRemoveView(v); }

// The item client's table, with our members.
void AvItemCreateOp(AgentId agent, uint32_t item) { AvCreateItemView(agent, item); }
// Holder 0 clears the owner; an id that is not a valid agent is ignored and the old owner stays.
void AvItemHolderOp(AgentId agent, uint32_t holder) {
    if (!holder || AgIsIdValid(holder)) AvItemSetOwner(agent, holder);
}

}  // namespace

// ---- virtual operations ----

void AvItemView::GetRingStyle(bool selected, AvRingStyle* out) { *out = {selected ? 0xFF00FF00u : 0x6000FF00u, 1}; }

void AvItemView::GetNamePlate(AvNamePlate* plate, AvNameDetail* detail) {
    *plate = {};
    *detail = {};
    const ItCliItemInfo* info = AvInfo(this);
    if (!info) return;
    const bool live = AvOwnerLive(owner);
    if (owner && !live) owner = 0;  // an owner who has gone no longer reserves it
    // An unreserved item counts as mine: its description is asked for with 255. One reserved for
    // another living agent uses 254 and a grey plate.
    const bool mine = !live || owner == AvGetFocusAgent();
    // Without its details the item has no description to show yet.
    plate->name = ItCliHasItemDetails(item) ? ItCliGetItemDescription(item, 0xFE + (mine ? 1 : 0), 0) : nullptr;
    plate->emphasis = 1;
    plate->colour1 = plate->colour2 = mine ? 0u : 0xFF808080u;
    // The owner line: the item's extra text, then whose it is.
    const char16_t* line = nullptr;
    AgentKind kind = 0;
    void* object = nullptr;
    if (live && AgGetAgentInfo(owner, &kind, &object) && kind == kAvOwnerKindCharacter) {
        // A plain name is encoded before it goes into the line as a segment; literal has to stay
        // in scope until the line is built.
        const char16_t* name = ChCliGetAgentDisplayName(owner);
        // A server's name may be empty (no line) or a plain one (shown as the literal).
        TArray<char16_t> literal;
        if (name && name[0] && !TextIsEncoded(name))
            name = TextEncodeStringArgsTo(&literal, AvItemOwnerLiteral, TextParamStr1, name);
        if (name && name[0]) line = TextEncodeStringArgsTo(&I().text, AvItemOwnerString, TextParamSeg1, name);
    }
    detail->words[0] = reinterpret_cast<uintptr_t>(line);
}

// Drops a pending pickup, so AvItemPickupDone finds no entry for a view that went early. The model
// leaves the spawn effect's link before the effect is closed.
AvItemView::~AvItemView() {
    if (flags & AvItemPicking) AvDropPickup(agent);
    if (spawn && model) ModelUnlinkHandles(spawn, AvItemSpawnLink, model);
    HandleCloseSafe(glow);
    HandleCloseSafe(spawn);
    glow = spawn = nullptr;
}

void AvItemView::Update(float dt) {
    if (flags & AvItemPicking) return;
    AgentView::Update(dt);
}

// The target is 1.5 times the radius and at least 25 high: height 10 at z 100 spans z 75 to 100.
// The distance is written only on a hit.
bool AvItemView::HitTest(const Vec3& origin, const Vec3& direction, float* distance) {
    if (opacity == 0) return false;
    AvCylinderRay ray{1.5f * Radius(), pos.z - std::max(Height(), 25.0f), pos.z, direction, *distance};
    if (!AvRayHitsCylinder({pos.x, pos.y}, origin, &ray)) return false;
    *distance = ray.distance;
    return true;
}

// In a cinematic only item types 6 and 21 are drawn. The fade runs before opacity is tested. A
// live spawn effect is updated in place of the model, which hangs from its link.
bool AvItemView::Draw(bool culled, float dt, TArray<HGrModel>* models) {
    if (culled) return false;
    if (AvTestManagerFlags(AvManagerCinematic)) {
        const ItCliItemInfo* info = AvInfo(this);
        if (!info || (info->type != 6 && info->type != 21)) return false;
    }
    AvViewFade(this);
    if (!(flags & AvItemVisible) || opacity == 0) return false;
    HModel shown = spawn ? spawn : model;
    if (!shown) return false;
    ModelUpdate(shown, models, dt, 0);
    if (glow) ModelUpdate(glow, models, dt, 0);
    return true;
}

// Out is cleared even without a match. When the mask has a bit of AvItemPickableMask, an item
// reserved for another living agent does not match, but one whose owner has gone does.
uint32_t AvItemView::Match(uint32_t mask, uint32_t* out) {
    if (out) *out = 0;
    if (!(mask & AvKindItem) || (flags & AvItemPicking)) return 0;
    if ((mask & AvItemPickableMask) && AvOwnerLive(owner) && owner != AvGetFocusAgent()) return 0;
    return 1;
}

void AvItemView::OnTrigger(AvTrigger* trigger) {
    if (trigger->kind != AvTriggerSpawnEnd || !spawn) return;
    if (model) ModelUnlinkHandles(spawn, AvItemSpawnLink, model);
    HandleClose(spawn);
    spawn = nullptr;
    AvShow(this);
}

// ---- module ----

const AvItemSoundRow* AvItemSoundRows() { return kAvItemSounds; }

// Type 20 gives 91606 and 91611; type 1 has no row and keeps both defaults.
void AvItemSounds(uint32_t type, uint32_t* drop, uint32_t* pickup) {
    *drop = AvItemDropDefault;
    *pickup = AvItemPickupDefault;
    for (const AvItemSoundRow& row : kAvItemSounds)
        if (row.type == type) {
            *drop = row.drop;
            *pickup = row.pickup;
        }
}

void AvSetItemCompositeOps(const AvItemCompositeOps* ops) { I().composite = ops ? *ops : AvItemCompositeOps{}; }

void AvItemInit() {
    I().waiting.Truncate(0);
    I().pickups.Truncate(0);
}

void AvItemShutdown() {
    I().waiting.SetCapacity(0, 0);
    I().pickups.SetCapacity(0, 0);
    I().text.SetCapacity(0, 0);
}

// Starts from the current table, so its other members are kept. The table is static because its
// address is handed on.
void AvInstallItemViewOps() {
    static GameItemViewOps ops;
    ops = GameItemViews();
    ops.createItemView = &AvItemCreateOp;
    ops.destroyItemView = &AvRemoveItemView;
    ops.refreshItemView = &AvItemRebuild;
    ops.showItemHolder = &AvItemHolderOp;
    GameSetItemViewOps(&ops);
}

AvItemView* AvGetItemViewOf(AgentId agent) { return static_cast<AvItemView*>(AvGetItemView(agent)); }

// The agent's old view goes first, whatever its kind. A waiting id is used up here, and the view
// stays without AvItemVisible until AvItemAppear is called for it.
void AvCreateItemView(AgentId agent, ItemId item) {
    if (!AvIsRunning()) {
        AvLogf(2, u"AvCreateItemView(): no map is loaded; item %u has no view.", item);
        return;
    }
    if (AgentView* old = AvGetView(agent)) {
        if (old->kind != AvKindItem) AvLogf(2, u"Agentview type %d replaced by item", int32_t(old->kind));
        AvManagerRemoveView(old);
    }
    auto* v = new AvItemView;
    AvViewConstruct(v, agent, AvKindItem);
    v->item = item;
    AvBuildModel(v);
    AvManagerAddView(v);
    if (AvItemIsWaiting(agent))
        AvItemRemoveWaiting(agent);
    else
        AvItemAppear(v, false);
}

// Ignored during a pickup, since AvItemPickupDone removes the view then.
void AvRemoveItemView(AgentId agent) {
    AvItemView* v = AvGetItemViewOf(agent);
    if (v && !(v->flags & AvItemPicking)) AvRemove(v);
}

// With no character view to wait for, the item goes at once. A repeated call during a pickup does
// nothing.
void AvItemPickedUp(AgentId agent, AgentId picker) {
    AvItemView* v = AvGetItemViewOf(agent);
    if (!v || (v->flags & AvItemPicking)) return;
    if (AvGetCharView(picker)) {
        I().pickups.Add({agent, picker});
        AvViewSetFlags(v, AvItemPicking, true);
        return;
    }
    AvRemove(v);
}

// The index stays put after a deletion, as the next entry moves into its place. With pickers 7, 9,
// 7 and a call for 7, entry 0 goes, 9 moves to 0 and is passed over, and the last, now at 1, goes
// too. Only the focus agent's pickups give a sound and a notice, both before the view is removed.
void AvItemPickupDone(AgentId picker) {
    TArray<AvPickup>& list = I().pickups;
    for (uint32_t i = 0; i < list.Count();) {
        if (list[i].picker != picker) {
            ++i;
            continue;
        }
        const AgentId item = list[i].item;
        list.DeleteOrdered(i);
        AvItemView* v = AvGetItemViewOf(item);
        if (!v) continue;
        if (picker == AvGetFocusAgent()) {
            const ItCliItemInfo* info = AvInfo(v);
            uint32_t drop = 0, pickup = 0;
            AvItemSounds(info ? info->type : 0xFFFFFFFFu, &drop, &pickup);
            AvPlaySoundAt(pickup, v->pos, false);
            const uintptr_t words[1] = {v->item};
            AvNotify(AvNotifyItemPickedUp, words, 1);
        }
        AvViewSetFlags(v, AvItemPicking, false);
        AvRemove(v);
    }
}

// The owner is stored before the selection is refreshed, so the refresh works with the new one. A
// hidden item can wait, as AvShow updates its plate.
void AvItemSetOwner(AgentId agent, AgentId owner) {
    AvItemView* v = AvGetItemViewOf(agent);
    if (!v || v->owner == owner) return;
    v->owner = owner;
    AvSelectRefresh(agent);
    if (v->flags & AvItemVisible) AvUpdatePlate(v);
}

// Needed when the focus agent changes, because the plate flags were worked out against the old
// one.
void AvItemRefreshPlates() {
    for (AgentId id = 0; id < AvViewTableCount(); ++id)
        if (AvItemView* v = AvGetItemViewOf(id))
            if (v->flags & AvItemVisible) AvUpdatePlate(v);
}

ItemId AvGetItemId(AgentId agent) {
    const AvItemView* v = AvGetItemViewOf(agent);
    return v ? v->item : 0;
}

// The old model leaves the spawn effect's link before its release and the new one is linked in its
// place, so a rebuild can come in mid-effect. If no model can be built, the view stays without
// one.
void AvItemRebuild(AgentId agent) {
    AvItemView* v = AvGetItemViewOf(agent);
    if (!v) return;
    if (v->model) {
        if (v->spawn) ModelUnlinkHandles(v->spawn, AvItemSpawnLink, v->model);
        AvViewReleaseModel(v);
    }
    AvBuildModel(v);
    if (v->spawn && v->model) ModelLinkHandles(v->spawn, AvItemSpawnLink, v->model, 0);
}

// The effect needs a sequence, as its length sets the timer that leads to AvShow; without one the
// handle is closed and the item shows at once. Otherwise the view takes over the spawn handle,
// which OnTrigger or the destructor closes.
void AvItemAppear(AvItemView* v, bool effect) {
    AvViewSetFlags(v, AvItemVisible, true);
    if (effect && !v->spawn) {
        HModel spawn = AvCreateFromFile(AvItemSpawnFile, v->pos);
        const CModelInstance* m = spawn ? ModelFromHandle(spawn) : nullptr;
        if (m && m->anim && !m->anim->sequences.empty()) {
            v->spawn = spawn;
            if (v->model) ModelLinkHandles(spawn, AvItemSpawnLink, v->model, 0);
            ModelSequenceInfo seq{};
            ModelGetSequenceInfo(spawn, 0, &seq);
            AvTrigger* t = AvTriggerQueue(AvTriggerSpawnEnd, v->agent, {seq.duration, 0, 0});
            v->triggers.LinkTail(t);
            return;
        }
        HandleCloseSafe(spawn);
    }
    AvShow(v);
}

// Has to come before AvCreateItemView for the same id to have effect; an id is entered once.
void AvItemAddWaiting(AgentId item) {
    if (!AvItemIsWaiting(item)) I().waiting.Add(item);
}

bool AvItemIsWaiting(AgentId item) {
    for (AgentId id : I().waiting)
        if (id == item) return true;
    return false;
}

void AvItemRemoveWaiting(AgentId item) {
    TArray<AgentId>& list = I().waiting;
    for (uint32_t i = list.Count(); i-- > 0;)
        if (list[i] == item) list.DeleteOrdered(i);
}

uint32_t AvItemPendingPickups() { return I().pickups.Count(); }
