// The text data object's calls with their result codes.
#include "platform/textstore/ctfdataobject.h"

#include "base/core/mem.h"

void CtfDataObject::SetText(const char16_t* text) {
    // Null or empty text stops after this, so TextBytes is 0 and GetData answers CtfEFail.
    text_.Truncate(0);
    if (!text || !*text) return;
    uint32_t n = 0;
    while (text[n]) ++n;
    // The terminator is copied too: "ab" gives n = 2, three units and a TextBytes of 6.
    MemCopy(text_.AddSpace(n + 1), text, size_t{n + 1} * sizeof(char16_t));
}

// Allocates a block of exactly TextBytes and lets GetDataHere fill it, so both calls share one
// copy path.
CtfResult CtfDataObject::GetData(const CtfFormat& format, CtfMedium* medium) const {
    if (!medium || format.format != CtfClipFormatUnicodeText) return CtfEInvalidArg;
    *medium = {CtfMediumGlobal, nullptr, 0};
    if (!TextBytes()) return CtfEFail;  // nothing to hand out
    medium->block = MEM_ALLOC(TextBytes(), 2);
    medium->bytes = TextBytes();
    const CtfFormat here = {CtfClipFormatUnicodeText, nullptr, format.aspect, format.index, CtfMediumGlobal};
    const CtfResult r = GetDataHere(here, medium);
    if (r < 0) {
        // The medium is cleared after the free, so the caller is not left with a dangling block.
        MemFree(medium->block);
        *medium = {CtfMediumGlobal, nullptr, 0};
    }
    return r;
}

CtfResult CtfDataObject::GetDataHere(const CtfFormat& format, CtfMedium* medium) const {
    if (!medium) return CtfEInvalidArg;
    if (format.format != CtfClipFormatUnicodeText) return CtfDvEClipFormat;
    if (!(medium->medium & CtfMediumGlobal)) return CtfDvETymed;
    if (!medium->block) return CtfEFail;
    // A larger block is accepted, and medium->bytes keeps the caller's size rather than the length
    // of the text.
    if (medium->bytes < TextBytes()) return CtfStgEMediumFull;
    if (TextBytes()) MemCopy(medium->block, text_.Data(), TextBytes());
    return CtfOk;
}

CtfResult CtfDataObject::QueryGetData(const CtfFormat& format) const {
    if (!(format.aspect & CtfAspectContent)) return CtfDvEDvAspect;
    // The medium is a bit mask here, so a request that lists other media besides the memory block
    // still passes.
    if (format.format == CtfClipFormatUnicodeText && (format.medium & CtfMediumGlobal)) return CtfOk;
    return CtfDvETymed;
}

CtfResult CtfDataObject::GetCanonicalFormatEtc(const CtfFormat&, CtfFormat* out) const {
    if (!out) return CtfEInvalidArg;
    // Only the device is written; the other fields of out stay as the caller had them.
    out->device = nullptr;
    return CtfDataSSameFormatEtc;
}

CtfResult CtfDataObjectCreate(const char16_t* text, std::unique_ptr<CtfDataObject>* out) {
    if (!out) return CtfEInvalidArg;
    auto object = std::make_unique<CtfDataObject>();
    object->SetText(text);
    *out = std::move(object);
    return CtfOk;
}
