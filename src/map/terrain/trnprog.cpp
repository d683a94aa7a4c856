/*
 * Turns the token arrays included from the shaders folder into material programs and hands out
 * their handles. TrnProgramTextOf gives the tokens as they were included; TrnProgram works on a
 * copy, slips the fog step into vertex programs and creates the program with the shared constant
 * names. The handle is kept in a static table, so later calls skip the work, but a null result is
 * not remembered and the next call tries again.
 */
#include "map/terrain/trnprog.h"

#include <iterator>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/material/grmatprog.h"

namespace {

#include "map/terrain/shaders/bump_ps.inc"
#include "map/terrain/shaders/bump_vs.inc"
#include "map/terrain/shaders/hi_ps.inc"
#include "map/terrain/shaders/lo_ps.inc"
#include "map/terrain/shaders/reflect_ps.inc"
#include "map/terrain/shaders/reflect_vs.inc"

constexpr uint32_t kEndToken = 0x0000FFFF;
// The engine's fog step: its token, the temporaries the program uses, the fog output.
constexpr uint32_t kFogStep = 0xF000, kFogOutput = 0xC0010001;

struct Entry {
    TrnProgramText text;
    uint32_t temporaries;  // register mask, for the fog step of vertex programs
};

// Indexed by TrnProgramId, so the rows must keep the order of that enumeration.
const Entry kEntries[TrnProgramCount] = {
    {{"hi.psh", kHiPs, uint32_t(std::size(kHiPs)), false}, 0},
    {{"lo.psh", kLoPs, uint32_t(std::size(kLoPs)), false}, 0},
    {{"bump.psh", kBumpPs, uint32_t(std::size(kBumpPs)), false}, 0},
    {{"reflect.psh", kReflectPs, uint32_t(std::size(kReflectPs)), false}, 0},
    {{"bump.vsh", kBumpVs, uint32_t(std::size(kBumpVs)), true}, 0x7},
    {{"reflect.vsh", kReflectVs, uint32_t(std::size(kReflectVs)), true}, 0xF},
};

}  // namespace

// The position is the register number: trnShinyHeight, eighth in the list, is register 7.
const char* const TrnProgramConstants[TrnProgramConstantCount] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
    "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale",
};

TrnProgramText TrnProgramTextOf(TrnProgramId id) {
    const auto i = static_cast<uint32_t>(id);
    ED_ASSERT(i < TrnProgramCount);
    return kEntries[i].text;
}

Handle TrnProgram(TrnProgramId id) {
    static Handle programs[TrnProgramCount] = {};
    const auto i = static_cast<uint32_t>(id);
    ED_ASSERT(i < TrnProgramCount);
    if (programs[i]) return programs[i];
    const Entry& e = kEntries[i];
    std::vector<uint32_t> code(e.text.tokens, e.text.tokens + e.text.words);
    if (e.text.vertex) {
        ED_ASSERT(!code.empty() && code.back() == kEndToken);
        // The fog step must come before the end token, which stays last: the copy grows by three
        // words.
        code.insert(code.end() - 1, {kFogStep, e.temporaries, kFogOutput});
    }
    programs[i] = GrMaterialProgramCreate(e.text.vertex ? 1 : GrMaterialProgramKindPixel,
                                          uint32_t(code.size() * sizeof(uint32_t)), code.data(),
                                          TrnProgramConstantCount, TrnProgramConstants);
    return programs[i];
}
