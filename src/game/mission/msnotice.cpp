// Messages 381, 382, 391, 394, 395, 398, 399, 403, 409, 410, 420 to 424, 429 and 431.
#include <cstring>
#include <iterator>

#include "base/diag/log.h"
#include "client/catalog/catalog.h"
#include "base/file/fileid.h"
#include "game/host/frameops.h"
#include "game/host/mapops.h"
#include "game/host/viewops.h"
#include "game/mission/mscli_internal.h"
#include "game/mission/msnotice.h"
#include "game/party/pycli.h"
#include "text/color/constcolor.h"
#include "text/text/text.h"

namespace {

using Cell = MsNoticeCell;
// Shorthand that keeps the table rows narrow. A colour of 0 in a cell is not black but means "use
// the colour worked out for the viewer" in OnNotice.
constexpr uint32_t R = MsNoticeRed, W = MsNoticeWhite, G = MsNoticeGreen;
constexpr uint32_t ByMap = MsNoticeSecondByMap;
// ByMap and RedIfSame are both 1 but never clash, because one is compared only with a cell's
// second line and the other only with its colour. Neither value can therefore serve as a real text
// id or colour in its column.
constexpr uint32_t RedIfSame = MsNoticeRedIfSame;

// Columns: onlooker, own side (same), other side.
constexpr Cell kNotices[MsNoticeKindCount][3] = {
    {{}, {2628, false, R, 0}, {}},                                                    // 0
    {{}, {2629, false, R, 0}, {}},                                                    // 1
    {{2632, true, 0, 0}, {2630, false, 0, 0}, {2631, false, 0, 0}},                   // 2
    {{54520, true, 0, 0}, {37712, false, 0, 0}, {54519, false, 0, 0}},                // 3
    {{}, {2636, false, 0, 0}, {2638, true, 0, 0}},                                    // 4: onlookers as players
    {{2635, true, 0, 0}, {2633, false, 0, 0}, {2634, false, 0, 0}},                   // 5
    {{2640, true, 0, 0}, {2639, false, R, 0}, {}},                                    // 6
    {{2641, false, W, 0}, {2641, false, W, 0}, {2641, false, W, 0}},                  // 7
    {{2642, false, W, 0}, {2642, false, W, 0}, {2642, false, W, 0}},                  // 8
    {{2645, true, 0, 0}, {2643, false, 0, 0}, {2644, false, 0, 0}},                   // 9
    {{28139, false, 0, 0}, {28139, false, 0, 0}, {28139, false, 0, 0}},               // 10
    {{54747, true, RedIfSame, 0}, {54746, false, R, 0}, {54745, false, G, 0}},        // 11
    {{58608, false, RedIfSame, 0}, {58608, false, R, 0}, {58608, false, G, 0}},       // 12
    {{}, {}, {}},                                                                     // 13
    {{2646, false, W, 2653}, {2646, false, W, 2653}, {2646, false, W, 2653}},         // 14
    {{2647, false, W, 0}, {2647, false, W, 0}, {2647, false, W, 0}},                  // 15
    {{2649, true, 0, 0}, {2648, false, 0, ByMap}, {}},                                // 16
    {{2651, true, 0, 0}, {2650, false, 0, ByMap}, {}},                                // 17
};

#pragma pack(push, 1)
// Shared shape for messages made of plain words. Handlers read only the prefix they use: 8 bytes
// give w[0], 12 give w[0] and w[1], 16 give w[0] to w[2]; the rest stays zero.
struct MsgWords {
    uint32_t msg, w[4];
};
struct MsgText {  // 410, 429
    uint32_t msg;
    char16_t text[122];
};
struct Msg391 {
    uint32_t msg;
    uint32_t value[4];
    char16_t name[20];
    uint32_t value16, count;
    uint8_t data[1024];
};
struct MsgScore {  // 420
    uint32_t msg, index, flags, limit;
    char16_t text1[122];
    uint32_t value;
    char16_t text2[122];
    uint32_t word, byte1, byte2;
};
#pragma pack(pop)
// The structs are copied straight over the message bytes, so packing and field sizes must match
// them exactly: 1092 bytes for message 391 and 520 for message 420.
static_assert(sizeof(Msg391) == 4 + 16 + 40 + 8 + 1024 && sizeof(MsgScore) == 16 + 244 + 4 + 244 + 12);

// Copies the record instead of casting it, so alignment does not matter. The value is zeroed
// first, which makes fields beyond a short read 0. The caller must keep bytes within both
// sizeof(T) and the record.
template <class T>
T NoticeRead(const void* record, size_t bytes = sizeof(T)) {
    T value{};
    std::memcpy(&value, record, bytes);
    return value;
}

void Notify(uint32_t code, const void* payload) { GameFrame().notify(code, payload); }

// The field order is what the receivers of code 0x10000029 read. The payload lives on the sender's
// stack, so it is valid only during the notify call.
struct NoticePayload {
    const char16_t* text;
    const char16_t* second;
    uint32_t zero;
    float minusOne;
    uint32_t colour;
};

// Common exit for coded notices and gathered texts; a null second line means the notice has one
// line.
void PostNotice(const char16_t* text, const char16_t* second, uint32_t colour) {
    const NoticePayload payload{text, second, 0, -1.0f, colour};
    Notify(0x10000029, &payload);
}

// Turns a kind and a side key into a notice in three steps: find the named side, work out how the
// viewer relates to it, then let the table cell pick text, colour and second line. Key 0 names no
// side, so a player who is not an onlooker gets the "other" column. Each early return drops the
// message without a notice.
uint32_t OnNotice(const void* record, void*) {
    const MsgWords m = NoticeRead<MsgWords>(record, 12);
    const uint32_t kind = m.w[0], key = m.w[1];
    if (kind >= MsNoticeKindCount) return 1;
    MsCliContext* c = MsCliGet();
    const MsnTeamMember* side = nullptr;
    if (key != 0) {
        if (c->instanceType != InstanceExplorable) {
            LogPrintfA(2, "MsCliOnNotice: side %u named outside a mission, message dropped", key);
            return 1;
        }
        side = MsnTeamFind(&c->parties, key, 0);
        if (!side) return 1;
    }
    const bool onlooker = (c->instanceFlags & MsInstOnlooker) != 0;
    const uint32_t ownParty = PyCliGetMyPartyId();
    // The party table is consulted only in an explorable instance and with a nonzero party id;
    // otherwise own stays null and same becomes false.
    const MsnTeamMember* own =
        c->instanceType == InstanceExplorable && ownParty ? MsnTeamGetMember(&c->parties, ownParty) : nullptr;
    // Keys are compared, not entries, so another party on the player's side also counts as the
    // same side.
    const bool same = side && own && side->key == own->key;
    // Green is the start value and holds for the player's own side, and for an onlooker when no
    // side is named or the side has no colour. Onlookers otherwise get the side's colour, and
    // players red for anything not their own side.
    uint32_t colour = G;
    if (onlooker && side) {
        if (side->value2 != 0) ConstColorGetRgba(side->value2, &colour);
    } else if (!same && !onlooker) {
        colour = R;
    }
    const char16_t* sideName = TextEncodeString(side && side->value2 ? ConstColorGetNameId(side->value2) : 3);
    MsNoticeViewer viewer = onlooker ? MsViewerOnlooker : same ? MsViewerSame : MsViewerOther;
    // Kind 4 has an empty onlooker cell, so onlookers are moved to the player columns here;
    // without this they would see nothing.
    if (kind == 4 && onlooker) viewer = same ? MsViewerSame : MsViewerOther;
    const Cell cell = MsNoticeLookup(kind, viewer);
    if (cell.text == 0) return 1;
    uint32_t cellColour = cell.colour == 0 ? colour : cell.colour;
    // Must follow the line above, which has just taken the marker 1 as if it were a colour. Kinds
    // 11 and 12 use it for onlookers: red when the named side is their own, white otherwise.
    if (cell.colour == RedIfSame) cellColour = same ? R : W;
    const char16_t* text =
        cell.withName ? TextEncodeStringArgs(cell.text, TextParamSeg1, sideName) : TextEncodeString(cell.text);
    const char16_t* second = nullptr;
    if (cell.second == ByMap) {
        // The map kind is asked for only with a valid map id. Without one it counts as 0, which
        // suppresses the second line just as kinds 3 and 16 do.
        const uint32_t mapKind = c->mapId < MsCliMapNone ? MsCliGetMapKind() : 0;
        if (mapKind != 0 && mapKind != 3 && mapKind != 16)
            second = TextEncodeStringArgs(2652, TextParamNum1, c->noticeNumber);
    } else if (cell.second != 0) {
        second = TextEncodeString(cell.second);
    }
    PostNotice(text, second, cellColour);
    return 1;
}

// ---- the text accumulator ----

uint32_t OnTextPiece(const void* record, void*) {
    const auto m = NoticeRead<MsgText>(record);
    TArray<char16_t>& a = MsCliGet()->textAccumulator;
    uint32_t n = 0;
    while (n < 121 && m.text[n]) ++n;
    // The test uses >= to leave room for the terminator Flush adds: at most 32767 units are
    // gathered, and the terminator makes 32768. On overflow the earlier pieces go too, and the
    // next piece starts from empty.
    if (a.Count() + n >= MsTextAccumulatorLimit) {
        LogPrintfA(2, "MsCliOnTextPiece: the gathered text passes %u units, text dropped", MsTextAccumulatorLimit);
        a.Truncate(0);
        return 1;
    }
    for (uint32_t k = 0; k < n; ++k) a.Add(m.text[k]);
    return 1;
}

// The gathered text, terminated and checked as outside text.
const char16_t* Flush(const char* operation) {
    TArray<char16_t>& a = MsCliGet()->textAccumulator;
    // The terminator goes into the accumulator itself, so callers must empty it after posting;
    // otherwise the next text would begin behind this terminator. With nothing gathered the result
    // is an empty string.
    a.Add(u'\0');
    const char16_t* text = TextFromOutside(a.Data(), operation);
    return text;
}

// Closes a gathered text and shows it as a notice, green for a nonzero flag and red for zero.
uint32_t OnTextNotice(const void* record, void*) {
    const uint32_t flag = NoticeRead<MsgWords>(record, 8).w[0];
    PostNotice(Flush("MsCliOnTextNotice"), nullptr, flag ? G : R);
    MsCliGet()->textAccumulator.Truncate(0);
    return 1;
}

// Closes a gathered text like OnTextNotice, but hands it to the windows: the payload is the
// address of the text pointer, not the text.
uint32_t OnTextWindows(const void*, void*) {
    const char16_t* text = Flush("MsCliOnTextWindows");
    Notify(0x1000009F, &text);
    MsCliGet()->textAccumulator.Truncate(0);
    return 1;
}

// ---- values for the windows ----

uint32_t On391(const void* record, void*) {
    const auto m = NoticeRead<Msg391>(record);
    // The name and data pointers lead into the local copy of the message, so receivers can use
    // them only until the notify call returns.
    struct {
        uint32_t value[4];
        const char16_t* name;
        uint32_t value16, count;
        const uint8_t* data;
    } payload{{m.value[0], m.value[1], m.value[2], m.value[3]}, m.name, m.value16, m.count, m.data};
    Notify(0x10000093, &payload);
    return 1;
}
uint32_t On394(const void* record, void*) {
    const MsgWords m = NoticeRead<MsgWords>(record, 8);
    Notify(0x10000094, m.w);
    return 1;
}
uint32_t On395(const void* record, void*) {
    const MsgWords m = NoticeRead<MsgWords>(record, 8);
    Notify(0x10000096, m.w);
    return 1;
}
uint32_t On403(const void* record, void*) {
    // Reduces the server's word to a yes or no in the second slot: 2 gives {0, 1}, any other value
    // gives {0, 0}.
    const uint32_t payload[2] = {0, NoticeRead<MsgWords>(record, 8).w[0] == 2 ? 1u : 0u};
    Notify(0x10000097, payload);
    return 1;
}
uint32_t On409(const void* record, void*) {
    // The music hook is optional; when it is not set the message is consumed without effect.
    if (GameViews().selectMusic) GameViews().selectMusic(NoticeRead<MsgWords>(record, 8).w[0]);
    return 1;
}
uint32_t OnEnvFade(const void* record, void*) {
    const MsgWords m = NoticeRead<MsgWords>(record, 16);
    // The third word is scaled by a thousandth, so 1500 arrives as 1.5.
    GameMap().envFade(m.w[0], m.w[1], float(m.w[2]) * 0.001f);
    return 1;
}
uint32_t OnEnvOverride(const void* record, void*) {
    static constexpr uint32_t kFiles[6] = {158346, 277110, 33265, 277110, 277110, 158358};
    const uint32_t value = NoticeRead<MsgWords>(record, 8).w[0];
    // Value 2 passes no names at all, 0 and 1 pass all six file names along with the value, and
    // larger values are ignored.
    if (value == 2) {
        GameMap().envOverride(nullptr, 0);
    } else if (value <= 1) {
        char16_t names[6][3];
        for (uint32_t k = 0; k < 6; ++k) FileIdToName(kFiles[k], names[k]);
        GameMap().envOverride(names, value);
    }
    return 1;
}
// This text arrives whole in one message, so it bypasses the accumulator and leaves a
// half-gathered text alone.
uint32_t On410(const void* record, void*) {
    const auto m = NoticeRead<MsgText>(record);
    const char16_t* text = TextFromOutside(m.text, "MsCliOnText410");
    Notify(0x100000A7, &text);
    return 1;
}
uint32_t On431(const void* record, void*) {
    const MsgWords m = NoticeRead<MsgWords>(record, 16);
    Notify(0x10000098, m.w);
    return 1;
}

// ---- scores ----

uint32_t OnScoreSet(const void* record, void*) {
    const auto m = NoticeRead<MsgScore>(record);
    const uint32_t extra[4] = {m.word, m.byte1, m.byte2, 0};
    MsnScoreSet(&MsCliGet()->scores, m.index, m.flags, m.limit, m.text1, m.value, m.text2, extra);
    // Receivers get the raw message rather than the table entry, and only after the table has been
    // updated.
    struct {
        uint32_t index;
        const MsgScore* fields;
    } payload{m.index, &m};
    Notify(0x100000AE, &payload);
    return 1;
}
uint32_t OnScoreRemove(const void* record, void*) {
    const uint32_t index = NoticeRead<MsgWords>(record, 8).w[0];
    // The entry is deleted before the windows are told, so a window that reads the table on this
    // notice no longer finds it.
    MsnScoreDeleteAt(&MsCliGet()->scores, index);
    Notify(0x100000AF, &index);
    return 1;
}
uint32_t OnScoreRestart(const void* record, void*) {
    const MsgWords m = NoticeRead<MsgWords>(record, 12);
    MsnScore* s = &MsCliGet()->scores;
    // The timer runs again from the server's value, whether it was running or not.
    uint32_t elapsed = 0;
    MsnScoreResume(s, m.w[0], &elapsed);
    MsnScoreStop(s, m.w[0], m.w[1]);
    // This last resume is what sets a restart apart from OnScoreStop, which ends with the timer
    // stopped at the server's value.
    MsnScoreResume(s, m.w[0], &elapsed);
    return 1;
}
uint32_t OnScoreStop(const void* record, void*) {
    const MsgWords m = NoticeRead<MsgWords>(record, 12);
    MsnScoreStop(&MsCliGet()->scores, m.w[0], m.w[1]);
    return 1;
}

// Binds message ids to handlers. The count passed at installation comes from the array, so a new
// message needs only a new row.
const CatRoute kRoutes[] = {
    {381, &OnTextNotice}, {382, &OnTextWindows}, {391, &On391},          {394, &On394},
    {395, &On395},        {399, &OnNotice},      {403, &On403},          {409, &On409},
    {410, &On410},        {420, &OnScoreSet},    {421, &OnScoreRemove},  {422, &OnScoreRestart},
    {423, &OnScoreStop},  {429, &OnTextPiece},   {431, &On431},          {398, &OnEnvFade},
    {424, &OnEnvOverride},
};

}  // namespace

MsNoticeCell MsNoticeLookup(uint32_t kind, MsNoticeViewer viewer) {
    // Out-of-range input yields an empty cell, whose text 0 means nothing is shown.
    return kind < MsNoticeKindCount && viewer <= MsViewerOther ? kNotices[kind][viewer] : MsNoticeCell{};
}

uint32_t MsCliGetScoreTime(uint32_t index) { return MsnScoreRemaining(&MsCliGet()->scores, index); }

void MsNoticeInstallRoutes() { CatGameRoutesInstall(kRoutes, uint32_t(std::size(kRoutes))); }
