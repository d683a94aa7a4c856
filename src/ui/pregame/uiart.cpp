/*
 * Draws the framed art behind control entries, choosing the image from the highlight and status
 * flags, and opens web pages. A table entry is opened directly, while an address string is
 * broadcast and opened by whoever passes the payload to UiOpenUrlHeard.
 */
#include "ui/pregame/uiart.h"

#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "frame/content/frcontent.h"
#include "platform/os/osurl.h"

uint32_t UiArtFile(uint32_t highlight, uint32_t status) {
    // Tested first, as either single test below would also match when both flags are set.
    if (highlight && status) return UiArtBothFile;
    if (highlight) return UiArtHighlightFile;
    return status ? UiArtStatusFile : 0;
}

void UiArtDraw(FrameId frame, const float rect[4], uint32_t kind, uint32_t highlight, uint32_t status, HGrModel* out) {
    ED_ASSERT_MSG(kind < FrameLayerCount, "UiArtDraw: kind out of range");
    // Cleared before the early return, so the caller never reads a stale handle.
    if (out) *out = nullptr;
    const uint32_t file = UiArtFile(highlight, status);
    if (!file) return;
    const float r[4] = {rect[0] - 2, rect[1] - 2, rect[2] + 2, rect[3] + 2};
    char16_t name[3];
    FileIdToName(file, name);
    const uint32_t size[2] = {32, 32};
    FrameSetLayerNineGridThirds(frame, r, name, size, 7, 0, kind, out);
}

void UiOpenUrl(uint32_t entry) {
    ED_ASSERT_MSG(entry >= 1 && entry < OsUrlRows, "UiOpenUrl: entry out of range");
    OsUrlOpenIndex(entry);
}

void UiOpenUrlString(const char* address) {
    ED_ASSERT(address);
    FrNotify(UiNotifyOpenUrl, const_cast<char*>(address), nullptr);
}

void UiOpenUrlHeard(const void* payload) {
    const auto* address = static_cast<const char*>(payload);
    // A null or empty address is ignored.
    if (address && *address) OsUrlOpen(address);
}
