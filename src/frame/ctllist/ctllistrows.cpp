// The list's rows: adding, removing and moving them, the selection, finding and reading
// cells, and their texts' decodes.
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctllist/ctllist_internal.h"
#include "frame/rect/frrect.h"

namespace ctllist {
namespace {

constexpr uint32_t kDown = 28, kLeft = 29, kRight = 30, kUp = 31;

// The number itself travels in the pointer argument; there is nothing behind it to read.
void Notify(const List& l, uint32_t code, intptr_t value) {
    FrameNotifyParent(l.frame, code, reinterpret_cast<void*>(value), nullptr);
}

// Gives the text a fresh cookie and drops the old one, so a late answer to the earlier text finds
// no cell. The map entry is made before SetEncoded because the answer may come during that call.
void DecodeCell(List& l, Cell& c, const char16_t* encoded) {
    if (c.text.Cookie()) l.byCookie.erase(c.text.Cookie());
    const uint32_t cookie = CtlNextCookie();
    l.byCookie[cookie] = &c;
    c.text.SetEncoded(l.frame, encoded, cookie);
}

// Takes over only the fields whose flags are set and copies icons and block, so the caller keeps
// its buffers. Text is left to AddRow, since its decode needs the cell in its final place.
std::unique_ptr<Cell> MakeCell(const CtlListCell& spec) {
    auto c = std::make_unique<Cell>();
    c->flags = spec.flags;
    if (spec.flags & CtlListCellIcons) {
        ED_ASSERT(spec.iconCount == 0 || spec.icons);
        // The first count is also the capacity for good; a cell made without icons can't get any
        // later.
        c->iconCapacity = c->iconCount = spec.iconCount;
        c->icons = std::make_unique<uint32_t[]>(spec.iconCount);
        if (spec.iconCount) std::memcpy(c->icons.get(), spec.icons, size_t{spec.iconCount} * 4);
    }
    if (spec.flags & CtlListCellBlock) {
        ED_ASSERT(spec.blockSize == 0 || spec.block);
        c->blockCapacity = c->blockSize = spec.blockSize;
        c->block = std::make_unique<uint8_t[]>(spec.blockSize);
        if (spec.blockSize) std::memcpy(c->block.get(), spec.block, spec.blockSize);
    }
    if (spec.flags & CtlListCellValue) c->value = spec.value;
    if (spec.flags & CtlListCellData) c->data = spec.data;
    if (spec.flags & CtlListCellColours) {
        c->colourA = spec.colourA;
        c->colourB = spec.colourB;
    }
    return c;
}

// After rows came or went: positions, the page and the bar follow, and the list redraws.
void RowsChanged(List& l) {
    // Row numbers may have shifted, so the old hover position could name another cell.
    l.hover[0] = l.hover[1] = -1;
    FrameInvalidatePosition(l.frame);
    // The bar gets the new range before Layout asks whether it is needed.
    SetRange(l);
    if (l.size[0] >= 0) Layout(l, l.size[0], l.size[1]);
    if (l.style & CtlListStyleBottomUp) SendBarPosition(l);
    Redraw(l);
}

// The parent is told while the row is still there and its number valid. The raw pointers to its
// cells go before erase destroys them.
void DestroyRow(List& l, int32_t row) {
    Notify(l, CtlNotifyListRowDestroyed, row);
    for (auto& cell : l.rows[size_t(row)]) ForgetCell(l, cell.get());
    l.rows.erase(l.rows.begin() + row);
}

Cell* CellAt(const List& l, int32_t row, uint32_t column) {
    // A list with one column accepts any column number.
    if (l.Columns() == 1) column = 0;
    ED_ASSERT(row >= 0 && row < l.Rows() && column < l.Columns());
    Cell* c = l.rows[size_t(row)][column].get();
    ED_ASSERT(c);
    return c;
}

}  // namespace

void ForgetCell(List& l, Cell* cell) {
    if (cell->text.Cookie()) l.byCookie.erase(cell->text.Cookie());
    const auto it = std::find(l.withModels.begin(), l.withModels.end(), cell);
    if (it != l.withModels.end()) l.withModels.erase(it);
}

// Inserts at the given row if the insert flag is set and that row exists; a negative number or one
// past the end appends instead.
void AddRow(List& l, const CtlListCell* specs) {
    ED_ASSERT(specs);
    const int32_t before = l.Rows();
    int32_t at = before;
    if ((specs[0].flags & CtlListCellInsert) && int32_t(specs[0].row) >= 0 && int32_t(specs[0].row) < before)
        at = int32_t(specs[0].row);
    // The first row added to a list with a header becomes the header, and nothing may be put
    // before it later.
    ED_ASSERT(!(l.Header() && at == 0 && before > 0));
    Row row;
    row.reserve(l.Columns());
    for (uint32_t i = 0; i < l.Columns(); ++i) row.push_back(MakeCell(specs[i]));
    l.rows.insert(l.rows.begin() + at, std::move(row));
    // Decodes may answer at once: the row stands in its place first.
    for (uint32_t i = 0; i < l.Columns(); ++i)
        if (specs[i].flags & CtlListCellText) {
            ED_ASSERT(specs[i].text);
            DecodeCell(l, *l.rows[size_t(at)][i], specs[i].text);
        }
    // The selection follows its row: with row 3 selected, an insert at 2 makes it 4. An empty
    // selection of -1 is below any position and stays.
    if (l.selected >= at) ++l.selected;
    RowsChanged(l);
}

void RemoveRow(List& l, int32_t n) {
    ED_ASSERT(n >= 0 && n < l.Rows());
    ED_ASSERT(!(l.Header() && n == 0));
    l.hover[0] = l.hover[1] = -1;
    DestroyRow(l, n);
    // Passing the present scroll clamps it to the shorter list.
    ScrollTo(l, l.scroll);
    if (l.selected > n) {
        --l.selected;
    } else if (l.selected == n) {
        int32_t next = -1;
        // First choice is the row that moved up into the removed one's place, then the nearest
        // selectable row above, then one below. If the last row was removed, n is out of range and
        // the search starts above.
        if (l.RowSelectable(n)) next = n;
        for (int32_t r = n - 1; next < 0 && r >= l.Header(); --r)
            if (l.RowSelectable(r)) next = r;
        for (int32_t r = n + 1; next < 0 && r < l.Rows(); ++r)
            if (l.RowSelectable(r)) next = r;
        // Cleared first, so that Select sees a change even when the new row has the removed one's
        // number. The parent is notified even if no row is left to select.
        l.selected = -1;
        Select(l, next, true);
    }
    l.drawn = 0;
    RowsChanged(l);
}

void ClearRows(List& l) {
    while (l.Rows() > l.Header()) DestroyRow(l, l.Rows() - 1);
    // The header, if there is one, stays. The parent hears of each destroyed row but gets no
    // selection notice.
    l.selected = -1;
    l.scroll = 0;
    l.drawn = 0;
    RowsChanged(l);
}

// The target is the row's final index, after it was taken out. Moving 2 to 5 shifts rows 3 to 5
// down by one, so a selection at 4 becomes 3; moving 5 to 2 shifts rows 2 to 4 up.
void MoveRow(List& l, int32_t from, int32_t to) {
    ED_ASSERT(from >= 0 && from < l.Rows() && to >= 0 && to < l.Rows());
    ED_ASSERT(!(l.Header() && (from == 0 || to == 0)));
    if (from == to) return;
    Row moved = std::move(l.rows[size_t(from)]);
    l.rows.erase(l.rows.begin() + from);
    l.rows.insert(l.rows.begin() + to, std::move(moved));
    if (l.selected == from) {
        l.selected = to;
    } else if (from < to && l.selected > from && l.selected <= to) {
        --l.selected;
    } else if (to < from && l.selected >= to && l.selected < from) {
        ++l.selected;
    }
    l.hover[0] = l.hover[1] = -1;
    // Each cell is redrawn, since rows between the two places have new positions and numbers.
    InvalidateAll(l);
    Redraw(l);
}

// A row that can't be selected clears the selection instead. The notice goes out even when the
// selection didn't change, and it carries the row that resulted, not the one asked for.
void Select(List& l, int32_t r, bool notify) {
    if (l.style & CtlListStyleNoSelection) return;
    if (r != l.selected) {
        // The old and the new row are both invalidated because DrawCell picks the text message by
        // the selected row.
        InvalidateRow(l, l.selected);
        if (r >= 0 && !l.RowSelectable(r)) r = -1;
        l.selected = r;
        if (r >= 0) {
            ScrollIntoView(l, r);
            InvalidateRow(l, r);
        }
        Redraw(l);
    }
    if (notify) Notify(l, CtlNotifyListSelection, l.selected);
}

// Steps over unselectable rows without wrapping round. With nothing selected, down and right start
// at the first row, up and left at the last. If no row is found, the selection stays and the
// parent is still notified.
void KeySelect(List& l, uint32_t code) {
    int32_t r = l.selected;
    if (code == kDown || code == kRight) {
        for (int32_t i = l.selected < 0 ? 0 : l.selected + 1; i < l.Rows(); ++i)
            if (l.RowSelectable(i)) {
                r = i;
                break;
            }
    } else if (code == kLeft || code == kUp) {
        for (int32_t i = l.selected < 0 ? l.Rows() - 1 : l.selected - 1; i >= 0; --i)
            if (l.RowSelectable(i)) {
                r = i;
                break;
            }
    }
    Select(l, r, true);
}

// Answers in spec->row with the first data row whose cell matches in all flagged fields, or -1.
// With no flags set, the first data row matches.
void FindRow(const List& l, CtlListCell* spec) {
    ED_ASSERT(spec);
    const uint32_t column = l.Columns() == 1 ? 0 : spec->column;
    ED_ASSERT(column < l.Columns());
    const uint32_t f = spec->flags;
    spec->row = uint32_t(-1);
    for (int32_t r = l.Header(); r < l.Rows(); ++r) {
        const Cell& c = *l.rows[size_t(r)][column];
        if (f & CtlListCellText) {
            // The encoded source is compared, not the text shown, and a cell still waiting for its
            // decode doesn't match.
            if (!c.text.IsDecoded() || !spec->text || c.text.Source() != spec->text) continue;
        }
        if ((f & CtlListCellValue) && c.value != spec->value) continue;
        if (f & CtlListCellIcons) {
            // Only the entries both hold are compared.
            const uint32_t n = std::min(spec->iconCount, c.iconCount);
            if (n && (!spec->icons || std::memcmp(spec->icons, c.icons.get(), size_t{n} * 4) != 0)) continue;
        }
        if (f & CtlListCellBlock) {
            const uint32_t n = std::min(spec->blockSize, c.blockSize);
            if (n && (!spec->block || std::memcmp(spec->block, c.block.get(), n) != 0)) continue;
        }
        if ((f & CtlListCellData) && c.data != spec->data) continue;
        if ((f & CtlListCellColours) && (c.colourA != spec->colourA || c.colourB != spec->colourB)) continue;
        spec->row = uint32_t(r);
        return;
    }
}

// Row -1 reads the selected row. If there is no such row, spec->row comes back as -1; with no
// flags the call is just a test for that.
void ReadCell(const List& l, CtlListCell* spec) {
    ED_ASSERT(spec);
    int32_t row = int32_t(spec->row);
    if (row == -1) row = l.selected;
    if (row < 0 || row >= l.Rows()) {
        spec->row = uint32_t(-1);
        return;
    }
    const uint32_t f = spec->flags;
    if (!f) return;
    const Cell& c = *CellAt(l, row, spec->column);
    if ((f & CtlListCellText) && spec->buffer && spec->textLength) {
        const std::u16string shown = c.text.IsDecoded() ? std::u16string(c.text.Shown()) : std::u16string();
        // textLength counts the terminator: a buffer of 5 takes at most 4 characters and the zero.
        // Text not yet decoded reads as empty.
        const size_t n = std::min<size_t>(shown.size(), spec->textLength - 1);
        std::memcpy(spec->buffer, shown.data(), n * 2);
        spec->buffer[n] = 0;
    }
    if (f & CtlListCellValue) spec->value = c.value;
    if (f & CtlListCellIcons) {
        const uint32_t n = std::min(spec->iconCount, c.iconCount);
        if (n) {
            ED_ASSERT(spec->icons);
            std::memcpy(spec->icons, c.icons.get(), size_t{n} * 4);
        }
        // On the way in this is the room in the caller's array, on the way out the number copied.
        spec->iconCount = n;
    }
    if (f & CtlListCellBlock) {
        const uint32_t n = std::min(spec->blockSize, c.blockSize);
        if (n) {
            ED_ASSERT(spec->block);
            std::memcpy(spec->block, c.block.get(), n);
        }
        spec->blockSize = n;
    }
    if (f & CtlListCellData) spec->data = c.data;
    if (f & CtlListCellColours) {
        spec->colourA = c.colourA;
        spec->colourB = c.colourB;
    }
}

void SetCell(List& l, const CtlListCell* spec) {
    ED_ASSERT(spec);
    Cell& c = *CellAt(l, int32_t(spec->row), spec->column);
    const uint32_t f = spec->flags;
    // Checked before anything is written, so a failed check leaves the cell as it was.
    if (f & CtlListCellIcons) ED_ASSERT(spec->iconCount <= c.iconCapacity && (!spec->iconCount || spec->icons));
    if (f & CtlListCellBlock) ED_ASSERT(spec->blockSize <= c.blockCapacity && (!spec->blockSize || spec->block));
    if (f & CtlListCellText) ED_ASSERT(spec->text);
    // The flags are replaced, not merged. A cell set without the colours flag is drawn in the
    // list's usual way again, though its colour values remain.
    c.flags = f;
    if (f & CtlListCellValue) c.value = spec->value;
    if (f & CtlListCellIcons) {
        c.iconCount = spec->iconCount;
        if (spec->iconCount) std::memcpy(c.icons.get(), spec->icons, size_t{spec->iconCount} * 4);
    }
    if (f & CtlListCellBlock) {
        c.blockSize = spec->blockSize;
        if (spec->blockSize) std::memcpy(c.block.get(), spec->block, spec->blockSize);
    }
    if (f & CtlListCellData) c.data = spec->data;
    if (f & CtlListCellColours) {
        c.colourA = spec->colourA;
        c.colourB = spec->colourB;
    }
    // ReleaseModels clears only the drawn bit; the measured size has to go too, since text or
    // icons may have changed it.
    c.state = 0;
    c.ReleaseModels();
    if (f & CtlListCellText) {
        // The text comes last, as its decode may answer at once and lay out the list with this
        // cell.
        DecodeCell(l, c, spec->text);
        FrameInvalidatePosition(l.frame);
    }
    Redraw(l);
}

void AcceptDecoded(List& l, const FrameTextDecoded& decoded) {
    const auto it = l.byCookie.find(decoded.cookie);
    // The cell is gone or has been given another text since; the answer is dropped.
    if (it == l.byCookie.end()) return;
    Cell& c = *it->second;
    ED_ASSERT(!c.text.IsDecoded());
    c.text.Accept(decoded);
    c.state = 0;
    FrameInvalidatePosition(l.frame);
    // The cell grows from the separator's height to that of its text, which can change the page,
    // the bar and the scroll.
    if (l.size[0] >= 0) Layout(l, l.size[0], l.size[1]);
    Redraw(l);
}

void DecodeAgain(List& l) {
    for (Row& row : l.rows)
        for (auto& cell : row)
            if (!cell->text.Empty() && !cell->text.IsLiteral()) {
                // A copy of its own, because SetEncoded replaces the very text this came from.
                const std::u16string source = cell->text.Source();
                cell->state = 0;
                DecodeCell(l, *cell, source.c_str());
            }
    Redraw(l);
}

}  // namespace ctllist
