// What every composite is: a model plus the equipment shown on it. One record per
// equip slot 0..8, costume overrides (a body costume in slot 7 or a headpiece in slot
// 8 replaces the look of the armour slots), and the models of plain items linked at
// four link positions. Every composite is on the list of all composites; while it has
// work left it is on the dirty list CpsUpdate walks. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/composite/cpsapi.h"
#include "base/core/edassert.h"

constexpr uint32_t CpsSlots = 9;
constexpr uint32_t CpsLinkPositions = 4;
constexpr uint8_t CpsLinkNone = 9;
constexpr uint32_t CpsSlotComposite = 0x4;
constexpr uint32_t CpsSlotDyed = 0x20000000;
constexpr uint32_t CpsSlotOverride = 0x20000006;

// Layout (16 bytes): a copy of the item's info block.
struct CompositeSlot {
    uint32_t id;  // a model file id, or a composite id with flag 4
    uint8_t type;
    uint8_t dyeParameter;
    uint16_t dyeWord;
    uint32_t word;
    uint32_t flags;
};
static_assert(sizeof(CompositeSlot) == 16);

class CIComposite : public RefObject {
public:
    CIComposite();

    // The virtual operations; the player replaces them.
    virtual uint32_t GetItemClassFlags(uint32_t slot);
    virtual void SlotSet(uint32_t slot);
    virtual void SlotRefresh(uint32_t slot);
    virtual void RemoveItem(uint32_t slot);
    virtual bool Update();  // true: no further update is needed
    virtual bool AcceptLinkedModel(HModel linked);
    virtual uint32_t Profession();

    // The item's info comes from the item client.
    void SetSlotItem(uint32_t slot, uint32_t item, uint32_t dyeOverride);
    // The same with the item's info block given (0 and zeros for none).
    void SetSlotInfo(uint32_t slot, uint32_t item, const CompositeSlot& info, uint32_t dyeOverride);
    uint32_t GetSlotItem(uint32_t slot) const;
    HModel GetSlotModel(uint32_t slot) const;
    void CombineAgentGeometry(uint32_t agent);
    void JoinDirty();
    void LeaveDirty();
    bool IsDirty() const { return dirty_; }

    HModel model = nullptr;
    uint32_t linkDirty = 0;
    HModel linkedModels[CpsLinkPositions] = {};
    uint8_t linkSlot[CpsLinkPositions] = {CpsLinkNone, CpsLinkNone, CpsLinkNone, CpsLinkNone};
    CompositeSlot slots[CpsSlots] = {};
    uint32_t items[CpsSlots] = {};
    uint32_t overrides[CpsSlots] = {};
    CompositeSlot infos[CpsSlots] = {};  // each slot's item info as it came, before overrides

protected:
    ~CIComposite() override;
    // The base's link handling, for the player's slot operations.
    void LinkSlotSet(uint32_t slot);
    void LinkSlotRefresh(uint32_t slot);
    void LinkSlotRemoved(uint32_t slot);
    bool LinkUpdate();

private:
    uint32_t ComputeOverride(uint32_t slot, const CompositeSlot& own);
    bool dirty_ = false;
};

// The link positions of an item type (bit p: position p).
uint32_t CpsLinkPositionsOf(uint32_t itemType);
uint32_t CpsLinkId(uint32_t position);
// The scale of an item linked to a model of that height (link scale 1.0).
float CpsLinkedItemScale(float height);
// The object behind a composite handle; fatal for a null or closed handle.
CIComposite* CpsFromHandle(HComposite composite);
HComposite CpsWrap(CIComposite* composite, const char* typeName);
// Every composite of the process, and the ones with work left, in list order.
uint32_t CpsCompositeCount();
uint32_t CpsDirtyCount();
void CpsRunDirty();  // the update of CpsUpdate
void CpsRefreshItemAll(uint32_t item);
// The item client's info block of an item (zeros for an unknown one).
CompositeSlot CpsSlotOf(uint32_t item);
// The agent's part model files (at most 8, logged when there are more; ids that name
// no archive file are skipped, logged).
uint32_t CpsAgentPartFiles(uint32_t agent, uint32_t ids[8]);
// The archive name of a file id from a server's data; an id that names no archive
// file (0 or beyond the ids) is logged at level 2 with the operation and gives the
// empty name, which opens nothing (a model of it is empty). False then.
bool CpsServerFileName(uint32_t fileId, const char* operation, char16_t name[3]);
