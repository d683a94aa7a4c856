// The store's side of compositions: the composition-owner sink, the display
// attributes of an edit session and the composition block posted after it.
#include <algorithm>

#include "base/core/mem.h"
#include "platform/input/imeinput.h"
#include "platform/textstore/ctfmanager_internal.h"
#include "platform/textstore/ctfstore.h"

namespace {

// Keeps 0 to 5 and folds everything else, negative values included, into 6, so the result always
// fits the byte array.
uint8_t AttributeOf(int32_t value) { return value >= 0 && value <= 5 ? static_cast<uint8_t>(value) : 6; }

}  // namespace

// A start that arrives during a composition is accepted without resetting anything, so attributes
// already gathered for the running one survive.
CtfResult CtfTextStore::OnStartComposition(bool* ok) {
    if (!ok) return CtfEInvalidArg;
    if (!composing_) {
        composing_ = true;
        attrsValid_ = false;
        interim_ = false;
    }
    *ok = true;
    return CtfOk;
}

// Copies the composition's new range out of the document text. Without a new range there is
// nothing to do.
CtfResult CtfTextStore::OnUpdateComposition(int32_t viewStart, int32_t viewLength, bool hasNewRange,
                                            int32_t newStart, int32_t newLength) {
    if (!hasNewRange) return CtfOk;
    const uint32_t document = DocumentLength();
    // Ranges come from the framework: one outside the text changes nothing.
    if (newStart < 0 || newLength < 0 || static_cast<uint32_t>(newStart) > document) return CtfTsEInvalidPos;
    const auto start = static_cast<uint32_t>(newStart);
    // The range lost units at its front, so the caret must not stay behind it. Going from start 2,
    // length 6 to start 5, length 3 moves a caret at 4 up to 5.
    if (newStart > viewStart && newLength < viewLength) caret_ = std::max(caret_, start);
    if (caret_ > document) caret_ = document;
    const uint32_t available = document - start;
    if (static_cast<uint32_t>(newLength) == compLength_ && compLength_ <= available &&
        std::equal(compText_, compText_ + compLength_, text_.Data() + start)) {
        return CtfOk;
    }
    // Limited to 255 units, which leaves room for the terminator, and then to the text that is
    // there: start 8 and length 5 in a text of 10 gives 2 units and an end of 10.
    uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(newLength), CtfMaxComposition);
    length = std::min(length, available);
    MemCopy(compText_, text_.Data() + start, size_t{length} * sizeof(char16_t));
    compText_[length] = 0;
    compLength_ = length;
    compStart_ = start;
    compEnd_ = start + length;
    return CtfOk;
}

// Clips the final range to the text and collapses the composition to an empty one at its end. The
// text itself stays in the document.
CtfResult CtfTextStore::OnEndComposition(int32_t viewStart, int32_t viewLength) {
    const uint32_t document = DocumentLength();
    const uint32_t start = viewStart < 0 ? 0 : std::min(static_cast<uint32_t>(viewStart), document);
    const uint32_t length = viewLength < 0 ? 0 : std::min(static_cast<uint32_t>(viewLength), document - start);
    // An empty final range leaves the caret where it was.
    if (viewLength != 0) caret_ = selEnd_;
    composing_ = false;
    compLength_ = 0;
    compStart_ = compEnd_ = start + length;
    compText_[0] = 0;
    attrsValid_ = false;
    interim_ = false;
    return CtfOk;
}

// Turns each range's property value, an atom, into a GUID and then into a display attribute, and
// stores it per position. A range that cannot be resolved is skipped without stopping the others.
// The block is posted even when there are no ranges, because text or selection may have changed.
void CtfTextStore::OnEndEdit(const CtfPropertyRange* ranges, uint32_t count) {
    CtfFramework* fw = CtfGetFramework();
    for (uint32_t i = 0; ranges && i < count; ++i) {
        const CtfPropertyRange& range = ranges[i];
        int32_t attribute = 0;
        if (range.value.type == CtfVariant::Empty) continue;
        if (range.value.type != CtfVariant::Int32) {
            CtfReport("OnPropAttribChange: Unrecognized Property");
            continue;
        }
        CtfGuid guid;
        if (!fw || fw->GuidFromAtom(static_cast<uint32_t>(range.value.value), &guid) < 0 ||
            fw->DisplayAttribute(guid, &attribute) < 0) {
            continue;
        }
        if (range.length <= 0 || range.start < 0) continue;
        // Added in 64 bits, as start plus length can overflow 32. A range reaching past the end of
        // the composition is skipped whole, not clipped.
        const int64_t end = int64_t{range.start} + range.length;
        if (end > int64_t{compEnd_}) continue;
        // Positions past the per-position array have no attribute kept.
        const auto last = static_cast<uint32_t>(std::min<int64_t>(end, CtfAttributePositions));
        // The index is a position in the document, not in the composition. A range from 250 with
        // length 10 therefore fills 250 to 255 and drops the rest.
        for (auto p = static_cast<uint32_t>(range.start); p < last; ++p) attributes_[p] = AttributeOf(attribute);
        attrsValid_ = true;
    }
    if (!CtfShuttingDown()) PostCompositionBlock();
}

// Packs a snapshot into one allocation: the head, the whole document text with its terminator,
// then the attribute runs. The head holds both byte sizes, which is how a reader finds the parts.
void CtfTextStore::PostCompositionBlock() {
    ImeAttributeRun runs[CtfAttributePositions];
    uint32_t runCount = 0;
    if (attrsValid_) {
        const uint32_t end = std::min(compStart_ + compLength_, CtfAttributePositions);
        for (uint32_t p = compStart_; p < end; ++p) {
            // Neighbouring positions with the same attribute are merged. A composition at 3 with
            // attributes 1, 1, 2, 2 gives the runs {3, 5, 1} and {5, 7, 2}. Each position adds at
            // most one run, so the array cannot overflow.
            if (runCount && runs[runCount - 1].end == p && runs[runCount - 1].attribute == attributes_[p]) {
                runs[runCount - 1].end = p + 1;
            } else {
                runs[runCount++] = {p, p + 1, attributes_[p]};
            }
        }
    }
    const uint32_t textBytes = text_.Count() * sizeof(char16_t);
    const uint32_t runBytes = runCount * sizeof(ImeAttributeRun);
    const ImeCompositionHead head = {selStart_, selEnd_, caret_, composing_ ? 1u : 0u, interim_ ? 1u : 0u,
                                     runCount, textBytes, runBytes};
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(sizeof head + textBytes + runBytes, 0));
    MemCopy(block, &head, sizeof head);
    MemCopy(block + sizeof head, text_.Data(), textBytes);
    // The text can be an odd number of 16-bit units, so the runs may start off a four-byte
    // boundary and are copied as bytes.
    if (runBytes) MemCopy(block + sizeof head + textBytes, runs, runBytes);
    // The block now belongs to CtfPostBlock, which posts it or frees it, so it must not be used
    // after this call.
    CtfPostBlock(window_, CtfMsgComposition, block);
}

void CtfTextStore::TerminateComposition() {
    composing_ = false;
    if (CtfFramework* fw = CtfGetFramework(); fw && attached_) fw->TerminateCompositions();
}

// Creates the context, pushes it and advises the edit sink, in that order, stopping at the first
// failure.
bool CtfTextStore::CtfStoreAttach(uint32_t clientId) {
    CtfFramework* fw = CtfGetFramework();
    if (!fw) return false;
    clientId_ = clientId;
    if (const CtfResult r = fw->CreateContext(clientId, this, &editCookie_); r < 0) {
        CtfReport("CreateContext failed (%d)", r);
        return false;
    }
    // Set as soon as the context exists, so that after a failed push or advise CtfStoreDetach
    // still releases it.
    attached_ = true;
    if (const CtfResult r = fw->PushContext(); r < 0) {
        CtfReport("Push context failed (%d)", r);
        return false;
    }
    if (const CtfResult r = fw->AdviseEditSink(); r < 0) {
        CtfReport("Create TextEditNotifySink Advise failed (%d)", r);
        return false;
    }
    return true;
}

// Releases the context only if one was created; a second call just clears the fields again.
void CtfTextStore::CtfStoreDetach() {
    if (CtfFramework* fw = CtfGetFramework(); fw && attached_) fw->ReleaseContext();
    attached_ = false;
    clientId_ = 0;
    editCookie_ = 0;
}
