// The list control: rows of cells in fixed columns whose widths are fractions of the
// list's width, an optional header row, one selected row, hover tracking per cell, a
// vertical scroll bar shown only when needed, top-down or bottom-up order and an
// owner-drawn mode. Cell texts are decoded asynchronously; rows are measured and drawn
// only while visible. The drop list's popup is one. Game thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/api/frapi.h"

// The cell description of messages 64, 68, 70 and 79 (for 64 one per column). An
// in-process record: the pointer slots widen to 8 bytes, the field order stays.
//   0 flags | 4 byte-block size | 8 byte block | 16 value | 20 icon count | 24 icons |
//   32 row | 36 column | 40 data word | 44 text buffer length | 48 text | 56 colour A |
//   60 colour B
struct CtlListCell {
    uint32_t flags;
    uint32_t blockSize;
    void* block;
    uint32_t value;        // bit 0: the row cannot be selected; bit 1: alternate text style
    uint32_t iconCount;    // reading: capacity in, count out
    uint32_t* icons;       // image-list cell indices
    uint32_t row;          // insert position (64), -1 the selected row (70), the answer (68)
    uint32_t column;
    uint32_t data;
    uint32_t textLength;   // reading: the buffer's length in characters
    union {
        const char16_t* text;   // writing: an encoded text
        char16_t* buffer;       // reading
    };
    uint32_t colourA;
    uint32_t colourB;
};
static_assert(sizeof(void*) != 8 || sizeof(CtlListCell) == 64);
static_assert(sizeof(void*) != 8 || offsetof(CtlListCell, value) == 16);
static_assert(sizeof(void*) != 8 || offsetof(CtlListCell, icons) == 24);
static_assert(sizeof(void*) != 8 || offsetof(CtlListCell, row) == 32);
static_assert(sizeof(void*) != 8 || offsetof(CtlListCell, text) == 48);
static_assert(sizeof(void*) != 8 || offsetof(CtlListCell, colourB) == 60);

enum : uint32_t {
    CtlListCellBlock = 0x1,
    CtlListCellValue = 0x2,
    CtlListCellIcons = 0x4,
    CtlListCellInsert = 0x8,
    CtlListCellData = 0x10,
    CtlListCellText = 0x20,
    CtlListCellColours = 0x40,
};
inline constexpr uint32_t CtlListValueUnselectable = 0x1;
inline constexpr uint32_t CtlListValueAltStyle = 0x2;

inline constexpr uint32_t CtlListStyleHeader = 0x800;
inline constexpr uint32_t CtlListStyleBarLeft = 0x1000;
inline constexpr uint32_t CtlListStyleNoSelection = 0x2000;
inline constexpr uint32_t CtlListStyleBottomUp = 0x4000;
inline constexpr uint32_t CtlListStyleOwnerDrawn = 0x8000;
inline constexpr uint32_t CtlListStyleBarAlways = 0x10000;

// Create parameter: null (one column) or this record.
struct CtlListCreate {
    uint32_t columns;              // not 0
    const float* fractions;        // columns - 1 of them; the last column takes the rest
    const CtlListCell* header;     // one per column, style 0x800 only
};

// What a skin above the list answers to message 72; zeros when nobody does.
struct CtlListMetrics {
    FrameProc scrollSkin;
    float left, bottom, right, top;
    float rowGap, columnGap;
};

enum : uint32_t {
    CtlListMsgAddRow = 64,       // arg: CtlListCell[columns]
    CtlListMsgClear = 65,
    CtlListMsgRemoveRow = 66,    // arg: row or -1 (the selected one)
    CtlListMsgInvalidate = 67,   // arg: int32_t {row, column}, -1 for all
    CtlListMsgFind = 68,         // arg: CtlListCell; row written
    CtlListMsgHitTest = 69,      // arg: CtlListHit
    CtlListMsgRead = 70,         // arg: CtlListCell
    CtlListMsgRowCount = 71,     // out: u32
    CtlListMsgMetrics = 72,      // out: CtlListMetrics
    CtlListMsgScrollPos = 73,    // out: int32_t
    CtlListMsgSelected = 74,     // out: int32_t
    CtlListMsgClickRow = 75,     // arg: CtlListClick
    CtlListMsgMoveRow = 76,      // arg: int32_t {from, to}
    CtlListMsgClickRow2 = 77,    // arg: CtlListClick
    CtlListMsgImageList = 78,    // arg: HFrameImageList or null
    CtlListMsgSetCell = 79,      // arg: CtlListCell
    CtlListMsgScrollTo = 80,     // arg: row
    CtlListMsgScrollSkin = 81,   // arg: FrameProc
    CtlListMsgSelect = 82,       // arg: row or -1, no notification
    CtlListMsgDrawText = 83,     // arg: FrameDrawTextMsg (selectable cell)
    CtlListMsgDrawTextOff = 84,  // unselectable cell
    CtlListMsgDrawTextSel = 85,  // cell of the selected row
};

enum : uint32_t {
    CtlNotifyListDoubleClick = 6,   // CtlListPress
    CtlNotifyListRowDestroyed = 7,  // row
    CtlNotifyListPress = 8,         // CtlListPress
    CtlNotifyListDrawCell = 9,      // CtlListOwnerDraw
    CtlNotifyListClicked = 10,      // CtlListClick
    CtlNotifyListMeasureCell = 11,  // CtlListOwnerMeasure
    CtlNotifyListDragEnded = 12,    // CtlListDrag, 12 to 15
    CtlNotifyListClicked2 = 16,     // CtlListClick
    CtlNotifyListSelection = 17,    // row or -1
    CtlNotifyListEnter = 18,        // CtlListHover
    CtlNotifyListLeave = 19,
};

struct CtlListHit { float x, y; int32_t row, column; };
struct CtlListClick { int32_t row; uint32_t word; float point[2]; };
struct CtlListPress {
    int32_t row, column;
    uint32_t data;
    float point[2];        // in the parent's space
    float inCell[2];
    float cellSize[2];
    uint32_t held, word;
};
struct CtlListHover { int32_t row, column; uint32_t data; float point[2], inCell[2]; };
struct CtlListDrag { int32_t row; uint32_t data; float point[2], inCell[2]; };
struct CtlListOwnerDraw { int32_t row, column; float rect[4]; void* models; uint32_t value; };
struct CtlListOwnerMeasure { int32_t row, column; float available[2]; float* size; };

// Base CtlDefProc; the create parameter is null or a CtlListCreate.
uint32_t CtlListProc(const FrameMsg* msg, void* arg, void* out);

// The column fractions a create parameter gives (null: one column), the last taking
// what is left of 1; zero columns, a fraction at or below -1.1920929e-7 or above what is
// left are fatal.
std::vector<float> CtlListColumnFractions(const CtlListCreate* create);

void CtlListAddRow(FrameId list, const CtlListCell* cells);
void CtlListRemoveRow(FrameId list, int32_t row);
uint32_t CtlListGetRowCount(FrameId list);
int32_t CtlListGetSelected(FrameId list);
int32_t CtlListGetScrollPos(FrameId list);
void CtlListSelect(FrameId list, int32_t row);
