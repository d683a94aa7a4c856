// Key ids: the table of {US virtual key (bit 31: extended key), id}, its two sorted
// copies, the US layout's scan codes, and the key-state queries.
#include <algorithm>
#include <array>

#include "base/core/edassert.h"
#include "platform/input/osinput.h"
#include "platform/input/oswindow.h"

namespace {

// Lies above the 8-bit virtual keys, so one key code can have two rows: 0x2E alone is the keypad's
// Del (id 92), with this bit the separate Delete key (id 19).
constexpr uint32_t kExt = 0x80000000u;

struct KeyRow {
    // Must be unique together with the extended bit, because the lookup by virtual key expects a
    // single match.
    uint32_t virtualKey;
    // May occur in two rows: 95 is both keypad 0 (0x60) and the Insert code the same key gives
    // without Num Lock (0x2D).
    uint32_t id;
};

// The 111 rows, every one given by the key-id rules.
constexpr KeyRow kKeyRows[] = {
    // letters, digits, function keys
    {0x41, 65}, {0x42, 66}, {0x43, 67}, {0x44, 68}, {0x45, 69}, {0x46, 70}, {0x47, 71},
    {0x48, 72}, {0x49, 73}, {0x4A, 74}, {0x4B, 75}, {0x4C, 76}, {0x4D, 77}, {0x4E, 78},
    {0x4F, 79}, {0x50, 80}, {0x51, 81}, {0x52, 82}, {0x53, 83}, {0x54, 84}, {0x55, 85},
    {0x56, 86}, {0x57, 87}, {0x58, 88}, {0x59, 89}, {0x5A, 90},
    {0x30, 48}, {0x31, 49}, {0x32, 50}, {0x33, 51}, {0x34, 52}, {0x35, 53}, {0x36, 54},
    {0x37, 55}, {0x38, 56}, {0x39, 57},
    {0x70, 32}, {0x71, 33}, {0x72, 34}, {0x73, 35}, {0x74, 36}, {0x75, 37}, {0x76, 38},
    {0x77, 39}, {0x78, 40}, {0x79, 41}, {0x7A, 42}, {0x7B, 43},
    // keypad digits and the navigation keys the keypad gives without Num Lock
    {0x60, 95}, {0x61, 96}, {0x62, 97}, {0x63, 98}, {0x64, 99}, {0x65, 100}, {0x66, 101},
    {0x67, 102}, {0x68, 103}, {0x69, 104},
    {0x2D, 95}, {0x23, 96}, {0x28, 97}, {0x22, 98}, {0x25, 99}, {0x0C, 100}, {0x27, 101},
    {0x24, 102}, {0x26, 103}, {0x21, 104},
    // keypad operators
    {0x6B, 91}, {0x6E, 92}, {0x2E, 92}, {0x6F, 93}, {kExt | 0xBF, 93}, {0x6A, 94},
    {kExt | 0x0D, 105}, {0x6D, 106},
    // the rest of the main block
    {0x12, 0}, {0x11, 1}, {0x10, 2}, {0xDE, 3}, {0xDC, 4}, {0x14, 5}, {0xBC, 6}, {0xBD, 7},
    {0xBB, 8}, {0x1B, 9}, {0xDB, 10}, {kExt | 0x90, 11}, {0xBE, 12}, {0xDD, 13}, {0xBA, 14},
    {0xBF, 15}, {0xC0, 17}, {0x08, 18}, {kExt | 0x2E, 19}, {0x0D, 20}, {0x20, 21}, {0x09, 22},
    {kExt | 0x23, 23}, {kExt | 0x24, 24}, {kExt | 0x2D, 25}, {kExt | 0x22, 26},
    {kExt | 0x21, 27}, {kExt | 0x28, 28}, {kExt | 0x25, 29}, {kExt | 0x27, 30},
    {kExt | 0x26, 31},
    {0x15, 112}, {0x19, 113}, {kExt | 0x12, 114}, {kExt | 0x11, 115},
};
constexpr uint32_t kRowCount = sizeof kKeyRows / sizeof kKeyRows[0];
static_assert(kRowCount == 111);

using KeyTable = std::array<KeyRow, kRowCount>;

// std::sort doesn't keep the order of equal elements, so which of an id's two rows comes first
// isn't fixed. For ids 92 and 95 to 104 this doesn't matter, since both rows lead to the same scan
// code.
KeyTable Sorted(bool byId) {
    KeyTable table;
    std::copy(std::begin(kKeyRows), std::end(kKeyRows), table.begin());
    std::sort(table.begin(), table.end(), [byId](const KeyRow& a, const KeyRow& b) {
        return byId ? a.id < b.id : a.virtualKey < b.virtualKey;
    });
    return table;
}
// Both copies are filled during static initialisation and are constant afterwards, so lookups need
// no lock. Another source file's static initialiser must not rely on them being ready.
const KeyTable g_byVirtualKey = Sorted(false);
const KeyTable g_byId = Sorted(true);

// The US English layout's set-1 scan codes to virtual keys, left and right keys not
// told apart (our own table of that layout; 0 where the layout has no key).
constexpr uint8_t kUsScanToVk[0x80] = {
    0x00, 0x1B, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB, 0x08, 0x09,  // 00
    0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xDB, 0xDD, 0x0D, 0x11, 0x41, 0x53,  // 10
    0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0xBA, 0xDE, 0xC0, 0x10, 0xDC, 0x5A, 0x58, 0x43, 0x56,  // 20
    0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 30
    0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23,  // 40
    0x28, 0x22, 0x2D, 0x2E, 0x2C, 0x00, 0xE2, 0x7A, 0x7B, 0x0C, 0x00, 0x5B, 0x5C, 0x5D, 0x00, 0x00,  // 50
    0x00, 0x00, 0x00, 0x00, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x00,  // 60
    0x15, 0x19, 0x15, 0xC1, 0x00, 0x00, 0x87, 0x00, 0x00, 0x1C, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x00,  // 70
};

// Virtual keys of the keypad that the scan-code table reaches only through the
// navigation keys.
struct VkScan {
    uint8_t virtualKey;
    uint8_t scanCode;
};
// Multiply, add and subtract (0x6A, 0x6B, 0x6D) need no row, since the scan-code table holds them
// directly.
constexpr VkScan kKeypadScans[] = {
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C},
    {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6E, 0x53}, {0x6F, 0x35},
};

// Reverse lookup that returns the lowest matching scan code: Shift (0x10) stands at 0x2A and 0x36
// and gives 0x2A. The key must not be 0, because empty entries hold 0 too and the search would
// stop at 0x55.
uint32_t UsVirtualKeyToScan(uint32_t virtualKey) {
    for (const VkScan& row : kKeypadScans)
        if (row.virtualKey == virtualKey) return row.scanCode;
    for (uint32_t scan = 1; scan < sizeof kUsScanToVk; ++scan)
        if (kUsScanToVk[scan] == virtualKey) return scan;
    return 0;
}

// What the US layout types for a virtual key (the window system's answer without a window).
uint32_t UsVirtualKeyToChar(uint32_t vk) {
    // The virtual keys of digits and letters equal their ASCII codes, letters in upper case, so
    // 0x41 is already 'A'.
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) return vk;
    if (vk >= 0x60 && vk <= 0x69) return '0' + (vk - 0x60);
    switch (vk) {
        // These virtual keys also equal the characters they type: Backspace, Tab, Enter, Escape
        // and Space.
        case 0x08: case 0x09: case 0x0D: case 0x1B: case 0x20: return vk;
        case 0x6A: return '*';
        case 0x6B: return '+';
        case 0x6D: return '-';
        case 0x6E: return '.';
        case 0x6F: return '/';
        case 0xBA: return ';';
        case 0xBB: return '=';
        case 0xBC: return ',';
        case 0xBD: return '-';
        case 0xBE: return '.';
        case 0xBF: return '/';
        case 0xC0: return '`';
        case 0xDB: return '[';
        case 0xDC: return '\\';
        case 0xDD: return ']';
        case 0xDE: return '\'';
        case 0xE2: return '\\';
        default: return 0;
    }
}

constexpr uint32_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkCapital = 0x14;
constexpr uint32_t kVkSpace = 0x20, kVkRight = 0x27, kVkSnapshot = 0x2C;

}  // namespace

uint32_t OsInputScanToUsVirtualKey(uint32_t scanCode) {
    // The table covers codes below 0x80; a message can carry up to 0xFF, so the bound keeps the
    // read inside it.
    return scanCode < sizeof kUsScanToVk ? kUsScanToVk[scanCode] : 0;
}

uint32_t OsInputKeyFromMessage(uintptr_t wparam, intptr_t lparam) {
    // Print Screen is told by its virtual key because it has no row in the table; through its scan
    // code it would end as OsKeyNone.
    if (wparam == kVkSnapshot) return OsKeyPrintScreen;
    // The id comes from the scan code, not from wparam, which follows the current layout. Scan
    // code 0x10 gives 0x51 and id 81 even where that key types A.
    const uint32_t scan = (static_cast<uint32_t>(lparam) >> 16) & 0xFF;
    uint32_t vk = OsInputScanToUsVirtualKey(scan);
    // Bit 24 of lparam marks an extended key. Scan code 0x53 gives 0x2E, which is id 92 without
    // the bit and id 19 with it.
    if (lparam & (1 << 24)) vk |= kExt;
    const auto* row = std::lower_bound(g_byVirtualKey.begin(), g_byVirtualKey.end(), vk,
                                       [](const KeyRow& r, uint32_t key) { return r.virtualKey < key; });
    // The search returns the first row that isn't smaller, so equality has to be checked: Scroll
    // Lock's 0x91 has no row and would otherwise take the next one, 0xBA, and answer 14.
    return row != g_byVirtualKey.end() && row->virtualKey == vk ? row->id : OsKeyNone;
}

uint32_t OsInputKeyToChar(uint32_t keyId) {
    const auto* row = std::lower_bound(g_byId.begin(), g_byId.end(), keyId,
                                       [](const KeyRow& r, uint32_t id) { return r.id < id; });
    // Some ids within the range have no row either, such as Print Screen (16), so the id found is
    // compared as well.
    if (row == g_byId.end() || row->id != keyId) return 0;
    const uint32_t vk = row->virtualKey & ~kExt;
    const uint32_t extended = (row->virtualKey & kExt) ? 0x100 : 0;
    // The extended mark travels as 0x100 beside the scan code. Keypad Enter (id 105) is stored as
    // extended 0x0D, whose scan code is 0x1C, so 0x11C is asked for.
    return OsInputWindowOps().scanToChar(UsVirtualKeyToScan(vk) | extended);
}

uint32_t OsInputUsScanToChar(uint32_t scanCode) {
    // The mask drops the extended mark, so 0x11C is read as 0x1C and gives 13, the same as the
    // main Enter key.
    return UsVirtualKeyToChar(OsInputScanToUsVirtualKey(scanCode & 0xFF));
}

// Alt, Ctrl and Shift map to the virtual keys that don't tell left from right, so either side
// counts as held.
bool OsInputIsKeyDownAsync(uint32_t keyId) {
    uint32_t vk = 0;
    switch (keyId) {
        case OsKeyAlt: vk = kVkMenu; break;
        case OsKeyCtrl: vk = kVkControl; break;
        case OsKeyShift: vk = kVkShift; break;
        case OsKeySpace: vk = kVkSpace; break;
        case OsKeyRight: vk = kVkRight; break;
        default: ED_ASSERT_MSG(false, "Key has no asynchronous state");
    }
    return OsInputWindowOps().keyDownAsync(vk);
}

bool OsInputIsShiftDown(uint32_t keyId) {
    // The id only guards the call; the key asked about is fixed.
    ED_ASSERT_MSG(keyId == OsKeyShift, "Key is not Shift");
    return OsInputWindowOps().keyDownSync(kVkShift);
}

bool OsInputIsKeyToggled(uint32_t keyId) {
    ED_ASSERT_MSG(keyId == OsKeyCapsLock, "Key is not Caps Lock");
    return OsInputWindowOps().keyToggled(kVkCapital);
}

// Stops at the first key that isn't held. With the empty operations table the first query already
// answers false, so the chord can't be reported without a window layer.
bool OsInputKeyChordHeld() {
    // Each key asked on its own, as the hardware has it at this moment.
    return OsInputIsKeyDownAsync(OsKeyAlt) && OsInputIsKeyDownAsync(OsKeyCtrl) &&
           OsInputIsKeyDownAsync(OsKeyShift) && OsInputIsKeyDownAsync(OsKeySpace) &&
           OsInputIsKeyDownAsync(OsKeyRight);
}
