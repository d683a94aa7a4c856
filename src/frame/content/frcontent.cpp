#include "frame/content/frcontent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/api/frame_internal.h"
#include "frame/cache/frcache.h"
#include "frame/font/frfont.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/key/frkey.h"
#include "frame/model/frmodel.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/view/frview.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/geom/grprefetch.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"

namespace {

constexpr uint32_t kAllLayers = (1u << FrameLayerCount) - 1;
constexpr float kCaretPeriod = 0.5f;

// Filler calls whose models a later rebuild may take back when it makes the same call.
enum : uint32_t {
    kCallOther = 0,  // models not taken back: handed out, or from a filler that does not
    kCallNineGrid = 1,
    kCallText = 2,
};
constexpr uint32_t kCallWords = 13;
// Names this long or shorter stay in the call itself.
constexpr uint32_t kCallShortName = 16;

}  // namespace

// What one filler call put in a layer: its arguments, as the build read them, and its
// run of models. A rebuild that makes the same call again, as the same call of the same
// layer, takes the run back as it is instead of building it anew.
struct FrLayerCall {
    uint32_t kind = kCallOther;
    uint16_t layer = 0, ordinal = 0;      // the ordinal-th call filling the layer
    uint32_t first = 0, count = 0;        // the run in the layer's models
    uint32_t edits = 0;                   // the run's GrModelEdits summed when placed
    uint32_t nameAt = 0, nameLength = 0;  // the file name or text, in the record's names
    uint32_t words[kCallWords] = {};      // the other arguments, compared bit for bit
    char16_t shortName[kCallShortName];   // the name instead, when it fits

    bool Short() const { return nameLength <= kCallShortName; }
};

// Everything a frame's views are made of (frame/view): models bound under equal keys are
// bound to equal views.
struct FrViewKey {
    float outer[4], client[4], clip[4], parentClip[4], perspective[2], screen[2], pixel;
    uint32_t device;
};
static_assert(sizeof(FrViewKey) == 22 * 4, "compared as bytes");

// A frame's layers and fade, kept with the frame record (every paint, mark and release
// reads it: no table lookup) and reused for the next frames made.
struct FrContentRecord {
    FrameId frame = 0;
    float duration = 0, elapsed = 0, start = 1, end = 1;
    uint32_t fadeFlags = 0;
    bool fading = false;
    uint32_t invalid = kAllLayers;
    bool queued = false;
    TLink<FrContentRecord> invalidLink;  // in the invalid list while queued
    TLink<FrContentRecord> allLink;      // in the list of every record
    std::vector<std::vector<HGrModel>> layers;
    // The calls that filled the layers, in call order, and their names.
    std::vector<FrLayerCall> calls;
    std::u16string names;
    // During a rebuild: the rebuilt layers' former models and calls, taken back call by
    // call; the next kept call expected; the calls made so far per layer.
    std::vector<std::vector<HGrModel>> kept;
    std::vector<FrLayerCall> keptCalls;
    std::u16string keptNames;
    uint32_t keptNext = 0;
    uint16_t ordinals[FrameLayerCount] = {};
    // Layers holding models; kept models not taken back yet; kept layers that still hold
    // the nulls of models taken back (emptied when next used).
    uint32_t filledLayers = 0;
    uint32_t keptLeft = 0;
    bool keptStale = false;
    // The views the models were bound to last, and the layers whose models all are bound
    // to them (before the rebuild: of the kept layers).
    FrViewKey viewKey{};
    uint32_t keyedLayers = 0, keptKeyedLayers = 0;
    float opacity = 1;
    uint32_t rebuilds = 0;        // in the update numbered rebuildsUpdate
    uint64_t rebuildsUpdate = 0;
    bool modal = false;
    HGrModel backdrop = nullptr;
    float backdropAge = 0;
};

namespace {

using Content = FrContentRecord;

struct Globals {
    TList<Content> all{&Content::allLink};
    TList<Content> invalid{&Content::invalidLink};  // first in, first out
    // Records of released frames, kept for the next frames made: a frame's creation
    // and destruction then allocate nothing here.
    std::vector<Content*> spareRecords;
    std::vector<FrameId> fades;
    std::vector<FrameId> destroy;
    uint32_t rebuildMask = 0;
    uint64_t update = 0;  // FrContentUpdate calls
    FrameId rebuilding = 0;
    FrameId caret = 0;
    bool caretOn = false;
    float caretTimer = 0;
    // Whether the last rebuild placed models it did not take back (made anew or refilled):
    // rebuilds then read their former models' geometry too.
    bool placedNew = false;
    std::vector<FrameId> backdrops;  // still rising
    HGrMaterial backdropMaterial = nullptr;
    uint32_t backdropUsers = 0;

    Globals() = default;
    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;
    ~Globals() {
        while (Content* c = all.First()) delete c;
        for (Content* c : spareRecords) delete c;
    }
};

// Outside a function: every frame made, marked and released reaches it, and a
// first-use guard in front of each cost as much as some of the work. No frame is made
// before main.
Globals gContent;
[[gnu::always_inline]] inline Globals& G() { return gContent; }

// Thousands a pass (a subtree leaving the clip marks every frame in it): inline.
[[gnu::always_inline]] inline void ContentQueueAtBack(Content& c) {
    G().invalid.LinkTail(&c);
    c.queued = true;
}

[[gnu::always_inline]] inline void ContentUnqueue(Content& c) {
    G().invalid.Unlink(&c);
    c.queued = false;
}

// A fresh record for the frame, from the spares when there are any.
Content& ContentNewRecord(Frame* f) {
    auto& g = G();
    Content* c;
    if (g.spareRecords.empty()) {
        c = new Content;
    } else {
        c = g.spareRecords.back();
        g.spareRecords.pop_back();
    }
    c->frame = f->id;
    g.all.LinkTail(c);
    f->content = c;
    return *c;
}

Content* FindContent(FrameId frame) {
    const Frame* f = FrLookupId(frame);
    return f ? f->content : nullptr;
}

// A record as new, its layer vectors' storage kept.
void ResetRecord(Content& c) {
    c.frame = 0;
    c.duration = c.elapsed = 0;
    c.start = c.end = 1;
    c.fadeFlags = 0;
    c.fading = false;
    c.invalid = kAllLayers;
    c.queued = false;
    c.layers.clear();
    c.calls.clear();
    c.names.clear();
    c.kept.clear();
    c.keptCalls.clear();
    c.keptNames.clear();
    c.keyedLayers = c.keptKeyedLayers = 0;
    c.filledLayers = c.keptLeft = 0;
    c.keptStale = false;
    c.opacity = 1;
    c.rebuilds = 0;
    c.rebuildsUpdate = 0;
    c.modal = false;
    c.backdrop = nullptr;
    c.backdropAge = 0;
}

Content& Get(FrameId frame) {
    const Frame* f = FrLookupId(frame);
    ED_ASSERT(f != nullptr);
    ED_ASSERT(f->content != nullptr);
    return *f->content;
}

bool ExcludedInTree(FrameId frame) {
    for (Frame* f = FrameFromId(frame); f; f = f->parent)
        if (f->state & FrameStateExcluded) return true;
    return false;
}

void CloseModels(std::vector<HGrModel>& models) {
    for (HGrModel m : models) HandleCloseSafe(m);
    models.clear();
}

// Closes what the rebuild did not take back. When everything came back the kept layers
// only hold nulls: they are emptied when next used, not walked now.
void DropKept(Content& c) {
    if (c.keptLeft) {
        for (auto& models : c.kept) CloseModels(models);
    } else if (!c.keptCalls.empty()) {
        c.keptStale = true;
    }
    c.keptLeft = 0;
    c.keptCalls.clear();
    c.keptNames.clear();
    c.keptKeyedLayers = 0;
}

void EmptyStale(std::vector<std::vector<HGrModel>>& layers) {
    for (auto& models : layers) models.clear();
}

// Every layer's models, once the draw cache no longer lists them.
[[gnu::always_inline]] inline void Release(Content& c) {
    FrCacheDiscardCommands();
    for (auto& models : c.layers) CloseModels(models);
    c.calls.clear();
    c.names.clear();
    c.keyedLayers = c.filledLayers = 0;
    DropKept(c);
}

// Empties the layers of the mask as a release does, keeping their models and calls
// aside for the rebuild's calls to take back; DropKept closes the rest after it.
void Keep(Content& c, uint32_t mask) {
    FrCacheDiscardCommands();
    DropKept(c);
    c.keptNext = 0;
    for (uint32_t l = 0; l < FrameLayerCount; ++l)
        if (mask & (1u << l)) c.ordinals[l] = 0;
    c.keptKeyedLayers = c.keyedLayers & mask;
    c.keyedLayers &= ~mask;
    for (const FrLayerCall& call : c.calls) c.keptLeft += (mask & (1u << call.layer)) ? call.count : 0;
    if (!(c.filledLayers & ~mask)) {
        // Every filled layer is rebuilt: the lists change places whole.
        const size_t records = c.layers.size();
        c.layers.swap(c.kept);
        if (c.keptStale) EmptyStale(c.layers);
        if (c.layers.size() < records) c.layers.resize(records);
        c.keptStale = false;
        c.calls.swap(c.keptCalls);
        std::swap(c.names, c.keptNames);
        c.filledLayers = 0;
        return;
    }
    if (c.keptStale) EmptyStale(c.kept);
    c.keptStale = false;
    if (c.kept.size() < c.layers.size()) c.kept.resize(c.layers.size());
    for (uint32_t l = 0; l < c.layers.size(); ++l)
        if (mask & (1u << l)) c.kept[l].swap(c.layers[l]);
    // The kept calls keep their names where they are; the others' move to a new run.
    std::swap(c.names, c.keptNames);
    size_t stay = 0;
    for (FrLayerCall& call : c.calls) {
        if (mask & (1u << call.layer)) {
            c.keptCalls.push_back(call);
            continue;
        }
        if (!call.Short()) {
            const uint32_t at = static_cast<uint32_t>(c.names.size());
            c.names.append(c.keptNames, call.nameAt, call.nameLength);
            call.nameAt = at;
        }
        c.calls[stay++] = call;
    }
    c.calls.resize(stay);
    c.filledLayers &= ~mask;
}

void Mark(Content& c, uint32_t mask) {
    c.invalid |= mask;
    // A queued frame goes to the back.
    ContentQueueAtBack(c);
}

void Mark(FrameId frame, uint32_t mask) { Mark(Get(frame), mask); }

// Parents before their children, as a recursive walk would go. Thousands of frames a pass
// (each child leaving the clip queues its own subtree again): walked in a loop, the queue
// found once.
void MarkTree(Frame* root) {
    auto& invalid = G().invalid;
    FrTreeLinks* at = &root->tree;
    for (;;) {
        Content* c = at->frame->content;
        ED_ASSERT(c != nullptr);
        c->invalid = kAllLayers;
        invalid.LinkTail(c);
        c->queued = true;
        if (FrTreeLinks* child = at->created.First()) {
            at = child;
            continue;
        }
        // The next sibling of the frame or of its nearest ancestor below the root.
        while (at != &root->tree) {
            TList<FrTreeLinks>& siblings = at->frame->parent->tree.created;
            if (FrTreeLinks* next = siblings.Next(at)) {
                at = next;
                break;
            }
            at = &at->frame->parent->tree;
        }
        if (at == &root->tree) return;
    }
}

float Effective(FrameId frame) {
    float x = 1;
    for (Frame* f = FrameFromId(frame); f; f = f->parent) {
        if (Content* c = FindContent(f->id)) x *= c->opacity;
        if (f->style & FrameStyleTopLevel) break;
    }
    return std::clamp(x, 0.0f, 1.0f);
}

uint32_t AlphaByte(float x) { return static_cast<uint32_t>(std::lround(x * 255)); }

bool CaretVisible(FrameId frame) { return G().caret == frame && G().caretOn; }

void SetCaretLayer(FrameId frame, bool on) {
    Content* c = FindContent(frame);
    if (!c || c->layers.size() <= FrameLayerCaret) return;
    for (HGrModel m : c->layers[FrameLayerCaret]) GrModelSetEnabledAll(m, on ? 1 : 0);
}

void Apply(FrameId frame, float x) {
    const uint32_t a = AlphaByte(x);
    const uint32_t state = FrameGetState(frame);
    if ((a == 0) != ((state & FrameStateTransparent) != 0))
        FrameChangeState(frame, a == 0 ? FrameStateTransparent : 0, a == 0 ? 0 : FrameStateTransparent, 0);
    if (FrameGetState(frame) & FrameStateOwnOpacity) {
        float arg = x;
        FrameHandlerSend(frame, FrameMsgOwnOpacity, &arg, nullptr);
        if (!FrameIsValid(frame)) return;
    } else if (Content* c = FindContent(frame)) {
        for (auto& layer : c->layers)
            for (HGrModel m : layer) GrModelSetAlphaAll(m, a);
    }
    Frame* f = FrameFromId(frame);
    std::vector<FrameId> children;
    for (FrTreeLinks* l = f->tree.created.First(); l; l = f->tree.created.Next(l))
        if (!(l->frame->style & FrameStyleTopLevel)) children.push_back(l->frame->id);
    for (FrameId child : children)
        if (FrameIsValid(child)) Apply(child, std::clamp(x * Get(child).opacity, 0.0f, 1.0f));
}

// The call's arguments besides the models; `name` (nameLength characters) is its file
// name or text.
struct CallKey {
    uint32_t kind = kCallOther;
    const char16_t* name = nullptr;
    uint32_t nameLength = 0;
    uint32_t words[kCallWords] = {};
};

// Appends the run and its call; `taken` (the kept call whose run it is) when the models
// come back as they were placed but for what placing sets again.
void Append(FrameId frame, Content& c, uint32_t layer, const HGrModel* models, uint32_t count, const CallKey& key,
            const FrLayerCall* taken) {
    if (c.layers.size() <= layer) c.layers.resize(layer + 1);
    std::vector<HGrModel>& record = c.layers[layer];
    c.filledLayers |= 1u << layer;
    // Models taken back keep the views they were bound to; fresh ones have none yet.
    if (!taken) c.keyedLayers &= ~(1u << layer);
    uint32_t a = 255;
    if (!(FrameGetState(frame) & FrameStateOwnOpacity)) a = AlphaByte(Effective(frame));
    FrLayerCall& call = c.calls.emplace_back();
    if (taken) call = *taken;
    call.kind = key.kind;
    call.layer = static_cast<uint16_t>(layer);
    call.ordinal = c.ordinals[layer]++;
    call.first = static_cast<uint32_t>(record.size());
    call.count = count;
    if (!taken) {
        call.edits = 0;
        G().placedNew = true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        record.push_back(models[i]);
        if (taken) GrModelSetEnabledAll(models[i], 1);
        if (a != 255 || taken) GrModelSetAlphaAll(models[i], a);
        if (layer == FrameLayerCaret && !CaretVisible(frame)) GrModelSetEnabledAll(models[i], 0);
        if (key.kind != kCallOther && !taken) call.edits += GrModelEdits(models[i]);
    }
    if (key.kind != kCallOther) {
        call.nameLength = key.nameLength;
        if (call.Short()) {
            if (!taken) std::copy(key.name, key.name + key.nameLength, call.shortName);
        } else {
            call.nameAt = static_cast<uint32_t>(c.names.size());
            c.names.append(key.name, key.nameLength);
        }
        if (!taken) std::copy(std::begin(key.words), std::end(key.words), call.words);
    }
    FrCacheDiscardCommands();
}

void Append(FrameId frame, uint32_t layer, const HGrModel* models, uint32_t count, const CallKey& key) {
    Append(frame, Get(frame), layer, models, count, key, nullptr);
}

void Append(FrameId frame, uint32_t layer, const HGrModel* models, uint32_t count) {
    Append(frame, Get(frame), layer, models, count, CallKey{}, nullptr);
}

// The former build's call at the layer's next place: usually the next one kept, so that
// is tried before the search. The count of kept calls if none.
size_t FindKeptCall(const Content& c, uint32_t layer) {
    const uint16_t ordinal = c.ordinals[layer];
    auto same = [&](const FrLayerCall& k) { return k.layer == layer && k.ordinal == ordinal; };
    const size_t at = c.keptNext;
    if (at < c.keptCalls.size() && same(c.keptCalls[at])) return at;
    return std::find_if(c.keptCalls.begin(), c.keptCalls.end(), same) - c.keptCalls.begin();
}

// Places the former build's models again when the same call of the layer was the same
// call then and its models are still as that call left them.
bool TakeBack(FrameId frame, uint32_t layer, const CallKey& key) {
    Content& c = Get(frame);
    const size_t at = FindKeptCall(c, layer);
    if (at >= c.keptCalls.size()) return false;
    const FrLayerCall& call = c.keptCalls[at];
    if (call.kind != key.kind || call.count == 0 || call.nameLength != key.nameLength ||
        std::memcmp(call.words, key.words, sizeof call.words) != 0 ||
        std::memcmp(call.Short() ? call.shortName : c.keptNames.data() + call.nameAt, key.name,
                    sizeof(char16_t) * key.nameLength) != 0)
        return false;
    HGrModel* run = c.kept[layer].data() + call.first;
    uint32_t edits = 0;
    for (uint32_t i = 0; i < call.count; ++i) {
        uint32_t made = 0;
        if (!run[i] || !GrModelHeldAsMade(run[i], &made)) return false;
        edits += made;
    }
    if (edits != call.edits) return false;
    if (c.layers.size() <= layer || c.layers[layer].empty()) c.keyedLayers |= c.keptKeyedLayers & (1u << layer);
    c.keptNext = static_cast<uint32_t>(at + 1);
    c.keptLeft -= call.count;
    Append(frame, c, layer, run, call.count, key, &call);
    std::fill(run, run + call.count, nullptr);
    return true;
}

// The one model of the former build's call of this kind at the same place in the layer,
// held only by the layer and as that call made it: it leaves the kept run for the new
// call to fill, which spares making one model and destroying another. Null if none.
HGrModel Reclaim(FrameId frame, uint32_t layer, uint32_t kind) {
    Content& c = Get(frame);
    const size_t at = FindKeptCall(c, layer);
    if (at >= c.keptCalls.size()) return nullptr;
    const FrLayerCall& call = c.keptCalls[at];
    if (call.kind != kind || call.count != 1) return nullptr;
    HGrModel& kept = c.kept[layer][call.first];
    uint32_t edits = 0;
    if (!kept || !GrModelHeldAsMade(kept, &edits) || edits != call.edits) return nullptr;
    const HGrModel model = kept;
    kept = nullptr;
    c.keptNext = static_cast<uint32_t>(at + 1);
    --c.keptLeft;
    // As a new model: drawn, opaque (placing sets the layer's alpha again).
    GrModelSetEnabledAll(model, 1);
    GrModelSetAlphaAll(model, 255);
    return model;
}

void CheckFiller(FrameId frame, uint32_t layer) {
    ED_ASSERT(FrameIsValid(frame));
    ED_ASSERT_MSG(layer < FrameLayerCount, "Frame: layer out of range");
    ED_ASSERT_MSG(G().rebuilding == frame && (G().rebuildMask & (1u << layer)),
                  "Frame: layer filled outside its rebuild");
}

float SnapEdge(float v, float pixel) { return std::ceil(v / pixel - 0.01f) * pixel; }

void SnapRect(const float in[4], float out[4]) {
    const float p = FrGetPixelSize();
    for (int i = 0; i < 4; ++i) out[i] = SnapEdge(in[i], p);
}

// Hands the model to the layer; the caller gets its own reference when it asks for one.
void Place(FrameId frame, uint32_t layer, HGrModel model, HGrModel* outModel) {
    if (outModel) *outModel = HandleDuplicate(model);
    Append(frame, layer, &model, 1);
}

uint32_t BackdropAlpha(float age) {
    const float s = std::max(0.0f, (0.25f - age) * 4);
    return static_cast<uint32_t>(std::lround(255 * (0.2f - 0.2f * s * s)));
}

void BackdropAcquire() {
    auto& g = G();
    if (g.backdropUsers++) return;
    const uint32_t black = 0xFF000000u;
    HGrTexture t = GrBuildSolidTextureEx(&black, 0x12);
    const uint32_t op = 7, flags = 0x12;
    g.backdropMaterial = GrMaterialCreate(1, &t, &op, &flags, nullptr, nullptr, 0x3E0, 10);
    ED_ASSERT(g.backdropMaterial != nullptr);
    HandleClose(t);
}

void BackdropRelease() {
    auto& g = G();
    ED_ASSERT(g.backdropUsers > 0);
    if (--g.backdropUsers) return;
    HandleClose(g.backdropMaterial);
    g.backdropMaterial = nullptr;
}

// A quad over the whole root frame, in the modal frame's coordinates.
void BuildBackdrop(FrameId frame, Content& c, const float outer[4]) {
    HandleCloseSafe(c.backdrop);
    float root[4];
    FrameGetOuterRect(root, FrRootId());
    const float r[4] = {root[0] - outer[0], root[1] - outer[1], root[2] - outer[0], root[3] - outer[1]};
    const float o[2] = {0, 0}, e[2] = {1, 1};
    c.backdrop = FrModelQuad(r, o, e, G().backdropMaterial);
    GrModelSetAlphaAll(c.backdrop, BackdropAlpha(c.backdropAge));
    (void)frame;
}

bool ClientLayer(uint32_t layer) { return layer >= 4 && layer <= 8; }

FrViewKey ViewKey(FrameId frame) {
    const Frame* f = FrameFromId(frame);
    FrViewKey k;
    FrameGetOuterRect(k.outer, frame);
    FrameGetClientRect(k.client, frame);
    std::copy(f->clip, f->clip + 4, k.clip);
    // The views are cut to the parent's clip (FrViewPhaseRect).
    if (f->parent) std::copy(f->parent->clip, f->parent->clip + 4, k.parentClip);
    else std::fill(k.parentClip, k.parentClip + 4, 0.0f);
    std::copy(f->perspective, f->perspective + 2, k.perspective);
    FrGetScreenSize(&k.screen[0], &k.screen[1]);
    k.pixel = FrGetPixelSize();
    k.device = GrDevExists() ? 1 : 0;
    return k;
}

// Binds the models of the layers in the mask, and the backdrop with layer 0, to the
// frame's views: all client layers' models to one view, all others' to another, so a
// frame costs the graphics engine two views at most however many layers it fills. After
// a rebuild, a view whose layers hold only models already bound to equal views is left
// as it is; `always` binds them anyway.
void Bind(FrameId frame, Content& c, uint32_t mask, bool always) {
    static std::vector<HGrModel> s_frcontentBound;
    const FrViewKey key = ViewKey(frame);
    const bool sameKey = std::memcmp(&key, &c.viewKey, sizeof key) == 0;
    const bool sameViews = !always && sameKey;
    for (const bool client : {false, true}) {
        uint32_t filled = 0;
        for (uint32_t l = 0; l < c.layers.size(); ++l)
            if ((mask & (1u << l)) && ClientLayer(l) == client && !c.layers[l].empty()) filled |= 1u << l;
        if (!filled || (sameViews && (filled & ~c.keyedLayers) == 0)) continue;
        s_frcontentBound.clear();
        for (uint32_t l = 0; l < c.layers.size(); ++l)
            if (filled & (1u << l))
                s_frcontentBound.insert(s_frcontentBound.end(), c.layers[l].begin(), c.layers[l].end());
        FrViewBind(frame, client, uint32_t(s_frcontentBound.size()), s_frcontentBound.data());
    }
    // Layers outside the mask stay bound to the views they had.
    if (!sameKey) {
        c.viewKey = key;
        c.keyedLayers = 0;
    }
    c.keyedLayers |= mask;
    if ((mask & 1) && c.backdrop) FrViewBindScreen(frame, c.backdrop);
}

// Rebuilds run down the invalid list, each a few microseconds of work whose reads mostly
// miss: what the rebuild some places on will read is asked for now, one link of each
// chain per place (the record, its lists, the frame, then each model's chain), so the
// misses of the next rebuilds overlap this one's work.
constexpr uint32_t kModelSteps = 6;       // GrModelPrefetch's
constexpr uint32_t kModelTableSteps = 3;  // of them, before the geometry's
constexpr uint32_t kAhead = 3 + kModelSteps;

// `next`: the record rebuilt next, or null.
void PrefetchAhead(const Content* next) {
    const TList<Content>& invalid = G().invalid;
    for (uint32_t place = 1; next; next = ++place <= kAhead ? invalid.Next(next) : nullptr) {
        const uint32_t step = kAhead - place;
        if (step == 0) {
            GrPrefetchLines(next, sizeof(Content));
        } else if (step == 1) {
            GrPrefetchLines(next->layers.data(), sizeof(next->layers[0]) * next->layers.size());
            GrPrefetchLines(next->kept.data(), sizeof(next->kept[0]) * next->kept.size());
            GrPrefetchLines(next->calls.data(), sizeof(FrLayerCall) * next->calls.size());
            if (const Frame* f = FrLookupId(next->frame)) GrPrefetchLines(f, sizeof(Frame));
        } else {
            // The geometry only when models were made or refilled of late.
            if (step >= 3 + kModelTableSteps && !G().placedNew) continue;
            for (uint32_t layers = next->filledLayers; layers; layers &= layers - 1) {
                const std::vector<HGrModel>& models = next->layers[std::countr_zero(layers)];
                if (step == 2) GrPrefetchLines(models.data(), sizeof(HGrModel) * models.size());
                else
                    for (HGrModel m : models) GrModelPrefetch(m, step - 3);
            }
        }
    }
}

void Rebuild(FrameId frame) {
    auto& g = G();
    Content& c = Get(frame);
    float outer[4], client[4];
    FrameGetOuterRect(outer, frame);
    FrameGetClientRect(client, frame);
    const float w = outer[2] - outer[0], h = outer[3] - outer[1];
    ED_ASSERT(w >= 0 && h >= 0);
    const float cr[4] = {client[0] - outer[0], client[1] - outer[1], client[2] - outer[0], client[3] - outer[1]};
    if (ExcludedInTree(frame) || !(cr[2] > cr[0]) || !(cr[3] > cr[1])) {
        Release(c);
        return;
    }
    const uint32_t mask = c.invalid;
    Keep(c, mask);
    g.placedNew = false;
    g.rebuildMask = mask;
    g.rebuilding = frame;
    c.invalid = 0;
    ++c.rebuilds;
    if (mask & 1) {
        if (c.modal) BuildBackdrop(frame, c, outer);
        FramePaintMsg paint{0, 0, {cr[0], cr[1], cr[2], cr[3]}, 0, 0};
        FrameHandlerSend(frame, FrameMsgPaint, &paint, nullptr);
    }
    if (FrameIsValid(frame) && g.rebuilding == frame) {
        FrameBuildMsg build{mask, w, h, {0, 0, w, h}, {cr[0], cr[1], cr[2], cr[3]}, 0, 0};
        FrNonclientGetParts(frame, &build.pressedPart, &build.hotPart);
        FrameHandlerSend(frame, FrameMsgBuildLayers, &build, nullptr);
    }
    g.rebuildMask = 0;
    g.rebuilding = 0;
    if (!FrameIsValid(frame)) return;
    Content& after = Get(frame);
    DropKept(after);
    Bind(frame, after, mask, false);
    if (after.invalid) LogPrintf(1, u"Frame: Cyclical model invalidation detected (layers:%u)", after.invalid);
}

}  // namespace

void FrameSetLayerContent(FrameId frame, uint32_t count, const HGrModel* models, uint32_t layer) {
    CheckFiller(frame, layer);
    ED_ASSERT(count != 0 && models != nullptr);
    std::vector<HGrModel> own(models, models + count);
    for (HGrModel& m : own) m = HandleDuplicate(m);
    Append(frame, layer, own.data(), count);
}

void FrameSetLayerImage(FrameId frame, const float rect[4], HGrMaterial material, const float uvSize[2],
                        const float uvOrigin[2], uint32_t layer, HGrModel* outModel) {
    CheckFiller(frame, layer);
    float r[4];
    SnapRect(rect, r);
    const float end[2] = {uvOrigin[0] + uvSize[0], uvOrigin[1] + uvSize[1]};
    Place(frame, layer, FrModelQuad(r, uvOrigin, end, material), outModel);
}

void FrameSetLayerImageCell(FrameId frame, const float rect[4], HFrameImageList list, uint32_t cell, uint32_t layer,
                            HGrModel* outModel) {
    CheckFiller(frame, layer);
    float size[2], origin[2];
    HGrMaterial m = FrImageListGetCell(list, cell, size, origin);
    FrameSetLayerImage(frame, rect, m, size, origin, layer, outModel);
    HandleClose(m);
}

namespace {
void CheckTextureSize(const char16_t* file, const uint32_t size[2]) {
    ED_ASSERT(file != nullptr && size != nullptr);
    const uint32_t w = size[0], h = size[1];
    ED_ASSERT_MSG(w && h && !(w & (w - 1)) && !(h & (h - 1)) && w >= h, "Frame: texture size");
}
}  // namespace

void FrameSetLayerTextureFile(FrameId frame, const float rect[4], const char16_t* file, const uint32_t size[2],
                              const uint32_t srcPos[2], const uint32_t srcSize[2], uint32_t texOp, uint32_t texFlags,
                              uint32_t layer, HGrModel* outModel) {
    CheckFiller(frame, layer);
    CheckTextureSize(file, size);
    float r[4];
    SnapRect(rect, r);
    if (!(r[2] > r[0]) || !(r[3] > r[1])) {
        if (outModel) *outModel = nullptr;
        return;
    }
    Place(frame, layer, FrModelTextureRect(r, file, size, srcPos, srcSize, texOp, texFlags), outModel);
}

void FrameSetLayerNineGrid(FrameId frame, const float rect[4], const float borders[4], const char16_t* file,
                           const uint32_t size[2], uint32_t texOp, uint32_t texFlags, uint32_t layer,
                           HGrModel* outModel) {
    CheckFiller(frame, layer);
    CheckTextureSize(file, size);
    float r[4];
    SnapRect(rect, r);
    if (outModel) {
        Place(frame, layer, FrModelNineGrid(r, borders, file, size, texOp, texFlags), outModel);
        return;
    }
    CallKey key;
    key.kind = kCallNineGrid;
    key.name = file;
    while (file[key.nameLength]) ++key.nameLength;
    for (int i = 0; i < 4; ++i) {
        key.words[i] = std::bit_cast<uint32_t>(r[i]);
        key.words[4 + i] = std::bit_cast<uint32_t>(borders[i]);
    }
    key.words[8] = size[0];
    key.words[9] = size[1];
    key.words[10] = texOp;
    key.words[11] = texFlags;
    key.words[12] = FrTextureCacheEpoch();
    if (TakeBack(frame, layer, key)) return;
    HGrModel model = Reclaim(frame, layer, kCallNineGrid);
    if (!model || !FrModelNineGridRefill(model, r, borders, file, size, texOp, texFlags)) {
        HandleCloseSafe(model);
        model = FrModelNineGrid(r, borders, file, size, texOp, texFlags);
    }
    Append(frame, layer, &model, 1, key);
}

void FrameSetLayerNineGridThirds(FrameId frame, const float rect[4], const char16_t* file, const uint32_t size[2],
                                 uint32_t texOp, uint32_t texFlags, uint32_t layer, HGrModel* outModel) {
    ED_ASSERT(size != nullptr);
    const float w = float(size[0]) * 0.33333334f, h = float(size[1]) * 0.33333334f;
    const float borders[4] = {w, h, w, h};
    FrameSetLayerNineGrid(frame, rect, borders, file, size, texOp, texFlags, layer, outModel);
}

void FrameSetLayerOutline(FrameId frame, const float rect[4], const uint32_t* colour, uint32_t stipple,
                          uint32_t layer, HGrModel* outModel) {
    CheckFiller(frame, layer);
    float r[4];
    SnapRect(rect, r);
    Place(frame, layer, FrModelOutline(r, colour, stipple), outModel);
}

void FrameSetLayerText(FrameId frame, const char16_t* text, int32_t budget, const float area[4], uint32_t layoutFlags,
                       int32_t style, uint32_t effectFlags, uint32_t colour, const FrTextOutput* out,
                       TArray<HGrModel>* models, uint32_t layer) {
    CheckFiller(frame, layer);
    CallKey key;
    HGrModel reuse = nullptr;
    // A text whose outputs or models are asked for is laid out each time.
    if (!out && !models && text && area) {
        key.kind = kCallText;
        key.name = text;
        const uint32_t limit = budget < 0 ? 0xFFFFFFFFu : uint32_t(budget);
        while (key.nameLength < limit && text[key.nameLength]) ++key.nameLength;
        key.words[0] = uint32_t(budget);
        for (int i = 0; i < 4; ++i) key.words[1 + i] = std::bit_cast<uint32_t>(area[i]);
        key.words[5] = layoutFlags;
        key.words[6] = uint32_t(style == -1 ? FrameFromId(frame)->fontStyle : style);
        key.words[7] = effectFlags;
        key.words[8] = colour;
        key.words[9] = FrFontEpoch();
        key.words[10] = std::bit_cast<uint32_t>(FrGetPixelSize());
        if (TakeBack(frame, layer, key)) return;
        reuse = Reclaim(frame, layer, kCallText);
    }
    // Kept from call to call: layout calls no handler, so nothing comes back in here meanwhile.
    static TArray<HGrModel> made;
    made.Truncate(0);
    if (reuse) FrLayoutTextReusing(frame, text, budget, area, layoutFlags, style, effectFlags, colour, &made, reuse);
    else FrameLayoutText(frame, text, budget, area, layoutFlags, style, effectFlags, colour, out, &made);
    if (made.Count() == 0) return;
    if (models)
        for (HGrModel m : made) models->Add(HandleDuplicate(m));
    Append(frame, layer, made.Data(), made.Count(), key);
}

void FrameSetLayerTextFromRecord(FrameId frame, const FrameDrawTextMsg* record) {
    ED_ASSERT(record != nullptr && record->text != nullptr);
    FrameSetLayerText(frame, record->text, int32_t(record->value0), record->rect, record->value1, -1, record->value2,
                      0, static_cast<const FrTextOutput*>(record->data), record->models, 6);
}

void FrameSendPaint(FrameId frame, uint32_t value0, uint32_t word, const float rect[4], uint32_t value1,
                    uint32_t value2) {
    ED_ASSERT(FrameIsValid(frame) && rect);
    FramePaintMsg paint{value0, word, {rect[0], rect[1], rect[2], rect[3]}, value1, value2};
    FrameHandlerSend(frame, FrameMsgPaint, &paint, nullptr);
}

uint32_t FrameSendDrawTextMsg(FrameId frame, uint32_t msg, const char16_t* text, uint32_t value0, const float rect[4],
                              uint32_t value1, uint32_t value2, uint32_t value3, void* data, TArray<HGrModel>* models) {
    ED_ASSERT(msg >= FrameMsgFirstUser && text != nullptr && rect != nullptr);
    FrameDrawTextMsg record{text, value0, {rect[0], rect[1], rect[2], rect[3]}, value1, value2, value3, data, models};
    return FrameSendMsg(frame, msg, &record, nullptr);
}

void FrameInvalidate(FrameId frame) { Mark(frame, kAllLayers); }

void FrameInvalidateLayers(FrameId frame, uint32_t mask) {
    ED_ASSERT(mask != 0);
    Mark(frame, mask & kAllLayers);
}

void FrameFade(FrameId frame, uint32_t flags, float start, float end, float seconds) {
    ED_ASSERT(start >= 0 && start <= 1 && end >= 0 && end <= 1 && seconds >= 0);
    Content& c = Get(frame);
    c.fadeFlags = flags;
    c.start = start;
    c.end = end;
    c.duration = seconds;
    if (flags & FrFadeJumpToStart) c.opacity = start;
    c.elapsed = (seconds > 0 && end != start) ? seconds * (c.opacity - start) / (end - start) : seconds;
    if (!c.fading) G().fades.push_back(frame);
    c.fading = true;
}

float FrameGetOpacity(FrameId frame) { return Get(frame).opacity; }

void FrameSetOpacity(FrameId frame, float opacity) {
    ED_ASSERT(opacity >= 0 && opacity <= 1);
    Content& c = Get(frame);
    if (c.opacity == opacity) return;
    c.opacity = opacity;
    if (c.fading && c.duration > 0 && c.end != c.start)
        c.elapsed = c.duration * (opacity - c.start) / (c.end - c.start);
    Apply(frame, Effective(frame));
}

void FrameSetPerspective(FrameId frame, float fieldOfView, float distance) {
    ED_ASSERT(fieldOfView > 0 && distance > 0);
    Frame* f = FrameFromId(frame);
    f->perspective[0] = fieldOfView;
    f->perspective[1] = distance;
    FrContentFrameMoved(frame);
}

void FrameSetOwnOpacity(FrameId frame, uint32_t on) {
    FrameChangeState(frame, on ? FrameStateOwnOpacity : 0, on ? 0 : FrameStateOwnOpacity, 0);
}

void FrContentUpdate(float seconds) {
    auto& g = G();
    // 1. Rebuilds. A frame that keeps invalidating itself is rebuilt at most twice per
    // update; the rest waits for the next one so that the update always ends.
    std::vector<FrameId> later;
    // Counts of an earlier update are stale: nothing walks the frames again to clear them.
    ++g.update;
    while (Content* c = g.invalid.First()) {
        const FrameId frame = c->frame;
        ContentUnqueue(*c);
        if (c->rebuildsUpdate != g.update) {
            c->rebuildsUpdate = g.update;
            c->rebuilds = 0;
        }
        if (c->rebuilds >= 2) {
            later.push_back(frame);
            continue;
        }
        PrefetchAhead(g.invalid.First());
        Rebuild(frame);
    }
    for (FrameId frame : later) {
        Content* c = FindContent(frame);
        if (c && !c->queued) ContentQueueAtBack(*c);
    }
    // 2. Frames whose fade with flag 1 ended in an earlier update.
    std::vector<FrameId> doomed;
    doomed.swap(g.destroy);
    for (FrameId frame : doomed)
        if (FrameIsValid(frame)) FrameDestroy(frame);
    // 3. The caret follows the focus frame and blinks.
    const FrameId focus = FrameGetFocus();
    if (focus != g.caret) {
        if (g.caret && FrameIsValid(g.caret)) SetCaretLayer(g.caret, false);
        g.caret = focus;
        g.caretOn = true;
        g.caretTimer = 0;
        if (focus) SetCaretLayer(focus, true);
    } else if (g.caret) {
        g.caretTimer += seconds;
        if (g.caretTimer >= kCaretPeriod) {
            g.caretOn = !g.caretOn;
            SetCaretLayer(g.caret, g.caretOn);
            g.caretTimer = 0;
        }
    }
    // 4. Fades.
    std::vector<FrameId> fading = g.fades;
    for (FrameId frame : fading) {
        Content* c = FindContent(frame);
        if (!c || !c->fading) continue;
        c->elapsed += seconds;
        c->opacity = c->duration > 0 ? c->start + std::min(c->elapsed / c->duration, 1.0f) * (c->end - c->start)
                                     : c->end;
        Apply(frame, Effective(frame));
        if (!FrameIsValid(frame)) continue;
        c = FindContent(frame);
        if (c->elapsed < c->duration) continue;
        c->fading = false;
        g.fades.erase(std::find(g.fades.begin(), g.fades.end(), frame));
        if (c->fadeFlags & FrFadeFocus) FrameSetFocus(frame);
        if (c->fadeFlags & FrFadeDestroy) g.destroy.push_back(frame);
    }
    // 5. Backdrops rise for 0.25 s.
    std::vector<FrameId> rising;
    rising.swap(g.backdrops);
    for (FrameId frame : rising) {
        Content* c = FindContent(frame);
        if (!c) continue;
        c->backdropAge += seconds;
        if (c->backdrop) GrModelSetAlphaAll(c->backdrop, BackdropAlpha(c->backdropAge));
        if (c->backdropAge < 0.25f) g.backdrops.push_back(frame);
    }
}

void FrContentFrameStyled(FrameId frame) {
    Content* c = FindContent(frame);
    if (!c || c->modal || !(FrameFromId(frame)->style & FrameStyleModal)) return;
    c->modal = true;
    BackdropAcquire();
    G().backdrops.push_back(frame);
}

void FrContentFrameCreated(Frame* f) {
    Content& c = ContentNewRecord(f);
    if (f->style & FrameStyleModal) FrContentFrameStyled(f->id);
    ContentQueueAtBack(c);
    FrCacheMarkStale();
}

void FrContentFrameReleased(Frame* f) {
    auto& g = G();
    Content* c = f->content;
    if (!c) return;
    const FrameId frame = f->id;
    Release(*c);
    if (c->modal) {
        HandleCloseSafe(c->backdrop);
        BackdropRelease();
        g.backdrops.erase(std::remove(g.backdrops.begin(), g.backdrops.end(), frame), g.backdrops.end());
    }
    if (c->queued) ContentUnqueue(*c);
    if (c->fading) g.fades.erase(std::find(g.fades.begin(), g.fades.end(), frame));
    if (!g.destroy.empty())
        g.destroy.erase(std::remove(g.destroy.begin(), g.destroy.end(), frame), g.destroy.end());
    if (g.caret == frame) g.caret = 0;
    if (g.rebuilding == frame) g.rebuilding = 0;
    f->content = nullptr;
    g.all.Unlink(c);
    ResetRecord(*c);
    g.spareRecords.push_back(c);
    FrCacheMarkStale();
}

void FrContentStateChanged(Frame* f, uint32_t oldState, uint32_t newState) {
    // Most changes (a frame placed, sized) touch neither bit set.
    const uint32_t changed = oldState ^ newState;
    if (!(changed & (FrameStateHideWithUi | FrameStateExcluded))) return;
    if (changed & FrameStateHideWithUi) FrCacheMarkStale();
    if ((changed & FrameStateExcluded) == 0) return;
    if (((oldState & FrameStateExcluded) != 0) == ((newState & FrameStateExcluded) != 0)) return;
    if (!f->content) return;
    FrCacheMarkStale();
    MarkTree(f);
}

void FrContentInvalidate(Frame* f) {
    ED_ASSERT(f->content != nullptr);
    Mark(*f->content, kAllLayers);
}

const HGrModel* FrContentLayer(FrameId frame, uint32_t layer, uint32_t* count) {
    Content* c = FindContent(frame);
    if (!c || layer >= c->layers.size() || c->layers[layer].empty()) {
        *count = 0;
        return nullptr;
    }
    *count = static_cast<uint32_t>(c->layers[layer].size());
    return c->layers[layer].data();
}

HGrModel FrContentBackdrop(FrameId frame) {
    Content* c = FindContent(frame);
    return c ? c->backdrop : nullptr;
}

uint32_t FrContentLayerRecords(FrameId frame) {
    Content* c = FindContent(frame);
    return c ? static_cast<uint32_t>(c->layers.size()) : 0;
}

void FrContentFrameMoved(FrameId frame) {
    if (Content* c = FindContent(frame)) Bind(frame, *c, kAllLayers, true);
}

void FrContentBindAll() {
    for (Content& c : G().all)
        if (FrameIsValid(c.frame)) Bind(c.frame, c, kAllLayers, true);
}

uint32_t FrContentInvalidMask(FrameId frame) { return Get(frame).invalid; }

void FrContentReset() {
    auto& g = G();
    while (Content* c = g.all.First()) {
        Release(*c);
        HandleCloseSafe(c->backdrop);
        if (Frame* f = FrLookupId(c->frame)) f->content = nullptr;
        g.all.Unlink(c);
        delete c;
    }
    HandleCloseSafe(g.backdropMaterial);
    g.invalid.UnlinkAll();
    for (Content* c : g.spareRecords) delete c;
    g.spareRecords.clear();
    g.fades.clear();
    g.destroy.clear();
    g.rebuildMask = 0;
    g.rebuilding = g.caret = 0;
    g.caretOn = false;
    g.caretTimer = 0;
    g.backdrops.clear();
    g.backdropMaterial = nullptr;
    g.backdropUsers = 0;
}
