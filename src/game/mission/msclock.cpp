// The mission clock and the progress bars: messages 385 to 389 and 414 to 417, the
// shown time and the per-frame advance of the bars.
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/time.h"
#include "client/catalog/catalog.h"
#include "client/notify/uinotify.h"
#include "game/host/frameops.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/msflow.h"

namespace {

// Keeps at most one clock and one progress bar per slot in the calling thread's mission context.
// The route handlers copy a record out of the message, change that state and, for most messages,
// notify the frame so the display can follow. A running clock stores only its start, so the time
// is worked out when it is asked for, while bars are moved by MsCliProgressAdvance between server
// messages. The bars array owns each bar and barOrder points at the same objects, so the two must
// change together.
constexpr uint32_t kTextUnits = 122;

#pragma pack(push, 1)
// 385 none; 386, 388, 415 one word.
struct MsgWord {
    uint32_t msg, value;
};
// 387: text, flags, elapsed ms, limit ms.
struct MsgClockCreate {
    uint32_t msg;
    char16_t text[kTextUnits];
    uint32_t flags, elapsed, limit;
};
// 389: text, flag.
struct MsgClockText {
    uint32_t msg;
    char16_t text[kTextUnits];
    uint32_t flag;
};
// 414: slot, two texts, value, rate and fraction bits, words A and B.
struct MsgBarCreate {
    uint32_t msg, index;
    char16_t text1[kTextUnits], text2[kTextUnits];
    uint32_t value, rate, fraction, wordA, wordB;
};
// 416: slot, value, rate, fraction, words A and B.
struct MsgBarValues {
    uint32_t msg, index, value, rate, fraction, wordA, wordB;
};
// 417: slot, two texts.
struct MsgBarTexts {
    uint32_t msg, index;
    char16_t text1[kTextUnits], text2[kTextUnits];
};
#pragma pack(pop)
// A text field is 122 units of two bytes, 244 in all. The sizes are pinned because ClockRead
// copies records straight over these structs, and padding would shift every later field.
static_assert(sizeof(MsgClockCreate) == 4 + 244 + 12 && sizeof(MsgClockText) == 4 + 244 + 4);
static_assert(sizeof(MsgBarCreate) == 8 + 488 + 20 && sizeof(MsgBarValues) == 28 && sizeof(MsgBarTexts) == 8 + 488);

// Copying avoids alignment and aliasing trouble with the raw record. The record must hold at least
// sizeof(T) bytes; no length is passed in to check.
template <class T>
T ClockRead(const void* record) {
    T value;
    std::memcpy(&value, record, sizeof value);
    return value;
}

// Reinterprets the word rather than converting it: 0x3F800000 becomes 1.0. Not-a-number patterns
// pass through, which is why fractions also go through Clamp01.
float Bits(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

void ClockNotify(uint32_t code, const void* payload = nullptr) { GameFrame().notify(code, payload); }

// Stops at the first zero or after 122 units, so a completely filled field without a terminator is
// not read past its end.
std::u16string Text(const char16_t* field) {
    uint32_t n = 0;
    while (n < kTextUnits && field[n]) ++n;
    return std::u16string(field, n);
}

// An empty text is kept as none.
std::unique_ptr<std::u16string> OptionalText(const char16_t* field) {
    std::u16string text = Text(field);
    return text.empty() ? nullptr : std::make_unique<std::u16string>(std::move(text));
}

// The payload is on the stack and its text pointer borrows the clock's own string, so a receiver
// that needs them after the call must copy them. The running bit is not passed on.
void NotifyClock(const MsClock& clock) {
    struct {
        uint32_t bit0, bit1;
        const char16_t* text;
    } payload{clock.flags & 1, (clock.flags >> 1) & 1, clock.text.c_str()};
    ClockNotify(UiNotifyClock, &payload);
}

uint32_t OnClockRemoved(const void*, void*) {
    MsCliContext* c = MsCliGet();
    if (c->clock) {
        c->clock.reset();
        ClockNotify(UiNotifyClockRemoved);
    }
    return 1;
}

// The value is elapsed milliseconds in both states: a running clock turns it into a start time, a
// stopped one stores it as it is.
uint32_t OnClockSet(const void* record, void*) {
    const uint32_t value = ClockRead<MsgWord>(record).value;
    MsClock* clock = MsCliGet()->clock.get();
    if (!clock) return 1;
    if (clock->flags & MsClockRunning) {
        // At time 100000 a value of 30000 gives a start of 70000. Unsigned arithmetic and the
        // signed comparison below keep working when the millisecond counter wraps.
        const uint32_t start = TimeGetMs() - value;
        // Only forwards: the server's correction never runs a clock back.
        if (int32_t(start - clock->start) <= 0) return 1;
        clock->start = start;
    } else {
        // An unchanged value sends no notice.
        if (value == clock->start) return 1;
        clock->start = value;
    }
    NotifyClock(*clock);
    return 1;
}

uint32_t OnClockCreate(const void* record, void*) {
    const auto m = ClockRead<MsgClockCreate>(record);
    MsCliContext* c = MsCliGet();
    if (c->clock) {
        // The old clock still exists while this notice runs, unlike in OnClockRemoved, which
        // resets it first.
        ClockNotify(UiNotifyClockRemoved);
        c->clock.reset();
    }
    // The start is set back by the time already elapsed, so a client that joins late shows the
    // right time. The running bit is added here whatever flags the server sent.
    c->clock = std::make_unique<MsClock>(MsClock{m.limit, TimeGetMs() - m.elapsed, m.flags | MsClockRunning, Text(m.text)});
    NotifyClock(*c->clock);
    return 1;
}

uint32_t OnClockStop(const void* record, void*) {
    MsClock* clock = MsCliGet()->clock.get();
    if (clock) {
        // From here start holds a frozen elapsed time instead of a start time, so it must change
        // together with the running bit. No notice is sent.
        clock->start = ClockRead<MsgWord>(record).value;
        clock->flags &= ~MsClockRunning;
    }
    return 1;
}

uint32_t OnClockText(const void* record, void*) {
    const auto m = ClockRead<MsgClockText>(record);
    MsClock* clock = MsCliGet()->clock.get();
    if (!clock) return 1;
    // Only bit 0 follows the message; bit 1 and the running bit keep their values.
    clock->flags = m.flag ? clock->flags | 1 : clock->flags & ~1u;
    clock->text = Text(m.text);
    NotifyClock(*clock);
    return 1;
}

// Whether the slot a server message names is as the message needs it; logged when not.
bool SlotIs(uint32_t index, bool occupied, const char* operation) {
    // The range test comes first because the index is used on the bars array right after it.
    if (index >= MsProgressSlots) {
        LogPrintfA(2, "%s: progress bar slot %u past the table, message dropped", operation, index);
        return false;
    }
    if ((MsCliGet()->bars[index] != nullptr) == occupied) return true;
    LogPrintfA(2, "%s: progress bar slot %u is %s, message dropped", operation, index,
               occupied ? "empty" : "occupied");
    return false;
}

// Keeps a fraction within 0..1 whatever the server sends: 1.25 gives 1, -0.5 gives 0.
float Clamp01(float f) {
    if (!(f >= 0.0f)) return 0.0f;  // below 0 or not a number
    return f > 1.0f ? 1.0f : f;
}

uint32_t OnBarCreate(const void* record, void*) {
    const auto m = ClockRead<MsgBarCreate>(record);
    if (!SlotIs(m.index, false, "MsCliOnProgressBarAdd")) return 1;
    MsCliContext* c = MsCliGet();
    auto bar = std::make_unique<MsProgressBar>();
    // Only the low byte counts, read as signed: 0xFF becomes -1 and 200 becomes -56.
    bar->value = int32_t(int8_t(uint8_t(m.value)));
    bar->wordA = m.wordA;
    bar->wordB = m.wordB;
    bar->text1 = OptionalText(m.text1);
    bar->text2 = OptionalText(m.text2);
    bar->index = m.index;
    bar->rate = Bits(m.rate);
    bar->fraction = Clamp01(Bits(m.fraction));
    // The raw pointer is taken before the move below, which leaves bar null.
    c->barOrder.push_back(bar.get());
    c->bars[m.index] = std::move(bar);
    ClockNotify(UiNotifyProgressBarAdded, &m.index);
    return 1;
}

uint32_t OnBarRemove(const void* record, void*) {
    const uint32_t index = ClockRead<MsgWord>(record).value;
    if (!SlotIs(index, true, "MsCliOnProgressBarRemove")) return 1;
    // The notice goes out before the removal, so receivers can still read the bar.
    ClockNotify(UiNotifyProgressBarRemoving, &index);
    MsCliContext* c = MsCliGet();
    // The pointer must leave barOrder before the bar is freed, or MsCliProgressAdvance would
    // follow a dangling pointer.
    std::erase(c->barOrder, c->bars[index].get());
    c->bars[index].reset();
    return 1;
}

// Replaces the numbers and keeps both texts; OnBarTexts does the reverse.
uint32_t OnBarValues(const void* record, void*) {
    const auto m = ClockRead<MsgBarValues>(record);
    if (!SlotIs(m.index, true, "MsCliOnProgressBarValues")) return 1;
    MsProgressBar* bar = MsCliGet()->bars[m.index].get();
    bar->value = int32_t(int8_t(uint8_t(m.value)));
    bar->rate = Bits(m.rate);
    bar->fraction = Clamp01(Bits(m.fraction));
    bar->wordA = m.wordA;
    bar->wordB = m.wordB;
    ClockNotify(UiNotifyProgressBar, &m.index);
    return 1;
}

uint32_t OnBarTexts(const void* record, void*) {
    const auto m = ClockRead<MsgBarTexts>(record);
    if (!SlotIs(m.index, true, "MsCliOnProgressBarTexts")) return 1;
    MsProgressBar* bar = MsCliGet()->bars[m.index].get();
    bar->text1 = OptionalText(m.text1);
    bar->text2 = OptionalText(m.text2);
    ClockNotify(UiNotifyProgressBar, &m.index);
    return 1;
}

// Each handler reads the record with its own struct, so a number must stay paired with the handler
// that knows its layout.
const CatRoute kClockRoutes[] = {
    {385, &OnClockRemoved}, {386, &OnClockSet},  {387, &OnClockCreate}, {388, &OnClockStop},
    {389, &OnClockText},    {414, &OnBarCreate}, {415, &OnBarRemove},   {416, &OnBarValues},
    {417, &OnBarTexts},
};

}  // namespace

void MsClockInstallRoutes() { CatGameRoutesInstall(kClockRoutes, uint32_t(std::size(kClockRoutes))); }

void MsClockClear(MsCliContext* c) { c->clock.reset(); }

// Drops the borrowed pointers before their owners and sends no removal notices.
void MsProgressClear(MsCliContext* c) {
    c->barOrder.clear();
    for (auto& bar : c->bars) bar.reset();
}

// Returns 0 when there is no clock. A return of 1 with 0 in out can be a countdown that has run
// out.
uint32_t MsCliGetClockTime(uint32_t* out) {
    ED_ASSERT(out);
    const MsClock* clock = MsCliGet()->clock.get();
    if (!clock) {
        *out = 0;
        return 0;
    }
    // With a limit of 60000, 45000 elapsed gives 15000 left, and 61000 gives 0 instead of wrapping
    // to a huge number. Without a limit the elapsed time itself is returned.
    const uint32_t t = (clock->flags & MsClockRunning) ? TimeGetMs() - clock->start : clock->start;
    *out = clock->limit ? (t >= clock->limit ? 0 : clock->limit - t) : t;
    return 1;
}

// The rate is per second: a fraction of 0.5 at rate 0.1 reaches 0.7 after two seconds. A negative
// rate shrinks the bar down to 0. No notice is sent.
void MsCliProgressAdvance(float seconds) {
    for (MsProgressBar* bar : MsCliGet()->barOrder) bar->fraction = Clamp01(bar->fraction + seconds * bar->rate);
}

uint32_t MsCliGetProgressBar(uint32_t index, MsProgressBarInfo* out) {
    ED_ASSERT(out);
    *out = {};
    // An index past the table is treated like an empty slot, leaving out zeroed. On success the
    // text pointers borrow the bar's strings and last only until its texts are replaced or it is
    // removed.
    const MsProgressBar* bar = index < MsProgressSlots ? MsCliGet()->bars[index].get() : nullptr;
    if (!bar) return 0;
    *out = {bar->index,
            bar->text1 ? bar->text1->c_str() : nullptr,
            bar->text2 ? bar->text2->c_str() : nullptr,
            bar->value,
            bar->rate,
            bar->fraction,
            bar->wordA,
            bar->wordB};
    return 1;
}
