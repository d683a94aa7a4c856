// The list's geometry: measuring cells and rows, the page, the layout with its scroll
// bar, scrolling, drawing the visible rows and hit tests.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/ctllist/ctllist_internal.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/font/frfont.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"
#include "graphics/build/grbuild.h"

namespace ctllist {
namespace {

constexpr float kSeparatorHeight = 3;
constexpr uint32_t kSeparatorColour = 0xFF000000;
constexpr uint32_t kAltTextEffects = 16;

uint32_t Effects(const Cell& c) { return (c.value & CtlListValueAltStyle) ? kAltTextEffects : 0; }

// Icons are squares of the font height, so two icons at a font height of 12 push the text 24 to
// the right.
float Indent(const List& l, const Cell& c) { return float(c.iconCount) * FrameGetFontHeight(l.frame); }

// The result is cached under kCellMeasured and holds for one width only: whoever changes the width
// must clear the state first, or the old size is kept. A cell without decoded text takes the
// separator's height until its text arrives.
void MeasureCell(List& l, int32_t row, uint32_t column, Cell& c, float width) {
    if (c.state & kCellMeasured) return;
    if (l.style & CtlListStyleOwnerDrawn) {
        float size[2] = {0, 0};
        CtlListOwnerMeasure m{row, int32_t(column), {width, 0}, size};
        FrameNotifyParent(l.frame, CtlNotifyListMeasureCell, &m, nullptr);
        c.width = size[0];
        c.height = size[1];
    } else if (!c.text.IsDecoded()) {
        c.width = 0;
        c.height = kSeparatorHeight;
    } else {
        const float indent = Indent(l, c);
        // Icons may use up the whole column; the text still gets a width of at least 1. The huge
        // height leaves the text free to grow downwards.
        const float area[4] = {0, 0, std::max(1.0f, width - indent), 1e6f};
        float size[2] = {0, 0};
        FrameMeasureText(size, l.frame, c.text.Shown(), -1, area, 0, -1, Effects(c), nullptr);
        c.width = size[0] + indent;
        // At least one font height, so that the icons fit even beside empty text.
        c.height = std::max(size[1], FrameGetFontHeight(l.frame));
    }
    c.state |= kCellMeasured;
}

// Measures the row's cells at the given column widths; every cell gets the row's height.
float RowHeightAt(List& l, int32_t r, float contentWidth) {
    Row& row = l.rows[size_t(r)];
    float h = 0;
    for (uint32_t j = 0; j < row.size(); ++j) {
        // The width counts only for cells not yet measured; the others answer from their cached
        // size.
        MeasureCell(l, r, j, *row[j], contentWidth * l.fractions[j]);
        h = std::max(h, row[j]->height);
    }
    // Drawing, hit tests and the selection use this shared height, not the cell's own.
    for (auto& c : row) c->rowHeight = h;
    return h;
}

float RowHeight(List& l, int32_t r) { return RowHeightAt(l, r, l.content[0]); }

int32_t DataRows(const List& l) { return l.Rows() - l.Header(); }

void SendBar(const List& l, uint32_t msg, void* arg) {
    if (const FrameId bar = ScrollBar(l)) FrameSendMsg(bar, msg, arg, nullptr);
}

// Snapped positions are what PlaceRow compares exactly with drawnAt, and seen marks the cell as in
// view for the clean-up at the end of Draw.
void Place(List& l, Cell& c, float x, float y) {
    c.x = FrSnapToPixel(x);
    c.y = FrSnapToPixel(y);
    c.seen = l.drawCount;
}

void DrawSeparator(List& l, Cell& c, float width) {
    const ArgbColor colour = kSeparatorColour;
    const HGrMaterial material = GrBuildSolidMaterial(&colour, FrSolidMaterialFlags, 0);
    // One unit high, in the middle of the 3 units that MeasureCell reserves: y + 1 to y + 2.
    const float rect[4] = {c.x, c.y + 1, c.x + width, c.y + 2}, uv[2] = {1, 1}, origin[2] = {0, 0};
    HGrModel model = nullptr;
    FrameSetLayerImage(l.frame, rect, material, uv, origin, kCellLayer, &model);
    HandleClose(material);
    if (model) c.models.Add(model);
}

// Replaces the cell's models at its current x and y. It appends to withModels without looking for
// an older entry, so the caller takes that out first.
void DrawCell(List& l, int32_t r, uint32_t column, Cell& c, float width) {
    c.ReleaseModels();
    if (l.style & CtlListStyleOwnerDrawn) {
        // The owner gets the cell's own model array; what it adds there is closed by ReleaseModels
        // like the list's own models.
        CtlListOwnerDraw d{r, int32_t(column), {c.x, c.y, c.x + width, c.y + c.rowHeight}, &c.models, c.value};
        FrameNotifyParent(l.frame, CtlNotifyListDrawCell, &d, nullptr);
    } else if (!c.text.IsDecoded()) {
        DrawSeparator(l, c, width);
    } else {
        const float fh = FrameGetFontHeight(l.frame);
        const float rect[4] = {c.x + Indent(l, c), c.y, c.x + width, c.y + c.rowHeight};
        // A cell with its own colours is drawn directly in colourA, selected or not; the others go
        // through a draw text message chosen by their state.
        if (c.flags & CtlListCellColours) {
            FrameSetLayerText(l.frame, c.text.Shown(), -1, rect, 0, -1, Effects(c), c.colourA, nullptr, &c.models,
                              kCellLayer);
        } else {
            const uint32_t msg = r == l.selected ? CtlListMsgDrawTextSel
                                 : c.Selectable() ? CtlListMsgDrawText
                                                  : CtlListMsgDrawTextOff;
            FrameSendDrawTextMsg(l.frame, msg, c.text.Shown(), uint32_t(-1), rect, 0, Effects(c), 0, nullptr, &c.models);
        }
        // Only whole icons are drawn: at a font height of 12 and a width of 30, two fit (24) and
        // the third (36) is left out. They stand at the row's top edge, since y grows upwards.
        for (uint32_t i = 0; l.images && i < c.iconCount && float(i + 1) * fh <= width; ++i) {
            const float icon[4] = {c.x + float(i) * fh, c.y + c.rowHeight - fh, c.x + float(i + 1) * fh,
                                   c.y + c.rowHeight};
            HGrModel model = nullptr;
            FrameSetLayerImageCell(l.frame, icon, l.images, c.icons[i], kCellLayer, &model);
            if (model) c.models.Add(model);
        }
    }
    // Set even when no model came out, so an empty result isn't built again on each draw.
    c.state |= kCellDrawn;
    c.drawnAt[0] = c.x;
    c.drawnAt[1] = c.y;
    l.withModels.push_back(&c);
}

// Places a row's cells from x at height y and draws or re-adds their models.
void PlaceRow(List& l, int32_t r, float y, const CtlListMetrics& m, bool drawCells) {
    float x = m.left + ((l.style & CtlListStyleBarLeft) ? l.barWidth : 0);
    Row& row = l.rows[size_t(r)];
    for (uint32_t j = 0; j < row.size(); ++j) {
        Cell& c = *row[j];
        const float width = l.content[0] * l.fractions[j];
        Place(l, c, x, y);
        x += width + m.columnGap;
        if (!drawCells) continue;
        // A cell that is still drawn and hasn't moved keeps its models, which are only handed to
        // the layer again. A cleared state or a new position builds them anew.
        const bool current = (c.state & kCellDrawn) && c.drawnAt[0] == c.x && c.drawnAt[1] == c.y;
        if (!current) {
            // DrawCell adds the cell again, so the old entry goes first; otherwise the list would
            // hold it twice.
            const auto it = std::find(l.withModels.begin(), l.withModels.end(), &c);
            if (it != l.withModels.end()) l.withModels.erase(it);
            DrawCell(l, r, j, c, width);
        } else if (c.models.Count()) {
            FrameSetLayerContent(l.frame, c.models.Count(), c.models.Data(), kCellLayer);
        }
    }
}

}  // namespace

FrameId ScrollBar(const List& l) { return FrameGetChild(l.frame, 0); }

// The fields start at zero and stay so if nothing answers the message.
CtlListMetrics Metrics(FrameId frame) {
    CtlListMetrics m{};
    FrameSendMsg(frame, CtlListMsgMetrics, nullptr, &m);
    return m;
}

void Redraw(List& l) { FrameInvalidateLayers(l.frame, kDrawLayers); }

// A row out of range is ignored, so Select can pass the -1 of an empty selection. The models
// themselves stay until the row is drawn again or leaves the view.
void InvalidateRow(List& l, int32_t row) {
    if (row < 0 || row >= l.Rows()) return;
    for (auto& c : l.rows[size_t(row)]) c->state = 0;
}

void InvalidateAll(List& l) {
    for (Row& row : l.rows)
        for (auto& c : row) c->state = 0;
}

// A bottom-up list counts from the other end. Without a header, 20 rows, a page of 5 and a scroll
// of 3 give the bar 20 - 5 - 3 = 12.
void SendBarPosition(List& l) {
    int32_t position = l.scroll;
    if (l.style & CtlListStyleBottomUp) position = std::max(0, l.Rows() - l.page - l.scroll);
    SendBar(l, CtlMsgScrollSetPos, reinterpret_cast<void*>(intptr_t{position}));
}

void SetRange(List& l) {
    // The last data row's index is the upper end; an empty list sends 0 to 0.
    int32_t range[2] = {0, std::max(0, DataRows(l) - 1)};
    SendBar(l, CtlMsgScrollSetRange, range);
}

// Clamps so that the last page stays full: 20 rows including a header and a page of 5 allow at
// most 14. The drawn count drops to 0 because the cells keep their old positions until the next
// draw.
void ScrollTo(List& l, int32_t p) {
    p = std::max(0, std::min(p, l.Rows() - l.page - l.Header()));
    if (p == l.scroll) return;
    l.scroll = p;
    l.drawn = 0;
    Redraw(l);
    SendBarPosition(l);
}

// Moves no further than needed. With a header, a scroll of 3 and 5 rows drawn, rows 4 to 7 are in
// view; row 9 scrolls to 9 + 1 - 5 = 5, which shows rows 6 to 9 if they are equally high.
void ScrollIntoView(List& l, int32_t r) {
    if (l.drawn <= 0) return;
    const int32_t h = l.Header();
    if (r < l.scroll + h) ScrollTo(l, r - h);
    else if (r >= l.scroll + l.drawn) ScrollTo(l, r + 1 - l.drawn);
}

// Counts from the last row upwards, with the header's height set aside, because the page limits
// how far the list scrolls and the end must fit whole. With 50 units, rows of 12 and a gap of 2,
// the sums 12, 26 and 40 fit and 54 doesn't: the page is 3.
void CountPage(List& l) {
    const float gap = Metrics(l.frame).rowGap;
    float sum = l.Header() ? RowHeight(l, 0) : 0;
    int32_t counted = 0;
    for (int32_t r = l.Rows() - 1; r >= l.Header(); --r) {
        const float h = RowHeight(l, r) + (counted ? gap : 0);
        if (sum + h > l.content[1] + 0.00001f) break;
        sum += h;
        ++counted;
    }
    // A single row taller than the list still counts as a page, so scrolling can reach each row.
    const int32_t page = std::max(1, counted);
    if (page == l.page) return;
    l.page = page;
    SendBar(l, CtlMsgScrollSetPage, reinterpret_cast<void*>(intptr_t{page}));
}

// The order matters: the page is counted at full width, then the bar is asked whether it is
// needed, and only then is its width taken off.
void Layout(List& l, float width, float height) {
    const CtlListMetrics m = Metrics(l.frame);
    bool invalidated = false;
    if (width != l.size[0] || height != l.size[1]) {
        InvalidateAll(l);
        invalidated = true;
    }
    l.size[0] = width;
    l.size[1] = height;
    l.content[0] = width - (float(l.Columns()) * m.columnGap + m.left + m.right);
    l.content[1] = height - (m.top + m.bottom);
    CountPage(l);
    const FrameId bar = ScrollBar(l);
    const bool needed = bar && ((l.style & CtlListStyleBarAlways) || CtlScrollIsNeeded(bar));
    if (bar) {
        FrameEnable(bar, needed);
        FrameShow(bar, needed);
    }
    if (bar && needed) {
        float measured[2] = {0, 0};
        FrameMeasure(measured, bar, 0, height);
        // A quarter of the font height separates the bar from the cells; a font height of 12 adds
        // 3.
        l.barWidth = measured[0] + FrameGetFontHeight(l.frame) * 0.25f;
        const float before = l.content[0];
        l.content[0] -= l.barWidth;
        const float x = (l.style & CtlListStyleBarLeft) ? 0 : width - measured[0];
        FrameSetRect(bar, x, 0, measured[0], height);
        // The content width was computed without the bar just above, so a bar of any width changes
        // it. Text may wrap into more lines in the narrower columns, so cells are measured and the
        // page counted again.
        if (l.content[0] != before) {
            InvalidateAll(l);
            invalidated = true;
            CountPage(l);
        }
    } else {
        l.barWidth = 0;
    }
    // The page may have grown or rows may be gone, so the old scroll can lie past the end.
    const int32_t clamped = std::max(0, std::min(l.scroll, l.Rows() - l.page - l.Header()));
    if (clamped != l.scroll) {
        l.scroll = clamped;
        l.drawn = 0;
        invalidated = true;
    }
    SendBarPosition(l);
    if (invalidated) Redraw(l);
}

void MeasureList(List& l, const FrameMeasureMsg& msg) {
    const CtlListMetrics m = Metrics(l.frame);
    const float gaps = float(l.Columns() - 1) * m.columnGap;
    const float content = msg.width - m.left - m.right - gaps;
    // A height of 0 or less means no limit.
    const float limit = msg.height > 0 ? msg.height - m.top - m.bottom + 0.00001f : 1e30f;
    float widest = 0, sum = 0;
    for (int32_t r = 0; r < l.Rows(); ++r) {
        // The first data row follows without a gap, with or without a header.
        const float h = RowHeightAt(l, r, content) + (r > l.Header() ? m.rowGap : 0);
        if (sum + h > limit) break;
        float w = 0;
        for (auto& c : l.rows[size_t(r)]) w += c->width;
        widest = std::max(widest, w);
        sum += h;
    }
    // Measured at another width: the next layout measures again.
    InvalidateAll(l);
    msg.desired[0] = widest + m.left + m.right + gaps;
    msg.desired[1] = sum + m.top + m.bottom;
}

void Draw(List& l, const FrameBuildMsg& b) {
    if (b.width != l.size[0] || b.height != l.size[1]) Layout(l, b.width, b.height);
    const CtlListMetrics m = Metrics(l.frame);
    ED_ASSERT(std::fabs(b.height - (l.content[1] + m.top + m.bottom)) <= 0.001f);
    // From here on, cells that this draw doesn't place are recognised by their older seen number.
    ++l.drawCount;
    // Without the cell layer in the mask, rows are only placed, which keeps hit tests and the
    // selection rectangle right.
    const bool cells = b.mask & (1u << kCellLayer);
    const float limit = l.content[1] + 0.25f;
    float offset = 0;
    l.drawn = 0;
    auto yOf = [&](float o, float h) {
        // The offset runs from the edge where the list starts. With a content height of 100, a
        // bottom margin of 4, an offset of 12 and a row of 10, y is 16 bottom-up and 100 - 12 - 10
        // + 4 = 82 otherwise.
        return (l.style & CtlListStyleBottomUp) ? o + m.bottom : l.content[1] - o - h + m.bottom;
    };
    bool fits = true;
    if (l.Header()) {
        const float h = RowHeight(l, 0);
        // If the header doesn't fit, no data rows are drawn either.
        fits = h <= limit;
        if (fits) {
            PlaceRow(l, 0, yOf(0, h), m, cells);
            offset = h;
            l.drawn = 1;
        }
    }
    for (int32_t r = l.scroll + l.Header(); fits && r < l.Rows(); ++r) {
        const float gap = r > l.scroll + l.Header() ? m.rowGap : 0;
        const float h = RowHeight(l, r);
        // Rows are drawn whole or not at all.
        if (offset + gap + h > limit) break;
        offset += gap;
        PlaceRow(l, r, yOf(offset, h), m, cells);
        offset += h;
        ++l.drawn;
    }
    // Rows out of view keep no models.
    if (cells) {
        auto keep = std::partition(l.withModels.begin(), l.withModels.end(),
                                   [&](Cell* c) { return c->seen == l.drawCount; });
        for (auto it = keep; it != l.withModels.end(); ++it) (*it)->ReleaseModels();
        l.withModels.erase(keep, l.withModels.end());
    }
    const int32_t sel = l.selected;
    // drawn includes the header, so scroll + drawn is the first row index past the view in both
    // cases.
    if ((b.mask & (1u << kSelectionLayer)) && sel >= l.scroll + l.Header() && sel < l.scroll + l.drawn) {
        const Cell& first = *l.rows[size_t(sel)][0];
        const float rect[4] = {first.x, first.y, first.x + l.content[0], first.y + first.rowHeight};
        FrameSendPaint(l.frame, 1, 0, rect, kSelectionLayer, 0);
    }
}

bool HitTest(const List& l, float x, float y, int32_t* row, int32_t* column) {
    *row = *column = -1;
    if (l.drawn <= 0) return false;
    // Rows went away without drawn being reset; the log names the list by the ids from its frame
    // up to the root.
    if (l.scroll + l.drawn > l.Rows()) {
        std::string ids;
        for (FrameId f = l.frame; f; f = FrameGetParent(f)) ids += "," + std::to_string(FrameGetChildId(f));
        LogPrintfA(2, "Field out of bounds %s", ids.c_str());
        ED_ASSERT_MSG(false, "Field out of bounds");
    }
    auto test = [&](int32_t r) {
        const Row& cells = l.rows[size_t(r)];
        for (uint32_t j = 0; j < cells.size(); ++j) {
            const Cell& c = *cells[j];
            const float w = l.content[0] * l.fractions[j];
            // The right and upper edges are excluded, so cells that touch don't both claim a
            // point. A point in a gap hits nothing.
            if (x >= c.x && x < c.x + w && y >= c.y && y < c.y + c.rowHeight) {
                *row = r;
                *column = int32_t(j);
                return true;
            }
        }
        return false;
    };
    // The header stays in place while the data rows scroll, so it lies outside the loop's range.
    if (l.Header() && test(0)) return true;
    for (int32_t r = l.scroll + l.Header(); r < l.scroll + l.drawn; ++r)
        if (test(r)) return true;
    return false;
}

}  // namespace ctllist
