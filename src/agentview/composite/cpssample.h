// The sample composite data file of the project's own content: two groups, the
// skeletons, faces, hair, base parts and emblems of professions 1 and 2, and three
// item composites (a chest piece, costume 2801 and headpiece 2784). Geometry and
// texture fields name file ids from CpsSampleFileBase on (textures at even ids, their
// low-resolution files at id + 1). Immutable; any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "agentview/composite/cpsapi.h"
#include "image/format/imgfmt.h"
#include "text/composite/constcomposite.h"

constexpr uint32_t CpsSampleFileBase = 391000;
// The sample sword: its model and texture files, and the item it stands for (a weapon
// type linking at the skeleton's weapon-hand location).
constexpr uint32_t CpsSampleSwordFileId = CpsSampleFileBase + 4, CpsSampleSwordTextureFileId = CpsSampleFileBase + 5;
constexpr uint32_t CpsSampleSwordItemId = 1, CpsSampleSwordType = 27;
// The skeleton's idle and walk (base ids of the character views' unarmed letter).
constexpr uint32_t CpsSampleIdleSequence = 0x33E46F23, CpsSampleWalkSequence = 0x365BE353;
// The text form (cpswrite.h) of the sample set.
extern const char CpsSampleText[];

// A DDS file of one colour (ARGB) in the format, with its whole mip chain.
std::vector<uint8_t> CpsSampleSolidDds(ImgFormat format, uint32_t width, uint32_t height, uint32_t argb);
// A DDS file in the format with its whole mip chain, each level sampled from the picture
// (ARGB) given in the top level's coordinates.
std::vector<uint8_t> CpsSamplePictureDds(ImgFormat format, uint32_t width, uint32_t height,
                                         const std::function<uint32_t(uint32_t, uint32_t)>& at);
// Every file of the set as the client stores it (stream 0): the data file, the
// skeleton, part and sword models in their shipped form, the sword's texture, and one
// solid texture per texture field (its low-resolution file beside it).
std::map<uint32_t, std::vector<uint8_t>> CpsSampleFiles();
// The blit-1 rectangle (profession 1, sex 0) a sample part's texture coordinates span:
// the largest one of the part's component (0 body, 1 left arm, 2 right arm); false
// when the component paints none.
bool CpsSamplePartRect(uint32_t which, CompositeRect* out);
// Their ids, without making the files.
std::vector<uint32_t> CpsSampleFileIds();
// The sample player (profession 1, sex 0, wearing the chest piece and the sword) once the data file
// reads; null (and nothing quits) when it is not there or does not read. The player
// lives until CpsSampleRelease; the model handle is the caller's.
HModel CpsSampleShowPlayer(const Vec3* position);
// A player of the appearance word wearing the items of the nine slots (the character
// client's item ids, 0 for none; null for no items), built from the set the same way.
HModel CpsSampleShowCharacter(const Vec3* position, uint32_t appearance, const uint32_t* equipment);
// The player shown last; null before one and after CpsSampleRelease.
HCompositePlayer CpsSampleShownPlayer();
void CpsSampleRelease();
