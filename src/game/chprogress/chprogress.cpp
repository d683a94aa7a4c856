// Progress values and their announcement, the four words, the flag word, titles and
// track entries.
#include "game/chprogress/chprogress.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "game/char/chcontext.h"
#include "game/chmsg/chneighbours.h"
#include "game/host/viewops.h"
#include "text/chardata/chardata.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kChatChannel = 10;
constexpr TextStringId kStatLine = 84410;
constexpr TextStringId kRankTenths = 33145, kRankPlain = 4, kRankedTrack = 33146;
constexpr TextStringId kVariantSet = 10, kVariantClear = 11;
constexpr uint32_t kRankedStat = 9;

// The counter kinds of progress values 1, 3, 5 and 11.
int32_t CounterKind(uint32_t index) {
    // Kinds do not follow the index order: 5 gives 3 and 11 gives 2. Since 0 is a real kind, -1
    // stands for no counter.
    switch (index) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 5:
        return 3;
    case 11:
        return 2;
    default:
        return -1;
    }
}

}  // namespace

// Sets current and announced together, so a full report leaves nothing for ChCliStatsAnnounce to
// find.
void ChCliOnStats(ChCliProgressState& s, const uint32_t (&values)[ChCliStatCount]) {
    for (uint32_t i = 0; i < ChCliStatCount; ++i) {
        const uint32_t old = s.stats[i].announced;
        s.stats[i] = {values[i], values[i]};
        // An old value of 0 counts as not yet reported: 0 to 500 is silent, 500 to 700 posts, 500
        // to 500 does not.
        if (old != 0 && old != values[i]) ChPostValue(UiNotifyProgressValue, i);
    }
}

// The delta is signed but travels unsigned; wrapping addition makes 0xFFFFFFFF take 100 to 99.
// Only current moves here, so ChCliGetPlayerStat returns the old value until the announcement.
bool ChCliOnStatDelta(ChCliProgressState& s, uint32_t index, uint32_t delta) {
    if (index >= ChCliStatCount) {
        LogPrintfA(2, "ChCliOnStatDelta (index %u, delta %d): index above 14, dropped", index, int32_t(delta));
        return false;
    }
    s.stats[index].current += delta;
    const ChCliBase* own = ChCliGetContext()->controlled;
    // Losses show nothing over the agent, and without a controlled agent the value still changes.
    // Index 0 has its own display; 1, 3, 5 and 11 use counters.
    if (own && int32_t(delta) >= 0) {
        if (index == 0) GameViews().showGain(own->agent, delta);
        if (const int32_t kind = CounterKind(index); kind >= 0)
            GameViews().showCounter(own->agent, uint32_t(kind), delta);
    }
    // The first delta schedules the announcement and later ones join it, so many deltas lead to
    // one call.
    if (!s.announcePending) {
        s.announcePending = true;
        GameViews().deferCall(&ChCliStatsAnnounce);
    }
    return true;
}

void ChCliStatsAnnounce() {
    ChCliProgressState& s = ChCliProgressTopic();
    // A reset between the delta and the frame's end already forgot what was pending.
    if (!s.announcePending) return;
    // Cleared before posting, so a delta caused by a listener can schedule another announcement.
    s.announcePending = false;
    uint32_t changed[ChCliStatCount];
    uint32_t count = 0;
    // A first pass marks every changed value as announced before anything is posted, so a listener
    // reading another value already gets its new number. Deltas of +5 and -5 in between cancel out
    // and post nothing.
    for (uint32_t i = 0; i < ChCliStatCount; ++i) {
        if (s.stats[i].current == s.stats[i].announced) continue;
        s.stats[i].announced = s.stats[i].current;
        changed[count++] = i;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = changed[k];
        ChPostValue(UiNotifyProgressValue, i);
        if (i == kRankedStat) {
            const uint32_t value = s.stats[i].announced;
            ChCliNeighbours().showText(
                kChatChannel, TextEncodeStringArgs(kStatLine, TextParamNum1, value, TextParamNum2, ChCliStatTier(value),
                                                   TextParamEnd));
        }
    }
}

// Three steps: up to 10 gives 5, 11 to 15 gives 10, and 16 or more gives 15.
uint32_t ChCliStatTier(uint32_t value) { return value >= 16 ? 15 : value <= 10 ? 5 : 10; }

void ChCliOnPlayerFlags(ChCliProgressState& s, uint32_t bits, uint32_t mask) {
    // Clears the masked bits, then sets the given ones: flags 0101 with bits 0010 and mask 0011
    // become 0110.
    s.flags = bits | (s.flags & ~mask);
    const uint32_t payload[2] = {mask, s.flags};
    ChPost(UiNotifyPlayerFlags, payload);
}

// Overwrites the entry in place and, unlike the title handlers, posts no notice.
bool ChCliOnTitleTrack(ChCliProgressState& s, uint32_t index, uint32_t first, uint32_t second, ChText text) {
    ChCliTrack* track = ChIndexedGrow(s.tracks, index, ChCliTrackMax, "ChCliOnTitleTrack");
    if (!track) return false;
    ChCliTrack& t = *track;
    t.first = first;
    t.second = second;
    t.text.Set(text);
    return true;
}

bool ChCliOnTitleValue(ChCliProgressState& s, uint32_t index, uint32_t value) {
    // A slot may exist merely because a higher index made the table grow; text2 tells whether
    // message 247 really filled it.
    if (index >= s.titles.Count() || !s.titles[index].text2.IsSet()) return false;
    s.titles[index].words[1] = value;
    ChPostValue(UiNotifyTitle, index);
    return true;
}

bool ChCliOnTitle(ChCliProgressState& s, uint32_t index, const uint32_t (&words)[8], ChText text1, ChText text2) {
    ChCliTitle* title = ChIndexedGrow(s.titles, index, ChCliTitleMax, "ChCliOnTitle");
    if (!title) return false;
    ChCliTitle& t = *title;
    for (uint32_t k = 0; k < 8; ++k) t.words[k] = words[k];
    t.text1.Set(text1);
    t.text2.Set(text2);
    ChPostValue(UiNotifyTitle, index);
    return true;
}

uint32_t ChCliGetPlayerStat(const ChCliProgressState& s, uint32_t i) {
    ED_ASSERT(i < ChCliStatCount);
    return s.stats[i].announced;
}

uint32_t ChCliGetStatOrder(const ChCliProgressState& s) {
    const uint32_t a = s.stats[1].announced, b = s.stats[3].announced;
    // Compares announced values, so the answer changes together with the notices: 7 and 7 give 4,
    // 3 and 7 give 1, 7 and 3 give 0.
    return a == b ? 4 : b > a ? 1 : 0;
}

void ChCliGetLevelRange(uint32_t value, uint32_t* low, uint32_t* high) { CharLevelXpRange(value, low, high); }

uint32_t ChCliGetLevelValue(uint32_t n) { return CharLevelValue(n); }

uint32_t ChCliGetLocalFlagBit(const ChCliProgressState& s, uint32_t n) {
    ED_ASSERT(n <= 7);
    return (s.flags >> n) & 1;
}

// Index 0 is a valid title, so the end is told by 0xFFFFFFFF. The iterator is already past the
// returned title, ready for the next call.
uint32_t ChCliEnumTitles(const ChCliProgressState& s, uint32_t* iterator) {
    ED_ASSERT(iterator);
    while (*iterator < s.titles.Count()) {
        const uint32_t i = (*iterator)++;
        if (s.titles[i].words[1]) return i;
    }
    return 0xFFFFFFFF;
}

// The index must lie inside the table, as one from ChCliEnumTitles does; ChCliGetTitleValue is the
// getter that answers 0 beyond it.
const ChCliTitle* ChCliGetTitleRecord(const ChCliProgressState& s, uint32_t i) { return &s.titles[i]; }

uint32_t ChCliGetTitleValue(const ChCliProgressState& s, uint32_t i) {
    return i < s.titles.Count() ? s.titles[i].words[1] : 0;
}

const ChCliTrack* ChCliGetTrack(const ChCliProgressState& s, uint32_t i) { return &s.tracks[i]; }
uint32_t ChCliGetTrackCount(const ChCliProgressState& s) { return s.tracks.Count(); }

// Unranked, the stored text is returned as it is. Ranked, the rank is formatted first, then placed
// with the text into one line, and the variant's string goes in front.
const char16_t* ChCliGetTrackText(const ChCliProgressState& s, uint32_t i, uint32_t variant, uint32_t ranked) {
    const ChCliTrack& t = s.tracks[i];
    if (!ranked) return t.text.GetOrEmpty();
    const char16_t* rank = ChCliFormatTitleRank(t.first, t.second);
    const char16_t* line =
        TextEncodeStringArgs(kRankedTrack, TextParamSeg1, TextFromOutside(t.text.Get(), "ChCliGetTrackText"),
                             TextParamSeg2, rank, TextParamEnd);
    return TextConcat(TextEncodeString(variant ? kVariantSet : kVariantClear), line);
}

// Bit 0 of the flags means n counts tenths: 125 is passed as 12 and 5. Otherwise n is passed
// whole.
const char16_t* ChCliFormatTitleRank(uint32_t flags, uint32_t n) {
    if (flags & 1) return TextEncodeStringArgs(kRankTenths, TextParamNum1, n / 10, TextParamNum2, n % 10, TextParamEnd);
    return TextEncodeStringArgs(kRankPlain, TextParamNum1, n, TextParamEnd);
}
