// Linking models: a child instance carried at a link location of its parent's
// skeleton. The parent holds a reference on each child, poses and draws it with
// itself and may pass its opacity and sequences on. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "model/instance/mdlinstance.h"

// Link flags.
constexpr uint32_t ModelLinkOneShot = 0x1;
constexpr uint32_t ModelLinkOwnOpacity = 0x2;
constexpr uint32_t ModelLinkUpdateHidden = 0x4;
constexpr uint32_t ModelLinkPlaced = 0x8;
constexpr uint32_t ModelLinkOwnSequences = 0x10;
// The link id callers use when a model's data names none.
constexpr uint32_t ModelDefaultLinkId = 36543;

void ModelLink(CModelInstance* parent, uint32_t linkId, CModelInstance* child, uint32_t flags);
void ModelLinkHandles(HModel parent, uint32_t linkId, HModel child, uint32_t flags);
void ModelUnlink(CModelInstance* parent, uint32_t linkId, CModelInstance* child);
void ModelUnlinkHandles(HModel parent, uint32_t linkId, HModel child);
// World positions (and directions) of every link location with the id; before the
// first pose the instance's own position and forward.
void ModelGetLinkPositions(HModel model, uint32_t linkId, std::vector<Vec3>* positions,
                           std::vector<Vec3>* directions);
uint32_t ModelGetAttachLinkId(HModel model);
void ModelGetLinkIds(HModel model, std::vector<uint32_t>* ids);
// Sets the target opacity and passes it to inheriting children.
void ModelSetTargetOpacity(CModelInstance* m, uint32_t opacity);
