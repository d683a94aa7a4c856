// The list control's object and the helpers its files share.
#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/containers/array.h"
#include "frame/content/frcontent.h"
#include "frame/ctllist/ctllist.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/rect/frrect.h"

namespace ctllist {

// Bits of Cell::state. Setting the state to 0 makes the cell be measured and drawn again;
// ReleaseModels clears the drawn bit alone.
inline constexpr uint32_t kCellDrawn = 1, kCellMeasured = 2;
inline constexpr uint32_t kSelectionLayer = 4, kCellLayer = 6;
inline constexpr uint32_t kDrawLayers = (1u << kSelectionLayer) | (1u << kCellLayer);

// A cell lives behind a unique_ptr, so its address holds while rows are inserted or moved.
// List::byCookie and List::withModels keep raw pointers to it, so ForgetCell has to run before a
// cell is destroyed.
struct Cell {
    ~Cell() { ReleaseModels(); }
    void ReleaseModels() {
        for (HGrModel m : models) HandleClose(m);
        models.Truncate(0);
        state &= ~kCellDrawn;
    }
    bool Selectable() const { return !(value & CtlListValueUnselectable); }
    float x = 0, y = 0;           // placed at the last draw
    float drawnAt[2] = {0, 0};    // where the models stand
    // Equal to List::drawCount after a draw that placed the cell; an older number means the cell
    // is out of view.
    uint32_t seen = 0;            // the draw that last placed it
    float width = 0, height = 0;  // measured
    float rowHeight = 0;
    uint32_t state = 0;
    TArray<HGrModel> models;
    uint32_t value = 0, data = 0, colourA = 0, colourB = 0, flags = 0;
    CtlSourceText text;           // its cookie is the decode's
    // Capacities are fixed when the cell is made; SetCell asserts that new contents fit them.
    uint32_t blockSize = 0, blockCapacity = 0;
    std::unique_ptr<uint8_t[]> block;
    uint32_t iconCount = 0, iconCapacity = 0;
    std::unique_ptr<uint32_t[]> icons;
};
using Row = std::vector<std::unique_ptr<Cell>>;

struct List {
    FrameId frame = 0;
    // Negative until the first layout; row changes skip Layout while it is.
    float size[2] = {-1, -1};
    float content[2] = {0, 0};
    HFrameImageList images = nullptr;
    // scroll counts the data rows skipped before the first one shown, without the header, while
    // drawn includes the header. With drawn at 0 the cells' positions can't be relied on, so hit
    // tests and ScrollIntoView give up.
    int32_t page = 1, scroll = 0, drawn = 0;
    std::vector<Row> rows;
    float barWidth = 0;
    int32_t selected = -1;
    int32_t hover[2] = {-1, -1};
    // One share of content[0] per column; the vector's size is the column count.
    std::vector<float> fractions;
    std::unordered_map<uint32_t, Cell*> byCookie;
    std::vector<Cell*> withModels;   // cells holding drawn models
    uint32_t style = 0;
    uint32_t drawCount = 0;

    int32_t Header() const { return (style & CtlListStyleHeader) ? 1 : 0; }
    int32_t Rows() const { return int32_t(rows.size()); }
    uint32_t Columns() const { return uint32_t(fractions.size()); }
    // The row's first cell decides for the whole row.
    bool RowSelectable(int32_t r) const { return r >= 0 && r < Rows() && rows[size_t(r)][0]->Selectable(); }
};

FrameId ScrollBar(const List& l);
CtlListMetrics Metrics(FrameId frame);
void Redraw(List& l);
void InvalidateRow(List& l, int32_t row);
void InvalidateAll(List& l);
void ForgetCell(List& l, Cell* cell);

// Rows (ctllistrows.cpp).
void AddRow(List& l, const CtlListCell* specs);
void RemoveRow(List& l, int32_t row);
void ClearRows(List& l);
void MoveRow(List& l, int32_t from, int32_t to);
void Select(List& l, int32_t row, bool notify);
void KeySelect(List& l, uint32_t code);
void FindRow(const List& l, CtlListCell* spec);
void ReadCell(const List& l, CtlListCell* spec);
void SetCell(List& l, const CtlListCell* spec);
void AcceptDecoded(List& l, const FrameTextDecoded& decoded);
void DecodeAgain(List& l);

// Geometry (ctllistdraw.cpp).
void ScrollTo(List& l, int32_t position);
void ScrollIntoView(List& l, int32_t row);
void SendBarPosition(List& l);
void SetRange(List& l);
void CountPage(List& l);
void Layout(List& l, float width, float height);
void MeasureList(List& l, const FrameMeasureMsg& m);
void Draw(List& l, const FrameBuildMsg& b);
// The cell under a point of the list's space: false when none.
bool HitTest(const List& l, float x, float y, int32_t* row, int32_t* column);

}  // namespace ctllist
