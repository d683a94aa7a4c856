// The 2D texture data and the engine-wide state its files share.
#pragma once
#include <cstdint>
#include <deque>

#include "graphics/texture/grtex2d.h"

struct GrTexFileEntry;
struct GrTexOp;

class CGrTex2dData final : public CIGrTextureData {
public:
    explicit CGrTex2dData(uint32_t flags);
    ~CGrTex2dData() override;

    void Attach(CGrTexture* texture, uint32_t makeOwner) override;
    void Detach(CGrTexture* texture) override;
    void DropPixels() override;
    CIGrTextureData* Clone(uint32_t flags) override;
    void MakeReady() override;
    void GetInfo(ImgSize* size, uint32_t* levelCount, uint32_t* flags) override;
    uint32_t GetFlags() override { return flags; }
    ImgFormat GetFormat() override;
    uint32_t GetKind() override { return 0; }
    uint32_t IsReady() override { return loaded && queue.empty(); }
    uint32_t ReleaseFileEntry() override;
    uint32_t SaveToFile(const char16_t* name) override;

    // Sets the content once; `rejected` tells when a handed-over block was copied.
    void Init(ImgImage* pixels, ImgFormat format, const ImgSize* size, uint32_t givenLevels,
              uint32_t requestedLevels, bool handOver, bool* rejected);
    void AddFlags(uint32_t more);
    void Reload(bool now);
    void LoadNow();
    void ReloadIfDropped();
    bool CanRun(const GrTexOp* op) const;
    void MarkChanged();
    void AddDirtyRect(const ImgRect& rect);
    void DirtyAll() { AddDirtyRect({0, 0, size.width, size.height}); }

    ImgImage* pixels = nullptr;
    ImgSize size{0, 0};
    ImgRect dirty{};
    bool onDirtyList = false;
    GrTexFileEntry* file = nullptr;
    uint32_t flags;
    ImgFormat format = ImgFormatNone;
    uint32_t levelCount = 0;
    uint32_t attachCount = 0;
    CGrTexture* owner = nullptr;
    uint32_t loaded = 0;
    uint32_t stale = 0;
    uint32_t enabled = 1;
    std::deque<GrTexOp*> queue;
    bool onPendingList = false;
};

enum : uint32_t { GrTexOpAdjust = 1, GrTexOpBlt = 3, GrTexOpCopy = 4, GrTexOpRemoveLevel = 7, GrTexOpUnpack = 8 };

struct GrTexOp {
    uint32_t kind;
    CGrTex2dData* target;
    CGrTex2dData* source;  // holds a reference
    float colour[5];
    ImgPoint dstPoint;
    ImgRect srcRect;
    uint32_t levelOffset;
    uint32_t bltFlags;
    uint32_t arg;  // notify or variant
};

// File cache (grtex2dfile.cpp).
bool GrTexFileLoad(GrTexFileEntry* entry, bool force, uint32_t* bytes);
void GrTexFileDestroy(GrTexFileEntry* entry);
bool GrTexFileHasOpenFile(const GrTexFileEntry* entry);
void GrTexFileQueue(GrTexFileEntry* entry);
bool GrTexFileStreaming(const GrTexFileEntry* entry);
void GrTexFileForget(GrTexFileEntry* entry);  // out of the name table only
void GrTexStream();
// The 4 x 4 transparent "DXT1" shown for missing or broken content.
const uint8_t* GrTexFailureBlock();
void GrTexFileFail(CGrTex2dData* data, const char* message, const char16_t* name);
// A file name as messages show it: archive ids as "%#08x", paths as they are.
void GrTexShownName(const char16_t* name, char16_t out[260]);
// One level (or, with no source, the failure block) into a back end's memory.
void GrTexBltLevel(void* dst, uint32_t dstFormat, uint32_t dstPitch, const void* src, ImgFormat format,
                   const ImgSize* size, uint32_t level, const char16_t* caller);
// The size rules for textures; a message (with '%S' for the name) or null.
const char* GrTexSizeProblem(const ImgSize* size);

// Operations (grtex2dops.cpp).
void GrTexRunOp(GrTexOp* op);
void GrTexRunQueue(CGrTex2dData* data, bool force);
void GrTexQueue(GrTexOp* op);
void GrTexDropOp(GrTexOp* op);
bool GrTexBudgetLeft();
void GrTexPendingRemove(CGrTex2dData* data);
void GrTexDirtyRemove(CGrTex2dData* data);
// Converts caller pixels into the data at a point (allocating its pixels first).
void GrTexBltMemory(CGrTex2dData* target, const ImgImage* pixels, ImgFormat format, const ImgSize* size,
                    uint32_t levelCount, ImgPoint dstPoint, const ImgRect* srcRect);
// Whole-content copy from another data (also what a clone runs).
void GrTexCopyFrom(CGrTex2dData* target, CGrTex2dData* source);

CGrTex2dData* GrTex2dFromHandle(HGrTexture texture, CGrTexture** object);
uint32_t GrTex2dLiveCount();
