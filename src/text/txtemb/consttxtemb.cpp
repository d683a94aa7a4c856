/*
 * Picks one of the compiled-in texts for the running system. The code page's language and the
 * thread's text language choose a column, and the row is read in that column. Column 0, English,
 * stands in wherever the pair does not fit or the row has no text in that language.
 */
#include "text/txtemb/consttxtemb.h"

#include <iterator>

#include "base/core/edassert.h"
#include "platform/os/osurl.h"
#include "text/const/consttable.h"
#include "text/text/text.h"

namespace {

#include "text/txtemb/consttxtemb_data.inc"

// Runs at compile time. Since column 0 is filled in each row, the fallback in
// ConstGetEmbeddedTextIn has a text to return.
constexpr bool RowIdsMatch() {
    for (uint32_t i = 0; i < std::size(kEmbeddedTextRows); ++i) {
        if (kEmbeddedTextRows[i].id != i || kEmbeddedTextRows[i].text[0] == nullptr) return false;
    }
    return true;
}
static_assert(RowIdsMatch(), "every embedded text row has its own id and an English text");

constexpr uint32_t kCodePages[ConstEmbeddedTextColumns] = {1252, 949, 1252, 1252, 1252, 1252,
                                                           950,  936, 932,  1250, 1251};

}  // namespace

// Code-page language 1 serves four user languages, 2 to 5; each of the others serves one. So (2,
// 1) gives column 1, but (2, 6) gives 0.
uint32_t ConstEmbeddedTextColumn(int32_t codePageLanguage, uint32_t userLanguage) {
    switch (codePageLanguage) {
    case 1: return userLanguage >= 2 && userLanguage <= 5 ? userLanguage : 0;
    case 2: return userLanguage == 1 ? 1 : 0;
    case 3: return userLanguage == 6 ? 6 : 0;
    case 4: return userLanguage == 7 ? 7 : 0;
    case 5: return userLanguage == 8 ? 8 : 0;
    case 6: return userLanguage == 9 ? 9 : 0;
    case 7: return userLanguage == 10 ? 10 : 0;
    default: return 0;
    }
}

uint32_t ConstEmbeddedTextCodePage(uint32_t column) { return CONST_ROW(kCodePages, column); }

const char* ConstGetEmbeddedTextIn(uint32_t row, uint32_t column) {
    const EmbeddedTextRow& r = CONST_ROW(kEmbeddedTextRows, row);
    if (column >= ConstEmbeddedTextColumns) EdAssert("", ED_FILE, __LINE__);
    return r.text[column] ? r.text[column] : r.text[0];
}

const char* ConstGetEmbeddedText(uint32_t row) {
    const uint32_t column = ConstEmbeddedTextColumn(OsGetCodePageLanguage(), TextGetLanguage());
    return ConstGetEmbeddedTextIn(row, column);
}
