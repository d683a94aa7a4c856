// CtfDataObject: a range of the store's text handed to text services as Unicode
// text (clipboard format 13) in a memory block, as the framework's data-object calls
// ask for it. The object owns its copy of the text; a block that GetData hands out
// belongs to the caller, who frees it with MemFree. Game thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "base/containers/array.h"
#include "platform/textstore/ctftypes.h"

struct CtfFormat {
    uint32_t format;  // clipboard format
    const void* device;  // target device, or null
    uint32_t aspect;
    int32_t index;
    uint32_t medium;  // bit 0: a memory block
};

struct CtfMedium {
    uint32_t medium;
    void* block;     // MemAlloc block
    uint32_t bytes;  // its size
};

class CtfDataObject {
public:
    // The text's copy with its terminator; an empty or missing text leaves none.
    void SetText(const char16_t* text);
    CtfResult GetData(const CtfFormat& format, CtfMedium* medium) const;
    CtfResult GetDataHere(const CtfFormat& format, CtfMedium* medium) const;
    CtfResult QueryGetData(const CtfFormat& format) const;
    CtfResult GetCanonicalFormatEtc(const CtfFormat& in, CtfFormat* out) const;
    CtfResult SetData() const { return CtfENotImpl; }
    CtfResult EnumFormatEtc() const { return CtfENotImpl; }
    CtfResult DAdvise() const { return CtfENotImpl; }
    CtfResult DUnadvise() const { return CtfENotImpl; }
    CtfResult EnumDAdvise() const { return CtfENotImpl; }
    // The text's size in bytes with its terminator; 0 without text.
    uint32_t TextBytes() const { return text_.Count() * sizeof(char16_t); }

private:
    TArray<char16_t> text_;
};

CtfResult CtfDataObjectCreate(const char16_t* text, std::unique_ptr<CtfDataObject>* out);
