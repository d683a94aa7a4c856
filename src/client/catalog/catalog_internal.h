// The catalogue sources' shorthand: the kind names of the definitions and the row
// builder, so each table reads as id and fields in wire order.
#pragma once
#include <cstddef>
#include <initializer_list>

#include "client/catalog/catalog.h"
#include "client/msg/msgdef.h"

namespace cat {

constexpr uint32_t AgentId = MsgAgentId;
constexpr uint32_t U8 = MsgU8;
constexpr uint32_t U16 = MsgU16;
constexpr uint32_t U32 = MsgU32;
constexpr uint32_t Pos2 = MsgPos2;
constexpr uint32_t Vec2 = MsgVec2;
constexpr uint32_t Vec3 = MsgVec3;
constexpr uint32_t Array = MsgArray;
constexpr uint32_t F32(uint32_t subKind = 0) { return MsgF32(subKind); }
constexpr uint32_t Tag32(uint32_t subKind = 0) { return MsgTag32(subKind); }
constexpr uint32_t Blob(uint32_t bytes) { return MsgBlob(bytes); }
constexpr uint32_t Wstr(uint32_t units) { return MsgWstr(units); }
constexpr uint32_t Repeat(uint32_t copies) { return MsgRepeat(copies); }
// count (N x E): at most N elements of E bytes (1, 2, 4 or 8).
constexpr uint32_t Count(uint32_t elements, uint32_t elementBytes) {
    uint32_t log2 = 0;
    while ((1u << log2) < elementBytes) ++log2;
    if ((1u << log2) != elementBytes) throw "element size is not a power of two";
    return MsgCount(elements, log2);
}

constexpr CatRow R(uint32_t id, std::initializer_list<uint32_t> fields) {
    if (fields.size() + 1 > CatMaxWords) throw "definition longer than a row";
    CatRow row{};
    row.words = uint32_t(fields.size()) + 1;
    row.def[0] = id;
    uint32_t k = 1;
    for (uint32_t f : fields) row.def[k++] = f;
    return row;
}

template <size_t N>
constexpr uint32_t Rows(const CatRow (&)[N]) {
    return uint32_t(N);
}

}  // namespace cat

// The topics' tables, one source file per topic or direction.
extern const CatModule CatAccountModule;
extern const CatModule CatGuildModule;
extern const CatModule CatAgentModule;
extern const CatModule CatGadgetModule;
extern const CatModule CatCinematicModule;
extern const CatModule CatCharOutModule;
extern const CatModule CatCharInLowModule;   // ids 49 to 150
extern const CatModule CatCharInHighModule;  // ids 151 to 254
extern const CatModule CatItemModule;
extern const CatModule CatTradeModule;
extern const CatModule CatCommModule;
extern const CatModule CatMissionModule;
extern const CatModule CatPartyModule;
