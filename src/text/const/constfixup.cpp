/*
 * Finds the row for a tag from its name hash, a language and a position. The rows form one
 * constant array sorted by hash, in which a hash may occur several times with different languages.
 * A lookup binary-searches to the first row of the hash, then walks the run of equal hashes until
 * a row fits, so the order inside a run decides which row wins.
 */
#include "text/const/constfixup.h"

#include <algorithm>
#include <iterator>

namespace {

using namespace FixupTag;
constexpr uint32_t Any = FixupLanguageAny;
constexpr uint32_t Att = FixupAttached;
constexpr uint32_t Std = FixupStandalone;
constexpr uint32_t Eit = FixupEither;

// Every row is given; the order (by hash, then as listed) is part of the data,
// since a lookup returns the first matching row of a hash.
constexpr FixupRow kRows[] = {
    {Any, 4, ForcePlain, Std},   {Any, 4, M, Std},          {Any, 4, Proper, Std},
    {Any, 4, U, Std},            {4, 3, E, Att},            {3, 3, E, Att},
    {1, 6, KoAndWith, Eit},      {3, 5, Einem, Eit},        {Any, 4, Pn, Std},
    {Any, 4, Pf, Std},           {3, 5, Den, Eit},          {0, 5, An, Eit},
    {Any, 4, NoSep, Std},        {5, 3, S, Att},            {0, 3, S, Att},
    {2, 3, S, Att},              {3, 3, S, Att},            {4, 3, Drop, Att},
    {Any, 4, F, Std},            {Any, 1, RBracket, Eit},   {1, 6, KoTopic, Eit},
    {3, 3, En, Att},             {5, 5, Un, Eit},           {2, 5, Un, Eit},
    {4, 5, Un, Eit},             {Any, 4, Plur, Eit},       {4, 3, A, Att},
    {3, 5, Eines, Eit},          {5, 5, El, Eit},           {Any, 1, LBracket, Eit},
    {4, 3, Hi, Att},             {4, 3, I, Att},            {1, 6, KoDirection, Eit},
    {3, 3, Er, Att},             {Any, 1, Sep, Eit},        {3, 5, Der, Eit},
    {Any, 4, ForceFeminine, Std}, {Any, 2, FeminineForm, Att}, {3, 5, Des, Eit},
    {3, 5, Einen, Eit},          {Any, 1, Null, Eit},       {3, 3, N, Att},
    {Any, 4, N, Std},            {Any, 4, Sing, Eit},       {2, 5, Le, Eit},
    {Any, 4, P, Std},            {5, 3, Es, Att},           {3, 5, Ein, Eit},
    {0, 5, The, Eit},            {2, 3, Al, Att},           {Any, 4, Pm, Std},
    {3, 5, Dem, Eit},            {1, 6, KoSubject, Eit},    {4, 5, Il, Eit},
    {Any, 3, PluralForm, Att},   {Any, 0, Barrier, Eit},    {1, 6, KoObject, Eit},
    {Any, 3, PlForm, Att},       {2, 3, X, Att},
};
static_assert(std::size(kRows) == ConstFixupRowCount);

constexpr bool SortedByHash() {
    // Only a falling hash is refused. Equal neighbours are legal, as with S, which has rows for
    // languages 5, 0, 2 and 3.
    for (size_t i = 1; i < std::size(kRows); ++i) {
        if (kRows[i - 1].hash > kRows[i].hash) return false;
    }
    return true;
}
static_assert(SortedByHash(), "the lookup binary-searches the hashes");

// The wildcard works from both sides: a row marked with it fits any request, and a request passing
// it fits any row.
bool Matches(uint32_t a, uint32_t b, uint32_t wildcard) { return a == b || a == wildcard || b == wildcard; }

}  // namespace

const FixupRow* ConstGetFixupRows() { return kRows; }

const FixupRow* ConstFindFixupException(uint32_t hash, uint32_t language, uint32_t position) {
    const FixupRow* end = std::end(kRows);
    // Lands on the first row whose hash is not below the one sought. For S, attached, in language
    // 3, that is the language 5 row, and the loop steps past 5, 0 and 2 to the fourth row; with
    // FixupLanguageAny it stops at the first.
    const FixupRow* row = std::lower_bound(std::begin(kRows), end, hash,
                                           [](const FixupRow& r, uint32_t h) { return r.hash < h; });
    // The end test must come first, since a hash above the last row's leaves row at end. A hash
    // that is absent but smaller stops on a different hash, so the loop body never runs.
    for (; row != end && row->hash == hash; ++row) {
        if (Matches(row->language, language, FixupLanguageAny) && Matches(row->position, position, FixupEither)) {
            return row;
        }
    }
    return nullptr;
}
