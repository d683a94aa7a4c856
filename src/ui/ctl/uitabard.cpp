/*
 * Shows a guild cape as a flat picture in a UI window, painting each distinct emblem once and
 * sharing the result between windows. A window combines a team colour, a cape record and its own
 * style bits into an emblem, trades that for a cache id, and invalidates its frame. The next layer
 * update looks the id up, paints and stores the material if the entry has none yet, then places it
 * with a turned texture transform. Each acquired id is a counted reference, so every acquire needs
 * one release; the last release frees the entry and its id.
 */
#include "ui/ctl/uitabard.h"

#include <cstring>
#include <unordered_map>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpstexture.h"
#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "client/download/dnapi.h"
#include "frame/content/frcontent.h"
#include "frame/mouse/frmouse.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "ui/ctl/uictlart.h"
#include "frame/rect/frrect.h"
#include "game/guild/gucli.h"
#include "platform/file/file.h"
#include "ui/ctl/uictlinstance.h"

namespace {

// The hash is kept so that release can find the entry's bucket without hashing again. The texture
// stays 0 until a window first paints the emblem; what the windows store there is the finished
// material.
struct TabardEntry {
    UiTabardEmblem emblem;
    uint32_t hash = 0;
    uint32_t refs = 0;
    Handle texture = 0;
    uint32_t id = 0;
};

// The ids array is indexed by id, and a released slot is null and listed in freeIds. The map
// allows duplicate keys because two different emblems may hash alike.
struct TabardCache {
    std::unordered_multimap<uint32_t, TabardEntry*> byHash;
    TArray<TabardEntry*> ids{64};
    TArray<uint32_t> freeIds{64};
    TabardCache() { ids.Add(nullptr); }  // id 0 is never handed out
    ~TabardCache() {
        // Null slots are id 0 and released ids; whatever is left was still held when the process
        // ended.
        for (uint32_t i = 0; i < ids.Count(); ++i) {
            if (TabardEntry* e = ids.Data()[i]) {
                HandleCloseSafe(e->texture);
                delete e;
            }
        }
    }
};
TabardCache g_tabards;

// The pointer is good only until the last reference to the id is released.
TabardEntry* TabardEntryOf(uint32_t id) {
    ED_ASSERT_MSG(id && id < g_tabards.ids.Count() && g_tabards.ids.Data()[id], "UiTabardCache: no such id");
    return g_tabards.ids.Data()[id];
}

// Answers UiTabardGetId from outside the window. It mirrors emblemId and holds no cache reference
// of its own, so Show and OnDestroy must keep the two in step.
std::unordered_map<FrameId, uint32_t> g_tabardWindows;
constexpr uint32_t kTabardLayer = 5;
constexpr uint32_t kTabardOverlayFile = 107270;
constexpr uint32_t kTabardSort = 992;

class UiTabardWindow : public UiCtlInstance {
public:
    uint32_t emblemId = 0;
    // Read once in OnCreate; every later emblem of the window takes its quality and overlay flags
    // from this copy.
    uint32_t style = 0;

    static bool IsOwnMessage(uint32_t id) { return id == UiTabardMsgShow || id == UiNotifyGuildTabard; }
    void OnOwnMessage(uint32_t id, void* param, void*) {
        if (id == UiTabardMsgShow) {
            const auto* show = static_cast<const UiTabardShow*>(param);
            // A show message without a record still shows something: the emblem with team colour 0
            // and no cape.
            Show(UiTabardEmblemFor(show ? show->teamColor : 0, show ? show->cape : nullptr, style));
        } else {
            FollowGuild();
        }
    }
    void OnCreate(void* param) override {
        style = FrameTestStyle(frameId, ~0u);
        FrameSetMouseFlags(frameId, 0, ~0u);
        // The own-guild style wins over a create parameter, which is then not looked at.
        // Registering comes before the first look at the guild, so a window that finds no cape yet
        // can still be told of one.
        if (style & UiTabardStyleOwnGuild) {
            FrameRegisterNotify(frameId, UiNotifyGuildTabard);
            FollowGuild();
        } else if (void* show = param ? *static_cast<void* const*>(param) : nullptr) {
            // The create message carries the address of the parameter, hence the extra
            // dereference. Null at either level leaves the window without an emblem until a show
            // message comes.
            OnOwnMessage(UiTabardMsgShow, show, nullptr);
        }
    }
    void OnMeasure(const void* param) override {
        const auto& m = *static_cast<const FrameMeasureMsg*>(param);
        if (m.desired) UiTabardMeasure(m.width, m.height, m.desired);
    }
    void OnUpdateLayers(const void* param) override {
        const auto& b = *static_cast<const FrameBuildMsg*>(param);
        // Layer 5 is bit 0x20 of the mask; updates for other layers, or with no emblem held, leave
        // the image alone.
        if (!emblemId || !(b.mask & (1u << kTabardLayer))) return;
        // Both ways of getting the material leave this method with one reference of its own: the
        // cache hands out a duplicate, and after a fresh paint the cache takes a duplicate. The
        // single close below therefore fits both.
        Handle material = UiTabardCacheGetTexture(emblemId);
        if (!material) {
            material = UiTabardMaterial(*UiTabardCacheGetEmblem(emblemId));
            // A failed paint is not stored, so the next layer update tries again.
            if (!material) return;
            UiTabardCacheSetTexture(emblemId, material);
        }
        const float* c = b.clientRect;
        float rect[4];
        UiTabardPictureRect(c[2] - c[0], c[3] - c[1], rect);
        // Moves the rectangle from client-relative to the client's origin: indices 0 and 2 add the
        // left edge c[0], indices 1 and 3 the top edge c[1].
        for (int i = 0; i < 4; ++i) rect[i] += c[i & 1];
        const float uvSize[2] = {1, 1}, uvOrigin[2] = {0, 0};
        HGrModel model = nullptr;
        FrameSetLayerImage(frameId, rect, material, uvSize, uvOrigin, kTabardLayer, &model);
        // Closed before the model is tested, so the early return does not keep the reference.
        HandleClose(material);
        if (!model) return;
        float t[16];
        UiTabardTextureTransform(t);
        // The push and pop leave the shared texture matrix stack as it was found; the model must
        // be given its transform in between. Just the first three rows are passed, the fourth
        // being the constant 0, 0, 0, 1.
        GrTransPush(GrTransTexture);
        GrTransLoadIdentity(GrTransTexture);
        GrTransMultiply(GrTransTexture, t, t + 4, t + 8);
        GrModelSetTexTransform(model, 0);
        GrTransPop(GrTransTexture, 1);
        HandleClose(model);
    }
    void OnDestroy() override {
        // The map entry goes first so that no lookup can return an id this window has given up.
        g_tabardWindows.erase(frameId);
        if (emblemId) UiTabardCacheRelease(emblemId);
        emblemId = 0;
    }

private:
    void FollowGuild() {
        // Without a cape record to give, the emblem shown stays as it was.
        if (const uint32_t* cape = GuCliGetGuildTabard(0)) Show(UiTabardEmblemFor(0, cape, style));
    }
    void Show(const UiTabardEmblem& emblem) {
        // Acquire first, so showing the same emblem again keeps its entry and texture.
        const uint32_t next = UiTabardCacheAcquire(emblem);
        if (emblemId) UiTabardCacheRelease(emblemId);
        emblemId = next;
        g_tabardWindows[frameId] = next;
        // The picture's layer is rebuilt: an emblem that comes after the first layout
        // (the guild is told of later) keeps the window's size, so no new size does it.
        FrameInvalidate(frameId);
    }
};

}  // namespace

uint32_t UiTabardCacheAcquire(const UiTabardEmblem& emblem) {
    // Hashing the raw bytes agrees with operator== because the emblem is nine 32-bit words, 36
    // bytes with no padding.
    const uint32_t hash = HashInit(&emblem, sizeof emblem);
    const auto range = g_tabards.byHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        // An equal hash alone does not prove an equal emblem, so the whole value is compared.
        if (it->second->emblem == emblem) {
            ++it->second->refs;
            return it->second->id;
        }
    }
    // The new entry starts with one reference, which belongs to the caller.
    auto* e = new TabardEntry{emblem, hash, 1, 0, 0};
    if (g_tabards.freeIds.Count()) {
        e->id = g_tabards.freeIds.Pop();
        g_tabards.ids.Data()[e->id] = e;
    } else {
        // With the null in slot 0, the first Add makes the count 2 and the id 1.
        e->id = g_tabards.ids.Add(e) - 1;  // Add answers the new count
    }
    g_tabards.byHash.emplace(hash, e);
    return e->id;
}

// After the last release the id may be handed out for a different emblem, so a caller must forget
// it at once.
void UiTabardCacheRelease(uint32_t id) {
    TabardEntry* e = TabardEntryOf(id);
    ED_ASSERT_MSG(e->refs, "UiTabardCache: release of an entry nobody holds");
    if (--e->refs) return;
    g_tabards.freeIds.Add(id);
    g_tabards.ids.Data()[id] = nullptr;
    const auto range = g_tabards.byHash.equal_range(e->hash);
    for (auto it = range.first; it != range.second; ++it) {
        // Matched by pointer, since the bucket may also hold other emblems with the same hash.
        if (it->second == e) {
            g_tabards.byHash.erase(it);
            break;
        }
    }
    HandleCloseSafe(e->texture);
    delete e;
}

const UiTabardEmblem* UiTabardCacheGetEmblem(uint32_t id) { return &TabardEntryOf(id)->emblem; }

Handle UiTabardCacheGetTexture(uint32_t id) {
    const TabardEntry* e = TabardEntryOf(id);
    // The duplicate belongs to the caller, who must close it; it outlives the entry if need be.
    return e->texture ? HandleDuplicate(e->texture) : Handle(0);
}

void UiTabardCacheSetTexture(uint32_t id, Handle texture) {
    ED_ASSERT_MSG(texture, "UiTabardCache: no texture");
    TabardEntry* e = TabardEntryOf(id);
    const Handle old = e->texture;
    // The new reference is taken before the old one is closed, so storing the handle already held
    // cannot drop its last reference.
    e->texture = HandleDuplicate(texture);
    HandleCloseSafe(old);
}

uint32_t UiTabardCacheCount() { return uint32_t(g_tabards.byHash.size()); }

UiTabardEmblem UiTabardEmblemFor(uint32_t teamColor, const uint32_t* cape, uint32_t style) {
    // Zeroing matters: with no cape given, the seven words stay 0, and capeless emblems of one
    // colour and style compare equal and share an entry. Quality and overlay are part of the
    // value, so windows that differ in them get separate entries.
    UiTabardEmblem e{};
    e.teamColor = teamColor;
    if (cape) {
        std::memcpy(e.cape, cape, sizeof e.cape);
    } else {
        e.flags |= UiTabardNoCape;
    }
    if (style & UiTabardStyleOverlay) e.flags |= UiTabardOverlay;
    if (style & UiTabardStyleLowQuality) e.flags |= UiTabardLowQuality;
    return e;
}

void UiTabardMeasure(float width, float height, float out[2]) {
    float w = width < 64 ? width : 64;
    float h = 2 * w;
    if (h > 128) h = 128;
    // When the height is short, both sides shrink by the same factor: an offer of 50 x 60 starts
    // as 50 x 100 and ends as 30 x 60. The test for h > 0 keeps a zero width from dividing by
    // zero.
    if (h > height && h > 0) {
        w *= height / h;
        h = height;
    }
    out[0] = w;
    out[1] = h;
}

// Fits the largest 1 : 2 rectangle. A 100 x 100 area has d = 1, so the width becomes 50 and x runs
// from 25 to 75; a 50 x 200 area has d = 0.25, so the height becomes 100 and y runs from 50 to
// 150. A height of 0 gives d = 0 and an empty rectangle.
void UiTabardPictureRect(float width, float height, float out[4]) {
    float w = width, h = height;
    const float d = height > 0 ? width / height : 0;
    if (d > 0.5f) {
        w = width * (0.5f / d);
    } else {
        h = height * (2 * d);
    }
    out[0] = (width - w) / 2;
    out[1] = (height - h) / 2;
    out[2] = out[0] + w;
    out[3] = out[1] + h;
}

void UiTabardTextureTransform(float out[16]) {
    // Swaps the two texture axes and negates one. There is no translation, so the turn is about
    // the texture origin.
    static constexpr float kQuarterTurn[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(out, kQuarterTurn, sizeof kQuarterTurn);
}

namespace {

// Nothing else asks for a guild's cape art: what the archive lacks is fetched now, and
// the painting waits in the textures until it arrives.
void TabardRequestArt(const CpsCapeRecord* cape) {
    if (!FileArchiveHasDefault()) return;
    uint32_t files[4], missing[4], count = 0;
    // Both arrays hold four ids, so the cape must not list more than that.
    const uint32_t listed = CpsCapeFiles(cape, files);
    for (uint32_t i = 0; i < listed; ++i)
        if (!CpsFileExists(files[i])) missing[count++] = files[i];
    if (count) DnRequestFiles(count, missing, DnFlagTop);
}

}  // namespace

Handle UiTabardPaint(const UiTabardEmblem& emblem) {
    // The same quality must go to the creation and to the blit, as the texture is made for it.
    const uint32_t quality = (emblem.flags & UiTabardLowQuality) ? 0 : 1;
    const HGrTexture texture = CpsCreateCapeTexture(quality);
    if (!texture) return 0;
    CpsCapeRecord cape{};
    static_assert(sizeof cape == sizeof emblem.cape);
    std::memcpy(&cape, emblem.cape, sizeof cape);
    // A capeless emblem passes null, not a record of zeros, so the painter can tell the two apart.
    const CpsCapeRecord* record = (emblem.flags & UiTabardNoCape) ? nullptr : &cape;
    TabardRequestArt(record);
    CpsBlitTexture(texture, quality, record, emblem.teamColor);
    return texture;
}

Handle UiTabardMaterial(const UiTabardEmblem& emblem) {
    const HGrTexture picture = UiTabardPaint(emblem);
    if (!picture) return nullptr;
    HGrTexture textures[2] = {picture, nullptr};
    uint32_t count = 1;
    if (emblem.flags & UiTabardOverlay) {
        textures[1] = GrTextureOpen(UiArtName(kTabardOverlayFile).text, 16);
        // An overlay that cannot be opened is left out: count stays 1 and the cape is drawn alone.
        if (textures[1]) count = 2;
    }
    const uint32_t ops[2] = {7, 13}, states[2] = {0x800, 0x800};
    const HGrMaterial material = GrMaterialCreate(count, textures, ops, states, nullptr, nullptr, kTabardSort, 0);
    // Runs whether or not the material was made, so the local texture references are given up
    // either way.
    for (uint32_t i = 0; i < count; ++i) HandleClose(textures[i]);
    return material;
}

uint32_t UiTabardProc(const FrameMsg* msg, void* arg, void* out) {
    return UiCtlInstanceProc<UiTabardWindow>(msg, arg, out);
}

uint32_t UiTabardGetId(FrameId frame) {
    const auto it = g_tabardWindows.find(frame);
    return it == g_tabardWindows.end() ? 0 : it->second;
}
