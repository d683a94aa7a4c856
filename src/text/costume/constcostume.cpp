/*
 * Translates between costume numbers and item ids using two flat generated tables, and gives the
 * aura for each number. Rows are ordered by number, then profession column, and in the set table
 * by part within the column. Forward lookups compute a row index directly, while the find
 * functions scan one column upwards from number 1. Numbers start at 1, which leaves 0 free to mean
 * not found.
 */
#include "text/costume/constcostume.h"

#include <iterator>

#include "base/core/edassert.h"
#include "text/const/consttable.h"

namespace {

#include "constgen/costumehead.inc"
#include "constgen/costumeitem.inc"

// The find functions index the tables without a bounds check and rely on these exact sizes: 920
// set rows and 590 head rows.
static_assert(std::size(kCostumeItemRows) == ConstCostumeSets * ConstCostumeColumns * ConstCostumeParts);
static_assert(std::size(kCostumeHeadRows) == ConstCostumeHeads * ConstCostumeColumns);

// Heads 12, 49 and 50 show an aura; every other head and sets 1..21 show none.
constexpr uint32_t HeadAura(uint32_t head) {
    return head == 12 ? 41 : head == 49 ? 43 : head == 50 ? 42 : ConstCostumeAuraNone;
}

// Numbered 1..count: 0 is fatal like any other bad index.
uint32_t CheckNumber(uint32_t number, uint32_t count, int line) {
    // The line comes from the caller, so a failure is reported at the accessor and not in this
    // helper.
    if (number == 0 || number > count) EdAssert("", ED_FILE, line);
    return number;
}

uint32_t CheckColumn(uint32_t column, int line) {
    if (column >= ConstCostumeColumns) EdAssert("", ED_FILE, line);
    return column;
}

}  // namespace

uint32_t ConstCostumeAura(uint32_t set) {
    // Sets 22 and 23 give aura 0, which is an aura number and not the none value, 44.
    return CheckNumber(set, ConstCostumeSets, __LINE__) <= 21 ? ConstCostumeAuraNone : 0;
}

uint32_t ConstCostumeItem(uint32_t set, uint32_t part, uint32_t column) {
    CheckNumber(set, ConstCostumeSets, __LINE__);
    CheckColumn(column, __LINE__);
    if (part >= ConstCostumeParts) EdAssert("", ED_FILE, __LINE__);
    // The 40 is 10 columns of 4 parts and must change with those constants. Set 2, column 3, part
    // 1 is row 40 + 12 + 1 = 53.
    return CONST_ROW(kCostumeItemRows, (set - 1) * 40 + column * 4 + part).item;
}

uint32_t ConstCostumeFindSet(uint32_t item, uint32_t column) {
    CheckColumn(column, __LINE__);
    for (uint32_t set = 1; set <= ConstCostumeSets; ++set) {
        // Only part 3 identifies a set, so an item held solely in parts 0..2 is not found.
        if (kCostumeItemRows[(set - 1) * 40 + column * 4 + 3].item == item) return set;
    }
    return 0;
}

uint32_t ConstCostumeHeadAura(uint32_t head) { return HeadAura(CheckNumber(head, ConstCostumeHeads, __LINE__)); }

uint32_t ConstCostumeHeadItem(uint32_t head, uint32_t column) {
    CheckNumber(head, ConstCostumeHeads, __LINE__);
    CheckColumn(column, __LINE__);
    // Ten columns per head: head 3, column 4 is row 24.
    return CONST_ROW(kCostumeHeadRows, (head - 1) * 10 + column).item;
}

uint32_t ConstCostumeFind(uint32_t item, uint32_t column) {
    CheckColumn(column, __LINE__);
    for (uint32_t head = 1; head <= ConstCostumeHeads; ++head) {
        if (kCostumeHeadRows[(head - 1) * 10 + column].item == item) return head;
    }
    return 0;
}
