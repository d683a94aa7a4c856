// GmCtlItemImageProc: the square item icon shown wherever an item is: an inventory
// item of the item client, a PvP item or a PvP upgrade. Over a background it draws the
// item's icon, a frame, an optional hot-key label, a quantity of up to three digits
// and one of two marks, installs the item tooltip, and while the icon file is still
// downloading shows a placeholder that fades out once it arrives. Windows drive it
// with control messages 64 to 70. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

enum GmItemImageKind : uint32_t {
    GmItemImageInventory = 0,
    GmItemImagePvpItem = 1,
    GmItemImagePvpUpgrade = 2,
    GmItemImageNone = 3,
};

enum : uint32_t {
    GmItemImageNoBackground = 0x3,   // either bit
    GmItemImageCell3 = 0x4,
    GmItemImageDimmed = 0x8,
    GmItemImageQuantity = 0x20,
    GmItemImageMarkA = 0x40,
    GmItemImageMarkB = 0x80,
    GmItemImageTipLeft = 0x100,
    GmItemImageFixedIcon = 0x200,
    GmItemImageNoTip = 0x400,
    GmItemImageFrame1 = 0x800,
    GmItemImageBackground2 = 0x1000,
};

enum : uint32_t {
    GmItemImageMsgGetItem = 64,       // out: u32 item id
    GmItemImageMsgGetQuantity = 65,   // out: u32
    GmItemImageMsgSetQuantity = 66,   // arg: quantity 0..250, or -1 for the item's own
    GmItemImageMsgSetFlags = 67,      // arg: flags
    GmItemImageMsgSetHotKey = 68,     // arg: key code
    GmItemImageMsgSetItem = 69,       // arg: const GmItemImageItem*
    GmItemImageMsgSetSize = 70,       // arg: const float[2] {width, height}
};
inline constexpr uint32_t GmItemImageNotifyIconReady = 6;
inline constexpr uint32_t GmItemImageChildWait = 0;

// The create parameter (may be null).
struct GmItemImageInit {
    uint32_t flags, extra, item, kind;
};
struct GmItemImageItem {
    uint32_t extra, item, kind;
};

uint32_t GmCtlItemImageProc(const FrameMsg* msg, void* arg, void* out);
uint32_t GmCtlItemImageWaitProc(const FrameMsg* msg, void* arg, void* out);

// The item tooltips live with the item windows above this layer, which install them
// here; until then the icon installs no tooltip.
struct GmItemTipOps {
    FrameProc item;       // {item, 255}
    FrameProc quantity;   // {item, quantity, 255}
    FrameProc pvpItem;    // {item, 255}
    FrameProc upgrade;    // {item, 255}
};
void GmItemImageSetTipOps(const GmItemTipOps* ops);

// ---- the rules, for the windows and tests that need the numbers ----
// The icon file of an item of a kind (a composite's geometry file), 0 when none.
uint32_t GmItemImageIconFile(uint32_t kind, uint32_t item);
// The label cell of a key code, -1 for none.
int32_t GmItemImageHotKeyCell(uint32_t keyCode);
// The digits shown for a quantity, left-aligned; their count. Quantities of 1000 or
// more show 999 (logged once).
uint32_t GmItemImageDigits(uint32_t quantity, uint32_t digits[3]);
uint32_t GmItemImageBackgroundCell(uint32_t flags);
uint32_t GmItemImageFrameCell(uint32_t flags);
// Origin of a cell of a sheet in texture units; the inset form moves in by half a texel.
void GmItemImageCellOrigin(uint32_t sheetW, uint32_t sheetH, uint32_t cellW, uint32_t cellH, uint32_t index,
                           bool inset, float out[2]);
// The tooltip of a control: its procedure (null for none) and parameter words.
struct GmItemImageTip {
    FrameProc proc;
    uint32_t words[3];
    uint32_t count;
};
GmItemImageTip GmItemImageTipFor(uint32_t kind, uint32_t item, int32_t quantityOverride);
