// The composite player: a player character's appearance word and equipped item
// composites become one model and its painted textures. A skeleton is chosen, the
// base parts (face, hair, four body parts) come from the data file's lists, items
// replace or cover parts, costumes hide parts; the update combines the geometry and
// paints the textures, a step at a time. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/composite/cpsbase.h"
#include "agentview/composite/cpscomponent.h"

constexpr uint32_t CpsComponentUndefined = 8;

// The appearance word's fields (face, hair colour, hair style, profession, race,
// height, sex, skin colour).
uint32_t CpsAppearanceField(uint32_t word, uint32_t field);
int32_t CpsAppearanceHeight(uint32_t word);
float CpsHeightScale(uint32_t word, uint32_t sex, uint32_t profession);
// The component of a composite class (8: undefined).
uint32_t CpsComponentOfClass(uint32_t compositeClass);
// 1 when the item composite may be shown on that profession; logged otherwise.
uint32_t CpsValidateComposite(uint32_t profession, uint32_t compositeId);
// The composite ids a player of the appearance word starts from (skeleton, face, hair
// and the four base parts, after the same substitution the builder makes); nothing
// when no race, sex and profession has assets.
void CpsPlayerCompositeIds(uint32_t createFlags, uint32_t appearance, TArray<uint32_t>* out);
// Whether the installed data holds a player's assets for some race, sex and profession.
bool CpsPlayerAssetsHeld();
// The environment cube the player's blit 4 takes (null: the fallback file).
void CpsSetEnvironmentCubeHook(HGrTexture (*cube)());

class CICompositePlayer final : public CIComposite {
public:
    // Asserts when no race, sex and profession has assets.
    CICompositePlayer(uint32_t createFlags, uint32_t quality, uint32_t appearance, const Vec3* position);

    uint32_t GetItemClassFlags(uint32_t slot) override;
    void SlotSet(uint32_t slot) override;
    void SlotRefresh(uint32_t slot) override;
    void RemoveItem(uint32_t slot) override;
    bool Update() override;
    bool AcceptLinkedModel(HModel linked) override;
    uint32_t Profession() override { return profession; }

    uint32_t SetAppearance(uint32_t word, float* outScale);
    uint32_t SetItem(uint32_t compositeId, uint32_t dyeWord, uint32_t dyeFlags, uint32_t dyeParameter);
    void ClearItems();
    void SetHideMasks(uint32_t showBase, uint32_t hideBase, uint32_t showItem, uint32_t hideItem);
    void ClearEmblem();
    void SetEmblem(uint32_t teamColor, const CpsCapeRecord* cape);
    void GetAppearance(CompositeAppearance* out) const;

    static HModel CreateItemModel(uint32_t item, const Vec3* position, const CICompositePlayer* player);
    static uint32_t GetCompositeGeometry(uint32_t compositeId, const CICompositePlayer* player);

    uint32_t appearance;
    CompositeComponent baseParts[8];
    uint32_t combineScratch[16] = {};
    uint8_t geometryIndex[8];
    CompositeComponent itemParts[8];
    uint16_t geometryDirty = 0xFFFF, texturesDirty = 0xFFFF;
    uint32_t pendingTextures = 0;
    uint16_t baseVisible = 0xFFFF, itemVisible = 0xFFFF;
    uint32_t createFlags, profession = 0, quality, race = 0, sex = 0;

protected:
    ~CICompositePlayer() override;

private:
    void SetFace(uint32_t word, bool* pending);
    void SetHair(uint32_t word, bool* pending);
    ColorRecord SkinColor(uint32_t word) const;
    ColorRecord HairColor(uint32_t word) const;
    void CostumeRule();
    void DestroyItemPart(uint32_t comp);
};
