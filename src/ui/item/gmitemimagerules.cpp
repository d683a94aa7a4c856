// The item icon's rules: icon files, label and digit cells, background and frame
// cells, cell origins and the tooltip of each kind.
#include "agentview/composite/cpsapi.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "game/item/item.h"
#include "text/item/constitempvp.h"
#include "ui/item/gmitemimage.h"

namespace {

// Borrowed, not copied: the installed structure must outlive its use here. Null means no tooltips.
const GmItemTipOps* g_iiTipOps = nullptr;
// Marks an item whose file is a composite, for which the icon is found through its geometry file.
constexpr uint32_t kIiCompositeFlag = 0x4;

}  // namespace

void GmItemImageSetTipOps(const GmItemTipOps* ops) { g_iiTipOps = ops; }

// Inventory ids may be stale and then give 0, but a PvP id must have a row in its table, since the
// row is read directly.
uint32_t GmItemImageIconFile(uint32_t kind, uint32_t item) {
    ED_ASSERT_MSG(kind <= 2 && item, "GmItemImageIconFile: no item");
    uint32_t file = 0, flags = 0;
    switch (kind) {
        case GmItemImageInventory: {
            // The item may have left the item client while a window still shows it.
            if (!ItCliIsItemValid(item)) return 0;
            const ItCliItemInfo* info = ItCliGetItemInfo(item);
            file = info->modelFileId, flags = info->flags;
            break;
        }
        case GmItemImagePvpItem: {
            const PvpItemRow* row = ConstGetPvpItem(item);
            file = row->file, flags = row->flags;
            break;
        }
        default: {
            const PvpUpgradeRow* row = ConstGetPvpUpgrade(item);
            file = row->file, flags = row->flags;
            break;
        }
    }
    if (file && (flags & kIiCompositeFlag)) return CpsGetItemGeometry(file);
    return file;
}

// Codes 49 to 57 and 96 to 104 both map to cells 0 to 8, codes 48 and 95 to cell 9, and 32 to 43
// to cells 10 to 21. So 50 and 97 share cell 1, and 34 gives cell 12.
int32_t GmItemImageHotKeyCell(uint32_t code) {
    if (code >= 49 && code <= 57) return int32_t(code - 49);
    if (code >= 96 && code <= 104) return int32_t(code - 96);
    if (code == 48 || code == 95) return 9;
    if (code >= 32 && code <= 43) return int32_t(code - 32 + 10);
    return -1;
}

// A place is written once the number reaches it, so inner zeros stay: 105 gives 1, 0, 5 and 40
// gives 4, 0. The last test is above 1, not 0, which leaves 0 and 1 without digits.
uint32_t GmItemImageDigits(uint32_t n, uint32_t digits[3]) {
    if (n >= 1000) {
        // Three places: a larger stack shows the most that fits.
        LOG_ONCE_A(2, "GmCtlItemImage: quantity %u shown as 999", n);
        n = 999;
    }
    uint32_t count = 0;
    if (n >= 100) digits[count++] = n / 100;
    if (n >= 10) digits[count++] = (n % 100) / 10;
    if (n > 1) digits[count++] = n % 10;
    return count;
}

uint32_t GmItemImageBackgroundCell(uint32_t flags) {
    if (flags & GmItemImageBackground2) return 2;
    if (flags & GmItemImageCell3) return 3;
    return 0;
}

// The order of the tests is the priority: cell 3, then dimmed, then frame 1.
uint32_t GmItemImageFrameCell(uint32_t flags) {
    if (flags & GmItemImageCell3) return 3;
    if (flags & GmItemImageDimmed) return 2;
    if (flags & GmItemImageFrame1) return 1;
    return 0;
}

// Cells count along the rows, and a remainder at the sheet's edge is unused. A 128 by 128 sheet of
// 52 by 64 cells has two columns and two rows; index 3 with the inset starts at (52.5/128,
// 64.5/128).
void GmItemImageCellOrigin(uint32_t sheetW, uint32_t sheetH, uint32_t cellW, uint32_t cellH, uint32_t index,
                           bool inset, float out[2]) {
    const uint32_t columns = sheetW / cellW, rows = sheetH / cellH;
    ED_ASSERT_MSG(index < columns * rows, "GmCtlItemImage: cell out of the sheet");
    const float half = inset ? 0.5f : 0.0f;
    out[0] = (float(cellW * (index % columns)) + half) / float(sheetW);
    out[1] = (float(cellH * (index / columns)) + half) / float(sheetH);
}

// Item 7 with an override of 20 gives the words 7, 20, 255; without one it gives 7, 255. The words
// are filled in even when no procedure is installed, so callers test proc.
GmItemImageTip GmItemImageTipFor(uint32_t kind, uint32_t item, int32_t quantityOverride) {
    GmItemImageTip tip{nullptr, {item, 255, 0}, 2};
    const GmItemTipOps* ops = g_iiTipOps;
    switch (kind) {
        case GmItemImageInventory:
            if (quantityOverride != -1) {
                tip = GmItemImageTip{ops ? ops->quantity : nullptr, {item, uint32_t(quantityOverride), 255}, 3};
            } else {
                tip.proc = ops ? ops->item : nullptr;
            }
            break;
        case GmItemImagePvpItem:
            tip.proc = ops ? ops->pvpItem : nullptr;
            break;
        case GmItemImagePvpUpgrade:
            tip.proc = ops ? ops->upgrade : nullptr;
            break;
        default:
            tip.count = 0;
            break;
    }
    return tip;
}
