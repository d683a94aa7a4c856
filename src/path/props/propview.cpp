// The props' per-frame side: the view update that selects the props near the eye
// through the partition and the visibility grids, model building on first sight,
// skin colour and texture hooks; PrRender runs the passes of proprender.h.
#include <cmath>
#include <limits>

#include "base/core/edassert.h"
#include "graphics/postproc/pppass.h"
#include "graphics/texture/grtex2d.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"
#include "path/props/props_internal.h"
#include "path/props/proprender.h"

namespace {
PrHostOps g_host{};

// Must equal the cell size in props.cpp, since both turn a distance into the partition's viewRange
// in cells.
constexpr float kPropCell = 1536.0f;
constexpr uint32_t kRenderGroup = 3;

// Without the map's grids every cell within the view range counts as visible.
const uint32_t* AllVisible() {
    // Built on the first call and kept for the rest of the run, so the returned pointer stays
    // valid.
    static const TArray<uint32_t> grid = [] {
        TArray<uint32_t> g;
        g.SetCount(PartitionVisGridWords(0) * PartitionVisGridSide(0), false);
        for (uint32_t& w : g) w = 0xFFFFFFFFu;
        return g;
    }();
    return grid.Data();
}

const uint32_t* VisBits(uint32_t layer, uint32_t level) {
    // A missing function and a null result are treated alike: both fall back to the full grid.
    const uint32_t* bits = g_host.visBits ? g_host.visBits(layer, level) : nullptr;
    return bits ? bits : AllVisible();
}

HGrTexture PostProcTexture() {
    // The reference is borrowed; whoever keeps the texture duplicates it, and nobody closes this
    // one.
    return g_host.postProcTexture ? g_host.postProcTexture(3) : PostProcTargetTexture(3);
}

// Each object of a marked cell once per list: the entry's two stamps hold the frame.
void GatherMarked(Partition* p, TArray<IProps::Prop*>* visible, TArray<IProps::Prop*>* shadow) {
    // The counter steps from 0xFFFFFFFE to 0, so 0xFFFFFFFF is never written as a stamp here.
    if (++p->frame == 0xFFFFFFFFu) p->frame = 0;
    for (PartitionCell* cell : p->result)
        for (IPartition::Tag& tag : cell->tags) {
            PartitionEntry* e = PartitionEntryOf(p, tag.object);
            auto* prop = static_cast<IProps::Prop*>(tag.object);
            // Bit 0 of the cell's user value marks it visible and bit 1 marks it for shadows. Each
            // has its own stamp, so a prop reaching into several cells can enter both lists, but
            // neither of them twice.
            if ((cell->user & 1u) && e->stamp[0] != p->frame) {
                e->stamp[0] = p->frame;
                visible->Add(prop);
            }
            if ((cell->user & 2u) && e->stamp[1] != p->frame) {
                e->stamp[1] = p->frame;
                shadow->Add(prop);
            }
        }
}

// The skin texture (blit 2, else blit 1) reset to the file's image; false when none.
HGrTexture SkinTexture(HModel model, uint32_t* blit) {
    HGrTexture texture = nullptr;
    *blit = 2;
    ModelGetTexture(model, 2, &texture, nullptr);
    if (!texture) {
        *blit = 1;
        ModelGetTexture(model, 1, &texture, nullptr);
    }
    // Starting from the file's image keeps repeated colour changes from piling up on one another.
    if (texture) ModelResetTexture(model, *blit);
    return texture;
}

}  // namespace

// The table is copied, so the caller's need not outlive the call, though its functions must stay
// callable.
void PrSetHostOps(const PrHostOps* ops) { g_host = ops ? *ops : PrHostOps{}; }
const PrHostOps& PrHost() { return g_host; }

namespace {
// Resets the skin texture to the file's image, then recolours it or hands it to the hook.
void ApplySkin(PropsComponent* props, IProps::Prop* prop, bool hook) {
    ED_ASSERT(prop->model);
    uint32_t blit = 0;
    HGrTexture texture = SkinTexture(prop->model, &blit);
    if (!texture) return;
    // Index 0 means no adjustment, so the skin is just left reset.
    if (!hook && prop->color) {
        const float* v = props->colors[prop->color].values;
        GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]);
    }
    if (hook && prop->hook) {
        const PropTextureHook& h = props->hooks[prop->hook];
        // The last argument tells the hook which texture it got: 1 for blit 2, 0 for the fallback,
        // blit 1.
        if (h.callback) h.callback(texture, h.key, blit == 2 ? 1 : 0);
    }
    HandleClose(texture);
}
}  // namespace

void PrApplyColor(PropsComponent* props, IProps::Prop* prop) { ApplySkin(props, prop, false); }
void PrApplyTextureHook(PropsComponent* props, IProps::Prop* prop) { ApplySkin(props, prop, true); }

// Makes the model and brings it up to the state stored in the prop while it had none. If creation
// fails, prop->model stays null and the steps that need a model are skipped.
void PrPropBuildModel(PropsComponent* props, IProps::Prop* prop) {
    ED_ASSERT(prop->file);
    HGrTexture textures[6] = {};
    if (prop->textureName) textures[3] = GrTextureOpen(prop->textureName, 0);
    if ((prop->flags & PropFlagCubeTexture) && g_host.cubeTexture) textures[4] = g_host.cubeTexture(prop->position);
    // Duplicated because the loop below closes every entry, and this reference is only borrowed.
    if (prop->flags & PropFlagPostProc)
        if (HGrTexture t = PostProcTexture()) textures[5] = HandleDuplicate(t);
    prop->model = ModelCreate(prop->file->name, &prop->position, (prop->flags & PropFlagModel40) ? 0x40 : 0, textures);
    if (prop->model) {
        ModelPlaySequence(prop->model, prop->sequenceId, prop->sequenceFlags);
        // The hook wins over the colour. Each of the two resets the skin first, so applying both
        // would lose the earlier one.
        if (prop->hook)
            PrApplyTextureHook(props, prop);
        else if (prop->color)
            PrApplyColor(props, prop);
        if (prop->flags & (PropFlagAlwaysVisible | PropFlagKeyed))
            ModelSetImpostorDistance(prop->model, std::numeric_limits<float>::infinity());
    }
    // Comes before the early return so that the references are also released when no model was
    // made.
    for (HGrTexture t : textures) HandleCloseSafe(t);
    if (!prop->model) return;
    PropModelFile* file = prop->file;
    // Read once per file, from the first model built, and before the scale is set below: the
    // shared record has to stay unscaled because each prop multiplies by its own scale.
    if (!(file->flags & PropFileBounds)) {
        file->flags |= PropFileBounds;
        ModelGetBounds(prop->model, 0, &file->radius, &file->top, &file->bottom);
        if (ModelGetClassFlags(prop->model) & 0x40) file->flags |= PropFileClass40;
    }
    ModelSetPosition(prop->model, &prop->position, &prop->forward, &prop->up);
    // After the scale, the prop is placed again with its true radius, replacing the one guessed at
    // creation: a file radius of 50 at scale 2 files it with 100.
    if (prop->scale != 1.0f) ModelSetScale(prop->model, prop->scale);
    // Props kept out of the partition stay out: the always-visible list holds them.
    if (!(prop->flags & PropFlagAlwaysVisible)) PrPlace(props, prop, file->radius * prop->scale);
    ModelSetRenderGroup(prop->model, kRenderGroup);
    PrApplyDisplayMode(prop, props->displayMode, 6);
}

void PrUpdateView(PropsComponent* props, const Vec3& eye, const Vec3& target, float farDistance) {
    ED_ASSERT(props);
    const Vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    props->eye = eye;
    props->toTarget = d;
    // An eye on its target has no direction: the previous one stays.
    if (length > 0 && std::isfinite(length)) {
        props->distance = length;
        props->direction = {d.x / length, d.y / length, d.z / length};
    }
    // The caller can shorten the component's own limit but not extend it.
    const float reach = std::min(farDistance, props->maxViewDistance);
    // Rounded up so that a partly reached cell still counts: a reach of 2000 gives 2 cells. Zero
    // or less gives 0.
    props->partition.viewRange = reach > 0 ? uint32_t(std::ceil(reach / kPropCell)) : 0;
    props->visibleList.Truncate(0);
    props->shadowList.Truncate(0);
    Partition* p = &props->partition;
    // Fills the partition's result, which GatherMarked reads next, so the two calls must keep this
    // order.
    PartitionCollectVisible(p, eye.x, eye.y, VisBits(0, p->visLevel), VisBits(1, p->visLevel));
    GatherMarked(p, &props->visibleList, &props->shadowList);
    // These props are not in the partition, so adding them after the gathering cannot list them
    // twice.
    for (IProps::Prop* prop : props->alwaysVisible) props->visibleList.Add(prop);
    for (IProps::Prop* prop : props->alwaysVisible) props->shadowList.Add(prop);
}

void PrRender(PropsComponent* props, uint32_t shadowPass, float frameTime, uint32_t viewStamp,
              TArray<HGrModel>* drawList, TArray<HGrModel>* secondList) {
    ED_ASSERT(props);
    const HGrTexture post = PostProcTexture();
    // The change is noticed only once, so every built model is updated, not just those in view;
    // otherwise a prop seen later would still show the old texture. Props without a model take the
    // current texture when built.
    if (post != props->postProcTexture) {
        props->postProcTexture = post;
        for (IProps::Prop* prop : props->props)
            if (prop && prop->model && (prop->flags & PropFlagPostProc)) ModelSetTexture(prop->model, 5, post);
    }
    // The shadow pass has no use for secondList, which is ignored there.
    if (shadowPass)
        PrShadowPass(props, viewStamp, frameTime, drawList);
    else
        PrRenderPass(props, viewStamp, frameTime, drawList, secondList);
}
