// The small menus in the skill list's header: a drop menu whose button shows the
// current option's icon and whose entries are the options of the menu's mode.
#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/rect/frrect.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/relation/frrelation.h"
#include "frame/tip/frtip.h"
#include "text/text/text.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictldropmenu.h"
#include "ui/ctl/uictlmenu.h"
#include "ui/ctl/uitip.h"
#include "ui/pregame/uiart.h"
#include "ui/skill/gmsklist_internal.h"
#include "ui/skill/gmskobject.h"

namespace {

// Each mode's options in menu order.
constexpr GmSkSortOption kSsmMode1[] = {{0, 0, 57738, 57739}, {1, 1, 57740, 57741}, {2, 2, 57742, 57743}};
// Here and in the tables below, an option's value is independent of its icon kind: value 0 shows
// icon 4 and value 1 shows icon 3. GmSkSortOptions repeats each table's length by hand, so a new
// row needs its count changed too.
constexpr GmSkSortOption kSsmMode2[] = {{0, 4, 57749, 57750}, {1, 3, 57747, 57748}};
// Menu order differs from value order: value 4 comes second. Lookups therefore search by value and
// must not index with it.
constexpr GmSkSortOption kSsmMode3[] = {{0, 5, 901, 57811},     {4, 8, 57816, 57817},   {6, 10, 57825, 57826},
                                        {2, 7, 57814, 57815},   {7, 11, 57827, 57828},  {5, 9, 57823, 57824},
                                        {3, 2, 59867, 59868},   {1, 6, 57812, 57813}};
constexpr GmSkSortOption kSsmMode4[] = {{0, 12, 57753, 57754}, {1, 13, 57755, 57756}, {2, 14, 57751, 57752}};
// Value 0, the one SsmSetMode is given for this mode, is the second entry.
constexpr GmSkSortOption kSsmMode5[] = {{1, 15, 89070, 89071}, {0, 16, 89072, 89073}};

// A cell is square, so one number gives both its sides.
struct SsmImageList {
    uint32_t levels, cell, sheetW, sheetH, file, count;
};
// The index here is the list number GmSkSortItemCell answers. List 1 needs all 36 cells: the
// highest base is 34, and the lit variant adds 1.
constexpr SsmImageList kSsmLists[3] = {{7, 24, 64, 64, 293022, 3}, {7, 24, 256, 128, 277156, 36}, {14, 32, 32, 32, 152636, 1}};
HFrameImageList g_ssmLists[3] = {};
// Counts the uses of GmSkSortMenuItemProc across all menus. The three lists exist only while it is
// above zero.
uint32_t g_ssmUsers = 0;

// One per menu frame, allocated on attach and freed on detach. Mode 0 means no mode was chosen
// yet; the starting option's icon kind 17 lies past the last entry of kBase, so SsmSetMode has to
// replace it before SsmRefresh may send it.
struct SsmMenu {
    FrameId frame;
    uint32_t mode = 0;
    GmSkSortOption option{0, 17, 100270, 100270};
};

FrameId SsmDropMenu(const SsmMenu& m) { return FrameGetChild(m.frame, 0); }

// Pushes the current option to the drop menu's button: the icon kind as its value, then a tip. A
// disabled menu gets a general text instead of the option's own, so this must run again whenever
// the enabled state changes.
void SsmRefresh(SsmMenu& m) {
    const FrameId menu = SsmDropMenu(m);
    FrameSendMsg(menu, UiDropMenuMsgValue, reinterpret_cast<void*>(uintptr_t{m.option.iconKind}), nullptr);
    FrameId button = 0;
    FrameSendMsg(menu, UiDropMenuMsgButton, nullptr, &button);
    ED_ASSERT_MSG(button, "GmSkSortMenu: the drop menu has no button");
    const uint32_t text = FrameIsEnabled(m.frame) ? m.option.textB : (m.mode == 1 || m.mode == 2) ? 58762 : 3;
    const char16_t* encoded = TextEncodeString(text);
    uint32_t length = 0;
    while (encoded[length]) ++length;
    // The size is in bytes and includes the terminator: a text of 5 units passes 12.
    FrameSetTip(button, 0, &UiTipProc, encoded, (length + 1) * sizeof(char16_t));
}

// The mode is stored before the refill message, so an SsmFill run in answer to it reads the new
// table. The entries are refilled only when the mode changes, while the option and tip are renewed
// on each call.
void SsmSetMode(SsmMenu& m, uint32_t mode, uint32_t value) {
    ED_ASSERT_MSG(mode >= 1 && mode <= 5, "GmSkSortMenu: mode above 5");
    if (mode != m.mode) {
        m.mode = mode;
        FrameSendMsg(SsmDropMenu(m), UiDropMenuMsgRefill, nullptr, nullptr);
    }
    m.option = GmSkSortOptionOf(mode, value);
    SsmRefresh(m);
}

// Adds nothing in mode 0, where the table is null and the count is 0. Entries carry the option's
// value, which GmSkSortMenuProc later looks up when one is picked.
void SsmFill(const SsmMenu& m) {
    uint32_t count = 0;
    const GmSkSortOption* options = GmSkSortOptions(m.mode, &count);
    for (uint32_t i = 0; i < count; ++i) {
        UiCtlDropMenuEntryParam param{options[i].value, &GmSkSortMenuItemProc,
                                      reinterpret_cast<void*>(uintptr_t{options[i].iconKind}),
                                      TextEncodeString(options[i].textA)};
        const UiDropMenuEntry entry{options[i].value, &UiCtlDropMenuEntryProc, &param};
        FrameSendMsg(SsmDropMenu(m), UiDropMenuMsgAdd, const_cast<UiDropMenuEntry*>(&entry), nullptr);
    }
}

}  // namespace

// Draws the menu's button and each entry's picture over the drop-menu button's states;
// its create word (an entry's) is the option's icon kind, which it shows as its value.
uint32_t GmSkSortMenuItemProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlDropMenuButtonProc;
            return 0;
        case FrameMsgFirstUse:
            // Only the step from 0 to 1 creates the lists; later users share them.
            if (g_ssmUsers++ == 0)
                for (uint32_t i = 0; i < 3; ++i) {
                    const SsmImageList& l = kSsmLists[i];
                    const ImgSize cell{l.cell, l.cell}, sheet{l.sheetW, l.sheetH};
                    // Our generated art is stored uncompressed, as the stat icons' list is.
                    g_ssmLists[i] = FrImageListCreate(ImgFormatArgb8888, l.levels, 0, &cell, &sheet,
                                                      UiArtName(l.file), l.count);
                }
            return 0;
        case FrameMsgLastFrame:
            // The test for zero keeps an unmatched call from wrapping the unsigned count.
            if (g_ssmUsers && --g_ssmUsers == 0)
                for (HFrameImageList& l : g_ssmLists) {
                    if (l) HandleClose(l);
                    l = nullptr;
                }
            return 0;
        case FrameMsgAttach:
            // The create word is kept in the frame's own parameter slot, so there is nothing to
            // free on detach.
            if (msg->param) *msg->param = arg ? *static_cast<void* const*>(arg) : nullptr;
            return 0;
        case FrameMsgCreated:
            // The kind travels as a pointer-sized word, so kind 0 is a null word and sends
            // nothing.
            if (msg->param && *msg->param) FrameSendMsg(msg->frame, UiDropButtonMsgValue, *msg->param, nullptr);
            break;
        case FrameMsgEnable:
            FrameInvalidate(msg->frame);  // the cells follow the enabled state
            break;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            uint32_t list = 0, cell = 0;
            // The enabled state is taken through the whole tree, so an entry under a disabled
            // parent also gets the disabled cell. A list that could not be created draws nothing.
            if (GmSkSortItemCell(p.value0, p.word, FrameIsEnabledInTree(msg->frame) != 0, &list, &cell) &&
                g_ssmLists[list])
                FrameSetLayerImageCell(msg->frame, p.rect, g_ssmLists[list], cell, p.value1, nullptr);
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

const GmSkSortOption* GmSkSortOptions(uint32_t mode, uint32_t* count) {
    switch (mode) {
        case 1: *count = 3; return kSsmMode1;
        case 2: *count = 2; return kSsmMode2;
        case 3: *count = 8; return kSsmMode3;
        case 4: *count = 3; return kSsmMode4;
        case 5: *count = 2; return kSsmMode5;
        default: *count = 0; return nullptr;
    }
}

// In mode 3, value 4 finds the second row, with icon kind 8.
const GmSkSortOption& GmSkSortOptionOf(uint32_t mode, uint32_t value) {
    uint32_t count = 0;
    const GmSkSortOption* options = GmSkSortOptions(mode, &count);
    for (uint32_t i = 0; i < count; ++i)
        if (options[i].value == value) return options[i];
    ED_ASSERT_MSG(false, "GmSkSortMenu: option outside its mode's table");
    return kSsmMode1[0];
}

// Turns an item kind and icon kind into a list and a cell; false means nothing to draw. In list 1
// each icon kind owns two neighbouring cells, the second for item kind 4: icon kind 3 has base 9,
// so kind 5 draws cell 9 and kind 4 draws cell 10. Cells 6 and 11 belong to no pair and serve as
// the disabled pictures.
bool GmSkSortItemCell(uint32_t itemKind, uint32_t iconKind, bool enabled, uint32_t* list, uint32_t* cell) {
    static constexpr uint32_t kBase[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};
    switch (itemKind) {
        case 3: *list = 2, *cell = 0; return true;
        case 1:
        case 2: *list = 0, *cell = !enabled ? 0 : itemKind == 1 ? 2 : 1; return true;
        case 4:
        case 5:
            *list = 1;
            if (enabled) {
                ED_ASSERT_MSG(iconKind < 17, "GmSkSortMenu: icon kind above 16");
                *cell = (itemKind == 4 ? 1 : 0) + kBase[iconKind];
                return true;
            }
            // The grouping and view menus have no disabled pictures of their own: they keep
            // showing the chosen option.
            if (iconKind > 4) return GmSkSortItemCell(itemKind, iconKind, true, list, cell);
            *cell = iconKind >= 3 ? 6 : 11;
            return true;
        default: return false;
    }
}

// Attach is handled before the record is fetched because it creates that record. Other messages
// arriving without a record are ignored.
uint32_t GmSkSortMenuProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgAttach: {
            GmSkKeep(msg, new SsmMenu{msg->frame});
            UiDropMenuInit init{&GmSkSortMenuItemProc, nullptr};
            FrameCreate(msg->frame, 0x280, 0, &UiCtlDropMenuProc, &init, nullptr);
            return 0;
        }
        default: break;
    }
    auto* m = GmSkSelf<SsmMenu>(msg);
    if (msg->msg == FrameMsgDetach) {
        GmSkFree<SsmMenu>(msg);
        return 0;
    }
    if (!m) return 0;
    switch (msg->msg) {
        case FrameMsgEnable:
            FrameEnable(SsmDropMenu(*m), FrameIsEnabled(m->frame));
            // The tip text depends on the enabled state. Without a mode there is no valid option
            // to show yet.
            if (m->mode) SsmRefresh(*m);
            break;
        case FrameMsgNotifyParent: {
            const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
            // Code 6 asks for the entries, and code 7 brings the picked entry's value.
            if (n.code == 6) {
                SsmFill(*m);
            } else if (n.code == 7 && n.arg && m->mode) {
                m->option = GmSkSortOptionOf(m->mode, *static_cast<const uint32_t*>(n.arg));
                SsmRefresh(*m);
                uint32_t value = m->option.value;
                // The parent hears last, so a mode it sets in answer is not overwritten here.
                // Modes 1 to 4 report as codes 6 to 9, and mode 5 shares code 9 with mode 4.
                FrameNotifyParent(m->frame, m->mode == 5 ? 9 : 5 + m->mode, &value, nullptr);
            }
            break;
        }
        case FrameMsgMeasure: {
            const auto& q = *static_cast<const FrameMeasureMsg*>(arg);
            FrameMeasure(q.desired, SsmDropMenu(*m), q.width, q.height);
            return 1;
        }
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            FrameSetRect(SsmDropMenu(*m), 0, 0, s.width, s.height);
            break;
        }
        default:
            if (msg->msg >= GmSkSortMsgMode1 && msg->msg <= GmSkSortMsgMode5) {
                // The mode messages are consecutive, so the offset gives the mode. Mode 5 ignores
                // the argument and starts at value 0.
                const uint32_t mode = msg->msg - GmSkSortMsgMode1 + 1;
                SsmSetMode(*m, mode, mode == 5 ? 0 : uint32_t(reinterpret_cast<uintptr_t>(arg)));
            }
            break;
    }
    (void)out;
    return 0;
}
