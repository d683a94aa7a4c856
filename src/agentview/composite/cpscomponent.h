// One part of a composite character (a face, a hair style, a body part or an item):
// its composite id, geometry file, four part textures opened through the texture
// cache, and the tints of its two layers; and the painting of a part into the
// model's composite textures. Game thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "agentview/composite/cpstexture.h"

// Flags of a component.
constexpr uint32_t CpsCompTint1 = 0x1;      // the blit-1 layer is tinted
constexpr uint32_t CpsCompTint0 = 0x2;      // the blit-0 layer is tinted
constexpr uint32_t CpsCompLow = 0x8;        // the low-resolution set
constexpr uint32_t CpsCompKeepBase = 0x10;  // the base part's geometry stays under the item's
constexpr uint32_t CpsCompPending = 0x1E0;  // bits 5..8: texture 0..3 is a placeholder

struct CompositeComponent {
    uint32_t flags = 0;
    uint32_t sexOffset = 0;
    uint32_t compositeId = 0;
    uint32_t geometryFileId = 0;
    // blit-1 colour, blit-1 mask, blit-0 colour, blit-0 mask
    HGrTexture textures[4] = {};
    std::unique_ptr<CompositeTint> tint1, tint2;

    CompositeComponent() = default;
    CompositeComponent(const CompositeComponent&) = delete;
    CompositeComponent& operator=(const CompositeComponent&) = delete;
    ~CompositeComponent() { Destroy(); }

    void Init();
    void Set(uint32_t compositeId, uint32_t sex, uint32_t quality, bool* pending);
    uint32_t GetGeometry(bool* keepBase) const;
    void SetTint1(const ColorRecord& colour);
    void SetTint2(const ColorRecord& colour);
    void SetTints(const TintRecord& dye);
    void UpgradeTextures(bool* pending);
    void Destroy();
    bool Empty() const { return compositeId == 0; }
};

void CpsBlitComponent(const CompositeComponent& component, HModel model, uint32_t profession, uint32_t sex,
                      uint32_t componentIndex, uint32_t quality);
