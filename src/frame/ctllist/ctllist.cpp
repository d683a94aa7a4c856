/*
 * Turns frame events and the list's own messages into operations on one List per frame.
 * CtlListProc creates it at attach, destroys it at detach and in between sends input to the
 * handlers here, which select, scroll and tell the parent. Messages from FrameMsgFirstUser up go
 * to ControlMsg, and the CtlList functions at the end are thin senders of those messages. A
 * notified parent may destroy the list in the middle of a handler, so Hover and ButtonDown check
 * FrameIsValid before they go on.
 */
#include "frame/ctllist/ctllist.h"

#include <cmath>

#include "base/core/edassert.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctllist/ctllist_internal.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"

using namespace ctllist;

namespace {

// Row arguments travel inside the pointer itself; going through intptr_t at both ends keeps -1
// intact.
int32_t Int(void* arg) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(arg)); }

void Create(const FrameMsg* msg, const CtlListCreate* create) {
    const FrameId frame = msg->frame;
    ED_ASSERT(!*msg->param);
    // The List is stored in the frame before the bar and the header are made, so a message that
    // arrives during those steps already finds it.
    auto* l = new List;
    *msg->param = l;
    l->frame = frame;
    l->style = msg->style;
    FrameSetMouseFlags(frame, FrMouseRight | FrMouseWheel, 0);
    FrameRegisterNotify(frame, FrNotifyLanguage);
    // The bar starts with the list's page of 1 (its own starts at 0).
    const FrameId bar = FrameCreate(frame, 0, 0, &CtlScrollProc, nullptr, nullptr);
    if (bar) FrameSendMsg(bar, CtlMsgScrollSetPage, reinterpret_cast<void*>(intptr_t{l->page}), nullptr);
    l->fractions = CtlListColumnFractions(create);
    if (msg->style & CtlListStyleHeader) {
        ED_ASSERT(create && create->header && !(msg->style & CtlListStyleBottomUp));
        // The caller's header cells are const, so the flags and row are changed in a copy.
        std::vector<CtlListCell> header(create->header, create->header + create->columns);
        for (CtlListCell& spec : header) {
            spec.flags |= CtlListCellInsert;
            spec.row = 0;
            // The value field counts only when its flag is set. A given value of 2 becomes 3 and
            // keeps the alternate style; without the flag the field is overwritten with 1.
            if (spec.flags & CtlListCellValue) {
                spec.value |= CtlListValueUnselectable;
            } else {
                spec.value = CtlListValueUnselectable;
                spec.flags |= CtlListCellValue;
            }
        }
        AddRow(*l, header.data());
    }
    CountPage(*l);
}

void Destroy(const FrameMsg* msg) {
    List* l = CtlTakeObject<List>(msg);
    if (!l) return;
    HandleCloseSafe(l->images);
    // Runs from the last row to the first, header included, while the rows still exist, so each
    // index reported is the one the parent knows. The List is deleted afterwards.
    for (int32_t r = l->Rows() - 1; r >= 0; --r)
        FrameNotifyParent(l->frame, CtlNotifyListRowDestroyed, reinterpret_cast<void*>(intptr_t{r}), nullptr);
    delete l;
}

void ParentPoint(const List& l, float x, float y, float out[2]) {
    const float p[2] = {x, y};
    const FrameId parent = FrameGetParent(l.frame);
    FrameMapPoint(out, l.frame, p, parent);
}

// The offset from the cell's corner, or 0, 0 when no row was hit. The column must be valid
// whenever the row is.
void InCell(const List& l, int32_t row, int32_t column, float x, float y, float out[2]) {
    out[0] = out[1] = 0;
    if (row < 0) return;
    const Cell& c = *l.rows[size_t(row)][size_t(column)];
    out[0] = x - c.x;
    out[1] = y - c.y;
}

// Moves the hover to the cell under the pointer and reports the change as a leave followed by an
// enter. Going from row 2 to row 3 sends leave for 2, then enter for 3; moves within one cell send
// nothing.
void Hover(List& l, float x, float y, bool leaving) {
    int32_t row = -1, column = -1;
    if (!leaving) HitTest(l, x, y, &row, &column);
    if (row == l.hover[0] && column == l.hover[1]) return;
    auto tell = [&](uint32_t code, int32_t r, int32_t c) {
        // A row of -1 means no cell, and the remembered row may lie past the end once rows have
        // been removed.
        if (r < 0 || r >= l.Rows()) return;
        CtlListHover h{r, c, l.rows[size_t(r)][size_t(c)]->data, {}, {}};
        // For a leave this is the pointer's new place, so the offset in the cell can fall outside
        // it. When the pointer left the list altogether, the point is the list's 0, 0.
        ParentPoint(l, x, y, h.point);
        InCell(l, r, c, x, y, h.inCell);
        FrameNotifyParent(l.frame, code, &h, nullptr);
    };
    const int32_t old[2] = {l.hover[0], l.hover[1]};
    // Stored before the parent is told, so a nested Hover on the same cell ends at the comparison
    // above instead of reporting twice.
    l.hover[0] = row;
    l.hover[1] = column;
    tell(CtlNotifyListLeave, old[0], old[1]);
    if (FrameIsValid(l.frame)) tell(CtlNotifyListEnter, row, column);
}

void ButtonDown(List& l, const FrMouseMsg& m) {
    int32_t row, column;
    if (!HitTest(l, m.x, m.y, &row, &column)) return;
    const Cell& c = *l.rows[size_t(row)][size_t(column)];
    if (!c.Selectable()) return;
    // Data and size are copied before Select, because the selection notice lets the parent change
    // the row or destroy the list. With a content width of 200, a column fraction of 0.25 gives a
    // cell 50 wide.
    const uint32_t data = c.data;
    const float size[2] = {l.content[0] * l.fractions[size_t(column)], c.rowHeight};
    Select(l, row, true);
    if (!FrameIsValid(l.frame)) return;
    CtlListPress p{row, column, data, {}, {}, {size[0], size[1]}, m.held, m.word};
    ParentPoint(l, m.x, m.y, p.point);
    InCell(l, row, column, m.x, m.y, p.inCell);
    // A double click replaces the press notice; the two are not both sent for one button message.
    if (m.button == 0 && (m.doubleClick & 1)) FrameNotifyParent(l.frame, CtlNotifyListDoubleClick, &p, nullptr);
    else if (m.held == 1) FrameNotifyParent(l.frame, CtlNotifyListPress, &p, nullptr);
}

// Serves the four drag notices, codes 12 to 15. The notice is sent even when no row is hit, with
// data 0. Data and offset come from the row's first cell, whichever column was hit.
void Drag(List& l, uint32_t code, const FrDragMsg& d) {
    int32_t row = -1, column = -1;
    HitTest(l, d.x, d.y, &row, &column);
    CtlListDrag n{row, row >= 0 ? l.rows[size_t(row)][0]->data : 0, {}, {}};
    ParentPoint(l, d.x, d.y, n.point);
    InCell(l, row, 0, d.x, d.y, n.inCell);
    FrameNotifyParent(l.frame, code, &n, nullptr);
}

void Click(List& l, uint32_t code, const CtlListClick* click) {
    ED_ASSERT(click);
    // Row -1 stands for the selected row; with nothing selected that is still negative, and no
    // notice goes out.
    const int32_t row = click->row == -1 ? l.selected : click->row;
    if (row < 0 || row >= l.Rows()) return;
    CtlListClick n{row, click->word, {}};
    ParentPoint(l, click->point[0], click->point[1], n.point);
    FrameNotifyParent(l.frame, code, &n, nullptr);
}

// Translates the bar's notices into scroll positions. In a bottom-up list r is -1, which reverses
// both the single steps and the pages. With scroll 20 and 10 rows drawn, code 8 goes to 29 and
// code 9 to 9 in a top-down list.
void BarNotify(List& l, const FrameNotifyRecord& n) {
    const int32_t r = (l.style & CtlListStyleBottomUp) ? -1 : 1;
    switch (n.code) {
        case 6: ScrollTo(l, l.scroll + r); break;
        case 7: ScrollTo(l, l.scroll - r); break;
        // Down a page keeps the last row in view; up a page goes one row further.
        case 8: ScrollTo(l, l.scroll + r * (l.drawn - 1)); break;
        case 9: ScrollTo(l, l.scroll - r * (l.drawn + 1)); break;
        case 10: {
            const int32_t position = Int(n.arg);
            // The bar counts from the top while a bottom-up list counts from the bottom. With 50
            // rows and 10 drawn, bar position 0 becomes scroll 40 and position 40 becomes scroll
            // 0.
            ScrollTo(l, (l.style & CtlListStyleBottomUp) ? l.Rows() - l.drawn - position : position);
            break;
        }
        default: break;
    }
}

// Each -1 is a wildcard: 2, -1 takes all of row 2, and -1, 1 takes the second column of every row.
// A list of one column ignores the column given.
void Invalidate(List& l, const int32_t* which) {
    ED_ASSERT(which);
    int32_t row = which[0], column = l.Columns() == 1 ? -1 : which[1];
    if (l.Columns() == 1 && row == -1) column = -1;
    for (int32_t r = 0; r < l.Rows(); ++r) {
        if (row != -1 && r != row) continue;
        for (uint32_t j = 0; j < l.Columns(); ++j)
            if (column == -1 || int32_t(j) == column) l.rows[size_t(r)][j]->state = 0;
    }
    Redraw(l);
}

// After its own work each message still goes on to the base procedure, except the three text
// drawing ones, which are answered here.
uint32_t ControlMsg(const FrameMsg* msg, List& l, void* arg, void* out) {
    switch (msg->msg) {
        case CtlListMsgAddRow: AddRow(l, static_cast<const CtlListCell*>(arg)); break;
        case CtlListMsgClear: ClearRows(l); break;
        case CtlListMsgRemoveRow: {
            // Without a selection, -1 stays negative and the removal is skipped.
            const int32_t row = Int(arg) == -1 ? l.selected : Int(arg);
            if (row >= 0) RemoveRow(l, row);
            break;
        }
        case CtlListMsgInvalidate: Invalidate(l, static_cast<const int32_t*>(arg)); break;
        case CtlListMsgFind: FindRow(l, static_cast<CtlListCell*>(arg)); break;
        case CtlListMsgHitTest: {
            auto* h = static_cast<CtlListHit*>(arg);
            ED_ASSERT(h);
            HitTest(l, h->x, h->y, &h->row, &h->column);
            break;
        }
        case CtlListMsgRead: ReadCell(l, static_cast<CtlListCell*>(arg)); break;
        case CtlListMsgRowCount:
            if (out) *static_cast<uint32_t*>(out) = uint32_t(l.Rows());
            break;
        case CtlListMsgScrollPos:
            if (out) *static_cast<int32_t*>(out) = l.scroll;
            break;
        case CtlListMsgSelected:
            if (out) *static_cast<int32_t*>(out) = l.selected;
            break;
        case CtlListMsgClickRow: Click(l, CtlNotifyListClicked, static_cast<const CtlListClick*>(arg)); break;
        case CtlListMsgClickRow2: Click(l, CtlNotifyListClicked2, static_cast<const CtlListClick*>(arg)); break;
        case CtlListMsgMoveRow: {
            const auto* pair = static_cast<const int32_t*>(arg);
            ED_ASSERT(pair);
            MoveRow(l, pair[0], pair[1]);
            break;
        }
        case CtlListMsgImageList: {
            const auto images = static_cast<HFrameImageList>(arg);
            // Duplicated before the old list is closed, so passing the handle already held is
            // harmless. Cells hold indices into the image list, hence the full invalidation.
            const HFrameImageList kept = images ? HandleDuplicate(images) : nullptr;
            HandleCloseSafe(l.images);
            l.images = kept;
            InvalidateAll(l);
            Redraw(l);
            break;
        }
        case CtlListMsgSetCell: SetCell(l, static_cast<const CtlListCell*>(arg)); break;
        case CtlListMsgScrollTo:
            // Unlike selection and removal, scrolling does not accept -1.
            ED_ASSERT(Int(arg) >= 0 && Int(arg) < l.Rows());
            ScrollTo(l, Int(arg));
            break;
        case CtlListMsgScrollSkin:
            if (const FrameId bar = ScrollBar(l)) FrameAddHandler(bar, reinterpret_cast<FrameProc>(arg), 0);
            break;
        case CtlListMsgSelect:
            ED_ASSERT(Int(arg) >= -1 && Int(arg) < l.Rows());
            // The false keeps this selection silent, where a press passes true so that the parent
            // hears of it.
            Select(l, Int(arg), false);
            break;
        case CtlListMsgDrawText:
        case CtlListMsgDrawTextOff:
        case CtlListMsgDrawTextSel:
            FrameSetLayerTextFromRecord(l.frame, static_cast<const FrameDrawTextMsg*>(arg));
            return 0;
        default: break;
    }
    return FrameCallBase(msg, arg, out);
}

}  // namespace

uint32_t CtlListProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach:
            Create(msg, *static_cast<const CtlListCreate* const*>(arg));
            return 0;
        case FrameMsgDetach:
            Destroy(msg);
            return 0;
        default:
            break;
    }
    // Class query, attach and detach are handled above because they need no existing List; any
    // other message that finds none goes straight to the base.
    List* l = CtlObject<List>(msg);
    if (!l) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgCreated: {
            const CtlListMetrics m = Metrics(msg->frame);
            const FrameId bar = ScrollBar(*l);
            // The metrics are zero when no skin answers, and the bar then gets no extra handler.
            if (m.scrollSkin && bar) FrameAddHandler(bar, m.scrollSkin, 0);
            break;
        }
        case FrameMsgBuildLayers: Draw(*l, *static_cast<const FrameBuildMsg*>(arg)); break;
        case FrameMsgKeyDown: KeySelect(*l, static_cast<const FrKeyMsg*>(arg)->code); break;
        case FrameMsgButtonDown: ButtonDown(*l, *static_cast<const FrMouseMsg*>(arg)); break;
        case FrameMsgHover:
            // A null argument or a zero word means the pointer has left. Entering a cell is
            // reported by the pointer moves below.
            if (!arg || !*static_cast<const uint32_t*>(arg)) Hover(*l, 0, 0, true);
            break;
        case FrameMsgDragEnded: Drag(*l, CtlNotifyListDragEnded, *static_cast<const FrDragMsg*>(arg)); break;
        case FrameMsgDragMoved: Drag(*l, CtlNotifyListDragEnded + 1, *static_cast<const FrDragMsg*>(arg)); break;
        case FrameMsgDropped: Drag(*l, CtlNotifyListDragEnded + 2, *static_cast<const FrDragMsg*>(arg)); break;
        case FrameMsgDraggedOver: Drag(*l, CtlNotifyListDragEnded + 3, *static_cast<const FrDragMsg*>(arg)); break;
        case FrameMsgPointerMoved: {
            const auto& m = *static_cast<const FrMouseMsg*>(arg);
            // Hover stands still while a button is held, so dragging does not produce enter and
            // leave notices.
            if (!m.held) Hover(*l, m.x, m.y, false);
            break;
        }
        case FrameMsgButtonUp: {
            const auto& m = *static_cast<const FrMouseMsg*>(arg);
            if (l->selected >= 0 && (m.button == 0 || m.button == 2)) {
                // The click goes to the selected row, not to the row under the pointer at release.
                // It is sent as a message to the list itself, so it takes the same path as a click
                // requested from outside.
                CtlListClick click{l->selected, 0, {m.x, m.y}};
                FrameSendMsg(msg->frame, m.button == 0 ? CtlListMsgClickRow : CtlListMsgClickRow2, &click, nullptr);
            }
            break;
        }
        case FrameMsgWheel: {
            // The wheel's signed delta travels in the button word.
            const auto delta = static_cast<int32_t>(static_cast<const FrMouseMsg*>(arg)->button);
            // Only the sign of the delta matters: each wheel message moves one row, however large
            // the delta.
            int32_t step = delta > 0 ? -1 : 1;
            if (l->style & CtlListStyleBottomUp) step = -step;
            ScrollTo(*l, l->scroll + step);
            break;
        }
        case FrameMsgNotifyParent: {
            const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
            // Other children can notify too, and their codes must not be taken for scroll
            // commands.
            if (n.frame == ScrollBar(*l)) BarNotify(*l, n);
            break;
        }
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            Layout(*l, s.width, s.height);
            break;
        }
        case FrameMsgMeasure: MeasureList(*l, *static_cast<const FrameMeasureMsg*>(arg)); return 0;
        case FrameMsgFontChanged:
            InvalidateAll(*l);
            // The list's desired size may change with the font, so it has to be placed again as
            // well as redrawn.
            FrameInvalidatePosition(msg->frame);
            Redraw(*l);
            break;
        case FrameMsgTextDecoded: AcceptDecoded(*l, *static_cast<const FrameTextDecoded*>(arg)); return 0;
        case FrNotifyLanguage: DecodeAgain(*l); break;
        default:
            // ControlMsg calls the base itself; returning its result keeps the base from being
            // called twice.
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *l, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// Three columns with fractions 0.5 and 0.3 give 0.5, 0.3 and about 0.2. Only columns - 1 entries
// are read, so a single column needs no array.
std::vector<float> CtlListColumnFractions(const CtlListCreate* create) {
    if (!create) return {1.0f};
    ED_ASSERT(create->columns != 0);
    ED_ASSERT(create->columns == 1 || create->fractions);
    std::vector<float> out;
    float left = 1;
    for (uint32_t i = 0; i + 1 < create->columns; ++i) {
        const float f = create->fractions[i];
        ED_ASSERT(f > -1.1920929e-7f && f <= left);
        out.push_back(f);
        left -= f;
    }
    out.push_back(std::max(0.0f, left));
    return out;
}

void CtlListAddRow(FrameId list, const CtlListCell* cells) {
    ED_ASSERT(cells);
    FrameSendMsg(list, CtlListMsgAddRow, const_cast<CtlListCell*>(cells), nullptr);
}

// Row -1 removes the selected row.
void CtlListRemoveRow(FrameId list, int32_t row) {
    FrameSendMsg(list, CtlListMsgRemoveRow, reinterpret_cast<void*>(intptr_t{row}), nullptr);
}

// The header counts as a row. The preset 0 is returned when the frame does not answer.
uint32_t CtlListGetRowCount(FrameId list) {
    uint32_t n = 0;
    FrameSendMsg(list, CtlListMsgRowCount, nullptr, &n);
    return n;
}

// Gives -1 both when nothing is selected and when the frame does not answer.
int32_t CtlListGetSelected(FrameId list) {
    int32_t n = -1;
    FrameSendMsg(list, CtlListMsgSelected, nullptr, &n);
    return n;
}

int32_t CtlListGetScrollPos(FrameId list) {
    int32_t n = 0;
    FrameSendMsg(list, CtlListMsgScrollPos, nullptr, &n);
    return n;
}

// Row -1 clears the selection; other rows must exist. The parent gets no notice.
void CtlListSelect(FrameId list, int32_t row) {
    FrameSendMsg(list, CtlListMsgSelect, reinterpret_cast<void*>(intptr_t{row}), nullptr);
}
