// The UI-element sink: candidate lists and reading information that text services
// let the program draw, posted as candidate and reading blocks.
#include <algorithm>

#include "base/core/mem.h"
#include "platform/input/imeinput.h"
#include "platform/textstore/ctfframework.h"
#include "platform/textstore/ctfmanager.h"
#include "platform/textstore/ctfmanager_internal.h"
#include "platform/textstore/ctfmanager_state.h"

namespace {

constexpr uint32_t kPageMax = 10;
constexpr uint32_t kCandidateUnits = 255;
constexpr uint32_t kPageIndexChanged = 8;

// The low ten bits of a language id are the primary language and the bits above them the
// sublanguage. 0x0804 splits into 4 and 0x0800, so Simplified Chinese is vertical unless the
// element carries the horizontal candidate GUID. 0x0404 has another sublanguage and 0x0411 gives
// 17, and both are vertical. A failed lookup counts as horizontal.
bool VerticalFor(const CtfUiElement& element) {
    uint16_t language = 0;
    if (CtfGetFramework()->CurrentLanguage(&language) < 0) return false;
    const uint16_t primary = language & 0x3FF;
    if (primary == 4 && (language & 0xFC00) == 0x0800) return !(element.guid == CtfCandidateHorizontalChs);
    return primary == 4 || primary == 17;
}

// Pages of 10 when one of the input method's own pages holds 10 or more, else 9.
void Repage(uint32_t id, const CtfUiElement& element) {
    const std::vector<uint32_t>& starts = element.pageStarts;
    uint32_t size = 9;
    uint32_t total = 0;
    for (size_t i = 0; i < starts.size() && total < element.count; ++i) {
        // The last page runs to the end of the list. With 25 candidates and starts 0, 9, 18 the
        // pages hold 9, 9 and 7, so the size stays 9; starts 0, 10, 20 make it 10.
        const uint32_t next = i + 1 < starts.size() ? starts[i + 1] : element.count;
        // A start that runs backwards counts as an empty page, since the unsigned subtraction
        // would wrap.
        const uint32_t held = next > starts[i] ? next - starts[i] : 0;
        if (held >= kPageMax) size = kPageMax;
        total += held;
    }
    std::vector<uint32_t> index;
    for (uint32_t start = 0; start < element.count; start += size) index.push_back(start);
    CtfGetFramework()->SetPageIndex(id, index);
}

void* CandidateBlock(const CtfUiElement& element) {
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(ImeCandidateBlockSize, 2));
    const uint32_t count = element.count;
    uint32_t pageStart = 0, pageEnd = count;
    // A current page beyond the known starts leaves the range at the whole list. The min and clamp
    // keep pageStart <= pageEnd <= count, so the subtraction below cannot wrap.
    if (element.currentPage < element.pageStarts.size()) {
        pageStart = std::min(element.pageStarts[element.currentPage], count);
        if (element.currentPage + 1 < element.pageStarts.size()) {
            pageEnd = std::clamp(element.pageStarts[element.currentPage + 1], pageStart, count);
        }
    }
    uint32_t taken = std::min(pageEnd - pageStart, kPageMax);
    // The count and the string vector are separate members, so the vector's own size must also
    // bound the indexing below.
    taken = std::min<uint32_t>(taken, static_cast<uint32_t>(
                                          element.candidates.size() > pageStart ? element.candidates.size() - pageStart : 0));
    auto* units = reinterpret_cast<char16_t*>(block + sizeof(ImeCandidateHead));
    uint32_t used = 0;
    for (uint32_t i = 0; i < taken; ++i) {
        const std::u16string& s = element.candidates[pageStart + i];
        // Copying ends at the first unit of 0x20 or below, so "ab cd" goes out as "ab". With the
        // 255-unit cap and the terminator, ten candidates fill at most 2560 units.
        uint32_t n = 0;
        while (n < s.size() && n < kCandidateUnits && s[n] > 0x20) ++n;
        std::copy(s.data(), s.data() + n, units + used);
        used += n;
        units[used++] = 0;
    }
    // The head is built last because it carries the byte length of the packed strings. Its sixth
    // field never drops below 9: 7 strings taken give 9, 10 give 10.
    const ImeCandidateHead head = {g_ctf.vertical ? 1u : 0u, count, g_ctf.label ? 1u : 0u,
                                   element.hasSelection ? element.selection : 0xFFFFFFFF, pageStart,
                                   std::max(taken, 9u), taken, used * 2};
    MemCopy(block, &head, sizeof head);
    return block;
}

// Each character takes a four-byte entry and sits in its first half, so three characters add 12
// bytes after the head. Without a string the block is the head alone.
void* ReadingBlock(const CtfUiElement& element) {
    const uint32_t count = element.hasString ? static_cast<uint32_t>(element.string.size()) : 0;
    // This flag is 1 for horizontal, the reverse of the first field in the candidate head.
    const ImeReadingHead head = {element.vertical ? 0u : 1u, count,
                                 element.hasErrorIndex ? element.errorIndex : 0xFFFFFFFF, 4 * count};
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(sizeof head + 4 * size_t{count}, 2));
    MemCopy(block, &head, sizeof head);
    auto* entries = reinterpret_cast<uint16_t*>(block + sizeof head);
    for (uint32_t i = 0; i < count; ++i) entries[2 * i] = element.string[i];
    return block;
}

}  // namespace

void CtfBeginUiElement(uint32_t id, bool* show) {
    if (!show) return;
    *show = true;
    if (!g_ctf.available || g_ctf.ownUi) return;
    CtfUiElement element;
    if (!CtfGetFramework()->UiElement(id, &element)) return;
    g_ctf.elementId = id;
    if (element.kind == CtfElementKind::CandidateList) {
        *show = false;
        g_ctf.vertical = VerticalFor(element);
        // CtfEndUiElement counts this down and posts the close only at zero, so overlapping lists
        // share one close.
        ++g_ctf.openCount;
    } else if (element.kind == CtfElementKind::Reading) {
        *show = false;
    }
}

void CtfUpdateUiElement(uint32_t id) {
    if (!g_ctf.available || g_ctf.ownUi) return;
    CtfFramework* fw = CtfGetFramework();
    CtfUiElement element;
    if (!fw->UiElement(id, &element)) return;
    if (element.kind == CtfElementKind::CandidateList) {
        g_ctf.elementId = id;
        if (element.updatedFlags & kPageIndexChanged) {
            Repage(id, element);
            // Repage has just replaced the page index, so the element is fetched again; the block
            // would otherwise be cut by the old page starts.
            if (!fw->UiElement(id, &element)) return;
        }
        // The first block after a close goes out as the first update, and later ones as plain
        // updates until CtfEndUiElement clears the flag.
        CtfPostBlock(g_ctf.window, g_ctf.shown ? CtfMsgCandidateUpdate : CtfMsgCandidateFirst,
                     CandidateBlock(element));
        g_ctf.shown = true;
    } else if (element.kind == CtfElementKind::Reading) {
        g_ctf.reading = true;
        CtfPostBlock(g_ctf.window, CtfMsgReading, ReadingBlock(element));
    }
}

void CtfEndUiElement(uint32_t id) {
    if (!g_ctf.available || g_ctf.ownUi) return;
    CtfUiElement element;
    if (!CtfGetFramework()->UiElement(id, &element)) return;
    if (element.kind == CtfElementKind::CandidateList) {
        // An end with no counted begin posts nothing and keeps the count from passing below zero.
        if (!g_ctf.openCount) return;
        if (--g_ctf.openCount == 0) {
            g_ctf.shown = false;
            CtfPostBlock(g_ctf.window, CtfMsgCandidateClose, nullptr);
        }
    } else if (element.kind == CtfElementKind::Reading) {
        g_ctf.reading = false;
        CtfPostBlock(g_ctf.window, CtfMsgReadingClose, nullptr);
    }
}
