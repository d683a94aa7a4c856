/*
 * Answers questions about languages from one constant table and keeps a separate list of the order
 * they are offered in. The list is filled during static initialisation with the system language
 * first, and LangOrderInit can fill it again. Names and tags are looked up by language index,
 * while LangGetId takes a position in the list. Being listed does not make a language acceptable:
 * LangChooseFor applies its own, narrower test.
 */
#include "game/lang/lang.h"

#include "base/core/edassert.h"
#include "platform/os/osurl.h"
#include "text/text/text.h"

namespace {

struct LangRow {
    uint32_t index;
    const char* tag;
    uint32_t name;
    uint32_t altName;
};

constexpr LangRow kRows[LangCount] = {
    {0, "en", 2563, 57796},       {1, "ko", 2564, 57797},      {2, "fr", 2565, 57798},
    {3, "de", 2566, 57799},       {4, "it", 2567, 57800},      {5, "es", 2568, 57801},
    {6, "zh-Hant", 2569, 57802},  {7, "zh-Hans", 2570, 57803}, {8, "ja", 57795, 57804},
    {9, "pl", 44179, 57805},      {10, "ru", 58781, 58782},    {17, nullptr, 2572, 57806},
};

// Searches by the index field because index and position differ: index 17 sits at position 11.
const LangRow* Find(uint32_t index) {
    for (const LangRow& row : kRows)
        if (row.index == index) return &row;
    return nullptr;
}

uint32_t g_order[LangCount];

[[maybe_unused]] const bool g_ordered = [] {
    LangOrderInit(OsGetUserLanguage());
    return true;
}();

}  // namespace

uint32_t LangGetCount() { return LangCount; }

uint32_t LangGetId(uint32_t position) {
    ED_ASSERT_MSG(position < LangCount, "LangGetId: position past the list");
    return g_order[position];
}

// Index 6 has a row and a name but is not accepted.
bool LangIsValid(uint32_t index) { return index <= 5 || index == 7; }

uint32_t LangChooseFor(uint32_t index, int32_t systemLanguage) {
    if (LangIsValid(index)) return index;
    // A negative system language is ruled out before the cast, which would turn it into a huge
    // index.
    if (systemLanguage >= 0 && LangIsValid(uint32_t(systemLanguage))) return uint32_t(systemLanguage);
    return 0;
}

uint32_t LangChoose(uint32_t index) { return LangChooseFor(index, OsGetUserLanguage()); }

uint32_t LangGetNameTextId(uint32_t index) {
    const LangRow* row = Find(index);
    return row ? row->name : TextStringIdNone;
}

uint32_t LangGetAltNameTextId(uint32_t index) {
    const LangRow* row = Find(index);
    return row ? row->altName : TextStringIdNone;
}

const char* LangGetTag(uint32_t index) {
    const LangRow* row = Find(index);
    return row ? row->tag : nullptr;
}

void LangOrderBuild(int32_t systemLanguage, uint32_t out[LangCount]) {
    // Without a match the first row leads, which leaves the table order as it is. System language
    // 3 gives 3, 0, 1, 2, 4 and so on to 17.
    uint32_t first = 0;
    for (uint32_t k = 0; k < LangCount; ++k)
        if (systemLanguage >= 0 && kRows[k].index == uint32_t(systemLanguage)) {
            first = k;
            break;
        }
    uint32_t at = 0;
    out[at++] = kRows[first].index;
    for (uint32_t k = 0; k < LangCount; ++k)
        if (k != first) out[at++] = kRows[k].index;
}

void LangOrderInit(int32_t systemLanguage) { LangOrderBuild(systemLanguage, g_order); }
