/*
 * Opens the files that a composite record names for one sex and paints them into a model. Set may
 * get placeholders from the texture cache and marks them in the flags; repeated calls of
 * UpgradeTextures swap in the real textures until no pending bit is left. Tints are set
 * separately, and CpsBlitComponent uses them where the flags allow. Destroy brings the part back
 * to its empty state.
 */
#include "agentview/composite/cpscomponent.h"

#include "agentview/composite/cpsdata.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"

namespace {

std::unique_ptr<CompositeTint> CpsTintOf(const ColorRecord& colour) {
    auto t = std::make_unique<CompositeTint>();
    ConstTintFromColorRecord(colour, &t->values);
    return t;
}

}  // namespace

void CompositeComponent::Init() {
    Destroy();
    sexOffset = 0;
}

void CompositeComponent::Set(uint32_t id, uint32_t sex, uint32_t quality, bool* pending) {
    ED_ASSERT(id);
    const CompositeRecord* found = CpsFindRecord(id);
    if (!found) {
        // List entries come from the data file: one naming no record leaves the part empty.
        LogPrintfA(2, "CompositeComponent::Set(): Composite id %u is not in the composite data file.", id);
        Destroy();
        if (pending) *pending = false;
        return;
    }
    const CompositeRecord& rec = *found;
    // Each sex has five fields in a row, the geometry and then four textures. Sex 1 uses fields 5
    // to 9, any other value fields 0 to 4.
    sexOffset = sex == 1 ? 5 : 0;
    // Assigned and not added to, so pending bits of the previous composite do not survive.
    flags = (rec.header & CpsHeaderKeepBase) ? CpsCompKeepBase : 0;
    if (quality == 1) flags |= CpsCompLow;
    // Offsets 2 and 4 are the mask files. An item's layer is tinted if it has a mask, or for blit
    // 0 if the header says so; other parts allow tinting on both layers.
    if (rec.IsItem()) {
        if (rec.fields[sexOffset + 2]) flags |= CpsCompTint1;
        if (rec.fields[sexOffset + 4] || (rec.header & CpsHeaderTintBlit0)) flags |= CpsCompTint0;
    } else {
        flags |= CpsCompTint1 | CpsCompTint0;
    }
    compositeId = id;
    geometryFileId = rec.fields[sexOffset];
    for (uint32_t k = 0; k < 4; ++k) {
        HandleCloseSafe(textures[k]);
        textures[k] = nullptr;
        const uint32_t file = rec.fields[sexOffset + 1 + k];
        if (!file) continue;
        bool stand = false;
        textures[k] = CpsTextureCacheGet(file, quality == 1 ? CpsCacheLow : CpsCacheSynth, &stand);
        // Texture k has bit 5 + k, so k = 2 sets 0x80, which lies within CpsCompPending.
        if (stand) flags |= 0x20u << k;
    }
    if (pending) *pending = (flags & CpsCompPending) != 0;
}

uint32_t CompositeComponent::GetGeometry(bool* keepBase) const {
    ED_ASSERT(compositeId);
    if (keepBase) *keepBase = (flags & CpsCompKeepBase) != 0;
    return geometryFileId;
}

void CompositeComponent::SetTint1(const ColorRecord& colour) { tint1 = CpsTintOf(colour); }
void CompositeComponent::SetTint2(const ColorRecord& colour) { tint2 = CpsTintOf(colour); }

void CompositeComponent::SetTints(const TintRecord& dye) {
    tint1 = std::make_unique<CompositeTint>(CompositeTint{dye});
    tint2 = std::make_unique<CompositeTint>(CompositeTint{dye});
}

void CompositeComponent::UpgradeTextures(bool* pending) {
    if (!(flags & CpsCompPending)) {
        if (pending) *pending = false;
        return;
    }
    ED_ASSERT(compositeId);
    const CompositeRecord& rec = CpsGetRecord(compositeId);
    for (uint32_t k = 0; k < 4; ++k) {
        if (!(flags & (0x20u << k))) continue;
        const uint32_t file = rec.fields[sexOffset + 1 + k];
        ED_ASSERT(file && textures[k]);
        bool stand = false;
        HGrTexture t = CpsTextureCacheGet(file, (flags & CpsCompLow) ? CpsCacheLow : 0, &stand);
        // The cache still has no real texture: the new handle is closed, the old placeholder stays
        // in use and its bit stays set for the next call.
        if (stand) {
            HandleClose(t);
            continue;
        }
        HandleClose(textures[k]);
        textures[k] = t;
        flags &= ~(0x20u << k);
    }
    if (pending) *pending = (flags & CpsCompPending) != 0;
}

void CompositeComponent::Destroy() {
    flags = sexOffset = compositeId = geometryFileId = 0;
    for (HGrTexture& t : textures) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    tint1.reset();
    tint2.reset();
}

void CpsBlitComponent(const CompositeComponent& c, HModel model, uint32_t profession, uint32_t sex,
                      uint32_t componentIndex, uint32_t quality) {
    ED_ASSERT(model);
    // The blit-0 layer is painted before blit 1. The mask passed along can be null, since a header
    // bit or a part that is no item allows tinting without one.
    if (c.textures[2]) {
        if ((c.flags & CpsCompTint0) && c.tint2)
            CpsTextureBlit(model, c.textures[2], profession, sex, 0, componentIndex, quality, 1, c.tint2.get(),
                           c.textures[3]);
        else
            CpsBlitRegions(model, c.textures[2], profession, sex, 0, componentIndex, quality, 1);
    }
    if (c.textures[0]) {
        if ((c.flags & CpsCompTint1) && c.tint1)
            CpsTextureBlit(model, c.textures[0], profession, sex, 1, componentIndex, quality, 0, c.tint1.get(),
                           c.textures[1]);
        else
            CpsBlitRegions(model, c.textures[0], profession, sex, 1, componentIndex, quality, 0);
    }
}
