#include "frame/ctllist/ctllist.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "support/ctllistfixture.h"
#include "support/fatal.h"

namespace {

struct ListNote {
    uint32_t code;
    intptr_t arg;
    bool operator==(const ListNote&) const = default;
};
std::vector<ListNote> gListNotes;
std::vector<intptr_t> gListBarPositions;   // message 72 as the list sends it to its bar

uint32_t ListParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code == CtlNotifyListSelection || n->code == CtlNotifyListRowDestroyed)
            gListNotes.push_back({n->code, reinterpret_cast<intptr_t>(n->arg)});
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t ListBarRecorder(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == 72) gListBarPositions.push_back(reinterpret_cast<intptr_t>(arg));
    return FrameCallBase(msg, arg, out);
}

class CtlList : public CtlListTextTest {
protected:
    void SetUp() override {
        CtlListTextTest::SetUp();
        gListNotes.clear();
        gListBarPositions.clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &ListParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    FrameId List(uint32_t style, float height, const CtlListCreate* create = nullptr) {
        const FrameId l = FrameCreate(parent, style, 1, &CtlListProc, const_cast<CtlListCreate*>(create), nullptr);
        FrameAddHandler(FrameGetChild(l, 0), &ListBarRecorder, 0);
        FrameSetRect(l, 0, 0, 100, height);
        FrProcessPositionQueue();
        return l;
    }
    // Rows of separators, 3 units high each; value bit 0 makes one unselectable.
    static void Rows(FrameId l, uint32_t count, uint32_t columns = 1, uint32_t value = 0) {
        std::vector<CtlListCell> cells(columns);
        for (CtlListCell& c : cells) {
            c = CtlListCell{};
            c.flags = CtlListCellValue;
            c.value = value;
        }
        for (uint32_t i = 0; i < count; ++i) CtlListAddRow(l, cells.data());
    }
    static void Key(FrameId l, uint32_t code) {
        FrKeyMsg k{code, 0, 0};
        FrameHandlerSend(l, FrameMsgKeyDown, &k, nullptr);
    }
    // A press of the first button on the row at top-down index r of separator rows.
    static void Click(FrameId l, float height, int32_t r, float x = 10) {
        FrMouseMsg m{0, 0, x, height - 3.0f * float(r) - 1.5f, 1, 1, 0};
        FrameHandlerSend(l, FrameMsgButtonDown, &m, nullptr);
    }
    static void Bar(FrameId l, uint32_t code, intptr_t arg = 0) {
        FrameNotifyParent(FrameGetChild(l, 0), code, reinterpret_cast<void*>(arg), nullptr);
    }
    static void Draw() {
        FrProcessPositionQueue();
        FrContentUpdate(0);
    }
    static std::vector<ListNote> Take() {
        std::vector<ListNote> out;
        out.swap(gListNotes);
        return out;
    }
    FrameId parent = 0;
};

TEST_F(CtlList, ColumnFractionsAndTheirChecks) {
    const float fractions[2] = {0.5f, 0.3f};
    const CtlListCreate three{3, fractions, nullptr};
    const FrameId l = List(0, 100, &three);
    Rows(l, 1, 3);
    Draw();
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(l, 0)));   // no bar: all of the width is the columns'
    struct Case { float x; int32_t column; };
    for (const Case c : {Case{0, 0}, Case{49.9f, 0}, Case{50, 1}, Case{79.9f, 1}, Case{80, 2}, Case{99.9f, 2},
                         Case{100, -1}}) {
        CtlListHit hit{c.x, 98, -1, -1};
        FrameSendMsg(l, CtlListMsgHitTest, &hit, nullptr);
        EXPECT_EQ(hit.column, c.column) << c.x;
    }
    const float tooMuch[2] = {0.5f, 0.6f}, negative[2] = {-0.1f, 0.5f}, whole[2] = {0.25f, 0.75f};
    const CtlListCreate exact{3, whole, nullptr};
    EXPECT_EQ(CtlListColumnFractions(&exact), (std::vector<float>{0.25f, 0.75f, 0}));
    EXPECT_EQ(CtlListColumnFractions(nullptr), std::vector<float>{1});
    const CtlListCreate bad[] = {{3, tooMuch, nullptr}, {3, negative, nullptr}, {0, nullptr, nullptr}};
    for (const CtlListCreate& b : bad) EXPECT_FATAL(CtlListColumnFractions(&b), "");
}

// Row 1 cannot be selected: keys pass over it and a click on it does nothing; every
// selection notifies 17, also of the row already selected.
TEST_F(CtlList, KeysAndClicksSkipUnselectableRows) {
    const FrameId l = List(0, 100);
    Rows(l, 1);
    Rows(l, 1, 1, CtlListValueUnselectable);
    Rows(l, 1);
    Draw();
    Key(l, 28);
    Key(l, 28);
    Key(l, 30);   // nothing after row 2: it stays
    Key(l, 31);
    EXPECT_EQ(Take(), (std::vector<ListNote>{{17, 0}, {17, 2}, {17, 2}, {17, 0}}));
    Click(l, 100, 1);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(CtlListGetSelected(l), 0);
    Click(l, 100, 0);
    Click(l, 100, 2);
    EXPECT_EQ(Take(), (std::vector<ListNote>{{17, 0}, {17, 2}}));
    // Without a selection Up starts from the last row.
    CtlListSelect(l, -1);
    Key(l, 29);
    EXPECT_EQ(Take(), (std::vector<ListNote>{{17, 2}}));
}

TEST_F(CtlList, RemovingTheSelectedRow) {
    const FrameId l = List(0, 100);
    Rows(l, 1);
    Rows(l, 1, 1, CtlListValueUnselectable);
    Rows(l, 2);
    CtlListSelect(l, 3);
    CtlListRemoveRow(l, 3);   // the last: the nearest selectable row above, past row 1
    EXPECT_EQ(Take(), (std::vector<ListNote>{{7, 3}, {17, 2}}));
    CtlListRemoveRow(l, -1);  // the selected one: the row now at 2 is gone, so row 0
    EXPECT_EQ(Take(), (std::vector<ListNote>{{7, 2}, {17, 0}}));
    CtlListRemoveRow(l, 1);   // below the selection: it stays, unnotified
    EXPECT_EQ(Take(), (std::vector<ListNote>{{7, 1}}));
    EXPECT_EQ(CtlListGetSelected(l), 0);
    CtlListRemoveRow(l, 0);   // the only row
    EXPECT_EQ(Take(), (std::vector<ListNote>{{7, 0}, {17, -1}}));
    EXPECT_EQ(CtlListGetSelected(l), -1);
    EXPECT_EQ(CtlListGetRowCount(l), 0u);
}

// Decoded texts make rows a font height high; until then a cell is a separator 3 high.
TEST_F(CtlList, UndecodedTextsAreSeparatorsUntilTheyArrive) {
    const FrameId l = List(0, 100);
    CtlListCell cell{};
    cell.flags = CtlListCellText;
    cell.text = Text(u"Alpha");
    CtlListAddRow(l, &cell);
    float size[2];
    FrameMeasure(size, l, 100, 0);
    // The string block may already be resident from an earlier test of this program, and
    // then the text decodes at once: the separator shows only while the decode is pending.
    if (FrTextPendingDecodes() != 0) {
        EXPECT_FLOAT_EQ(size[1], 3);
    }
    Settle();
    FrameMeasure(size, l, 100, 0);
    EXPECT_FLOAT_EQ(size[1], FrameGetFontHeight(l));
    char16_t buffer[16] = {};
    CtlListCell read{};
    read.flags = CtlListCellText;
    read.row = 0;
    read.textLength = 16;
    read.buffer = buffer;
    FrameSendMsg(l, CtlListMsgRead, &read, nullptr);
    EXPECT_EQ(std::u16string(buffer), u"Alpha");
    // Found by its encoded text once decoded.
    CtlListCell find{};
    find.flags = CtlListCellText;
    find.text = Text(u"Alpha");
    FrameSendMsg(l, CtlListMsgFind, &find, nullptr);
    EXPECT_EQ(int32_t(find.row), 0);
}

// 40 rows 3 high in a list 30 high: ten drawn, positions 0 to 30.
TEST_F(CtlList, WheelAndPaging) {
    const FrameId l = List(0, 30);
    Rows(l, 40);
    Draw();
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(l, 0)));   // the bar, needed now
    FrMouseMsg wheel{uint32_t(-480), 0, 10, 10, 1, 0, 0};
    FrameHandlerSend(l, FrameMsgWheel, &wheel, nullptr);
    EXPECT_EQ(CtlListGetScrollPos(l), 1);
    wheel.button = 120;
    FrameHandlerSend(l, FrameMsgWheel, &wheel, nullptr);
    FrameHandlerSend(l, FrameMsgWheel, &wheel, nullptr);
    EXPECT_EQ(CtlListGetScrollPos(l), 0);

    FrameSendMsg(l, CtlListMsgScrollTo, reinterpret_cast<void*>(intptr_t{5}), nullptr);
    Draw();
    Bar(l, 8);   // p + drawn - 1
    EXPECT_EQ(CtlListGetScrollPos(l), 14);
    Draw();
    Bar(l, 9);   // p - drawn - 1
    EXPECT_EQ(CtlListGetScrollPos(l), 3);
    Draw();
    Bar(l, 9);
    EXPECT_EQ(CtlListGetScrollPos(l), 0);
    Draw();
    for (int i = 0; i < 4; ++i) {
        Bar(l, 8);
        Draw();
    }
    EXPECT_EQ(CtlListGetScrollPos(l), 30);
    Bar(l, 6);
    EXPECT_EQ(CtlListGetScrollPos(l), 30);
    Bar(l, 10, 12);
    EXPECT_EQ(CtlListGetScrollPos(l), 12);
}

// Bottom-up order: the bar's position counts from the other end and its requests
// are mirrored.
TEST_F(CtlList, BottomUpMirrorsTheBar) {
    const FrameId l = List(CtlListStyleBottomUp, 30);
    Rows(l, 40);
    Draw();
    gListBarPositions.clear();
    FrameSendMsg(l, CtlListMsgScrollTo, reinterpret_cast<void*>(intptr_t{5}), nullptr);
    ASSERT_FALSE(gListBarPositions.empty());
    EXPECT_EQ(gListBarPositions.back(), 25);
    Draw();
    Bar(l, 10, 20);
    EXPECT_EQ(CtlListGetScrollPos(l), 10);
    Bar(l, 6);   // one line toward the bar's max end: back one row
    EXPECT_EQ(CtlListGetScrollPos(l), 9);
    // The wheel turns the other way too.
    FrMouseMsg wheel{120, 0, 10, 10, 1, 0, 0};
    FrameHandlerSend(l, FrameMsgWheel, &wheel, nullptr);
    EXPECT_EQ(CtlListGetScrollPos(l), 10);
}

TEST_F(CtlList, HeaderStaysThroughClearing) {
    CtlListCell header{};
    header.flags = CtlListCellData;
    header.data = 77;
    const CtlListCreate create{1, nullptr, &header};
    const FrameId l = List(CtlListStyleHeader, 100, &create);
    EXPECT_EQ(CtlListGetRowCount(l), 1u);
    Rows(l, 3);
    CtlListSelect(l, 2);
    Take();
    FrameSendMsg(l, CtlListMsgClear, nullptr, nullptr);
    EXPECT_EQ(CtlListGetRowCount(l), 1u);
    EXPECT_EQ(CtlListGetSelected(l), -1);
    CtlListCell read{};
    read.flags = CtlListCellData | CtlListCellValue;
    read.row = 0;
    FrameSendMsg(l, CtlListMsgRead, &read, nullptr);
    EXPECT_EQ(read.data, 77u);
    EXPECT_EQ(read.value, CtlListValueUnselectable);
    EXPECT_FATAL(CtlListRemoveRow(l, 0), "");
    // The header row cannot be selected by keys either.
    Key(l, 28);
    EXPECT_EQ(CtlListGetSelected(l), -1);
}

// Finding and reading with counts larger than the cell's own read only the cell's
// entries (the sanitizer watches the heap blocks).
TEST_F(CtlList, FindAndReadStayInsideTheCell) {
    const FrameId l = List(0, 100);
    uint32_t icons[2] = {4, 9};
    uint8_t block[4] = {1, 2, 3, 4};
    CtlListCell cell{};
    cell.flags = CtlListCellIcons | CtlListCellBlock | CtlListCellData;
    cell.iconCount = 2;
    cell.icons = icons;
    cell.blockSize = 4;
    cell.block = block;
    cell.data = 5;
    uint32_t otherIcon = 1;
    uint8_t otherByte = 9;
    CtlListCell other = cell;
    other.iconCount = other.blockSize = 1;
    other.icons = &otherIcon;
    other.block = &otherByte;
    CtlListAddRow(l, &other);
    CtlListAddRow(l, &cell);

    std::vector<uint32_t> manyIcons(1000, 0);
    manyIcons[0] = 4;
    manyIcons[1] = 9;
    std::vector<uint8_t> bigBlock(1000, 0);
    std::copy(block, block + 4, bigBlock.begin());
    CtlListCell find{};
    find.flags = CtlListCellIcons | CtlListCellBlock;
    find.iconCount = 1000;
    find.icons = manyIcons.data();
    find.blockSize = 1000;
    find.block = bigBlock.data();
    FrameSendMsg(l, CtlListMsgFind, &find, nullptr);
    EXPECT_EQ(int32_t(find.row), 1);
    manyIcons[1] = 8;
    FrameSendMsg(l, CtlListMsgFind, &find, nullptr);
    EXPECT_EQ(int32_t(find.row), -1);

    std::vector<uint32_t> iconsOut(1000, 0);
    std::vector<uint8_t> blockOut(1000, 0);
    CtlListCell read{};
    read.flags = CtlListCellIcons | CtlListCellBlock;
    read.row = 1;
    read.iconCount = 1000;
    read.icons = iconsOut.data();
    read.blockSize = 1000;
    read.block = blockOut.data();
    FrameSendMsg(l, CtlListMsgRead, &read, nullptr);
    EXPECT_EQ(read.iconCount, 2u);
    EXPECT_EQ(read.blockSize, 4u);
    EXPECT_EQ(iconsOut[1], 9u);
    EXPECT_EQ(blockOut[3], 4u);
    read.row = 7;   // no such row: nothing read
    FrameSendMsg(l, CtlListMsgRead, &read, nullptr);
    EXPECT_EQ(read.row, uint32_t(-1));

    // Replacing: no more entries than the cell holds.
    CtlListCell set{};
    set.flags = CtlListCellIcons;
    set.row = 1;
    set.iconCount = 3;
    set.icons = manyIcons.data();
    EXPECT_FATAL(FrameSendMsg(l, CtlListMsgSetCell, &set, nullptr), "");
    set.iconCount = 1;
    FrameSendMsg(l, CtlListMsgSetCell, &set, nullptr);
    read.row = 1;
    read.iconCount = 1000;
    FrameSendMsg(l, CtlListMsgRead, &read, nullptr);
    EXPECT_EQ(read.iconCount, 1u);
}

}  // namespace
