/*
 * Builds the agreement table at compile time, first the file names and then the rows that point
 * into them. A lookup only checks the index and the row's id.
 */
#include "text/eula/consteula.h"

#include "base/core/edassert.h"
#include "text/const/constfileid.h"
#include "text/const/consttable.h"

namespace {

constexpr uint32_t kVersions[ConstEulaCount] = {17, 1, 23, 10, 0, 0, 0};
// The agreement files are ours: consecutive ids from kFirstEulaFileId, row by row.
constexpr uint32_t kFirstEulaFileId = 919001;

struct Names {
    ConstFileName names[ConstEulaCount][ConstEulaLanguages]{};
};

struct Rows {
    EulaRow rows[ConstEulaCount]{};
};

constexpr Names BuildNames() {
    Names t;
    for (uint32_t row = 0; row < ConstEulaCount; ++row) {
        for (uint32_t l = 0; l < ConstEulaLanguages; ++l) {
            // Row 2, language 3 gets 919001 + 2 * 11 + 3 = 919026. Changing the language count
            // therefore shifts the ids of later rows.
            t.names[row][l] = ConstFileIdName(kFirstEulaFileId + row * ConstEulaLanguages + l);
        }
    }
    return t;
}
// The rows store addresses into this object, so it must have static storage; pointers into a local
// would not be valid constants.
constexpr Names kNames = BuildNames();

constexpr Rows BuildRows() {
    Rows t;
    for (uint32_t row = 0; row < ConstEulaCount; ++row) {
        t.rows[row].id = row;
        t.rows[row].version = kVersions[row];
        for (uint32_t l = 0; l < ConstEulaLanguages; ++l) t.rows[row].files[l] = kNames.names[row][l].data();
    }
    return t;
}
constexpr Rows kRows = BuildRows();

}  // namespace

const EulaRow* ConstGetEula(uint32_t id) {
    const EulaRow& row = CONST_ROW(kRows.rows, id);
    ED_ASSERT(row.id == id);
    return &row;
}
