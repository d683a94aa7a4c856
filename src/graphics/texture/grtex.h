// Texture objects: every HGrTexture handle leads to a small CGrTexture that points at
// shared texture data, an id object of type 11 the back ends know only by its id.
// Data is 2D or cube; the object here works on either through CIGrTextureData.
// Also the back-end callbacks that serve any texture id and the order of fallback
// pixel formats offered to the back ends. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "graphics/id/grid.h"
#include "image/format/imgfmt.h"

using HGrTexture = Handle;
constexpr uint32_t GrTextureAccess = HandleKey("grtx");

// Texture flags shared by 2D and cube data.
enum : uint32_t {
    GrTexFlagHandOver = 0x1,      // creation only: the caller's pixel block is handed over
    GrTexFlagResident = 0x2,      // CPU pixels are never dropped
    GrTexFlagCursor = 0x4,        // 32 x 32 cursor image
    GrTexFlagBackEnd10 = 0x10,    // set with 0x20, for the back ends
    GrTexFlagSingleLevel = 0x20,
    GrTexFlagModifiable = 0x40,
    GrTexFlagLevelCount = 0x100,  // the creator's level count is used
    GrTexFlagRtOption = 0x200,
    GrTexFlagRenderTarget = 0x10000,
    GrTexFlagReloadable = 0x20000,
};

class CGrTexture;

class CIGrTextureData : public GrIdObject {
public:
    CIGrTextureData() : GrIdObject(GrIdTypeTexture) {}
    virtual void Attach(CGrTexture* texture, uint32_t makeOwner) = 0;
    virtual void Detach(CGrTexture* texture) = 0;
    virtual void DropPixels() {}
    virtual CIGrTextureData* Clone(uint32_t flags) = 0;
    virtual void MakeReady() = 0;
    virtual void GetInfo(ImgSize* size, uint32_t* levelCount, uint32_t* flags) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual ImgFormat GetFormat() = 0;
    virtual uint32_t GetKind() = 0;  // 0 two-dimensional, 2 cube
    virtual uint32_t IsReady() = 0;
    // Nonzero when the caller's object is the only user and the data may be modified.
    virtual uint32_t ReleaseFileEntry() = 0;
    virtual uint32_t SaveToFile(const char16_t* name) = 0;
};

using GrTextureReleaseCallback = void (*)(CGrTexture* texture, void* user);

class CGrTexture : public RefObject {
public:
    CIGrTextureData* data = nullptr;
    GrTextureReleaseCallback releaseCallback = nullptr;
    void* releaseUser = nullptr;

protected:
    ~CGrTexture() override;
};

// The returned object carries one reference for the caller.
CGrTexture* GrTextureWrap(CIGrTextureData* data, uint32_t primary);
void GrTextureSetReleaseCallback(CGrTexture* texture, GrTextureReleaseCallback callback, void* user);
HGrTexture GrTextureDuplicate(HGrTexture texture);
// Call before changing a texture's content: afterwards the object's data is its own.
uint32_t GrTextureMakePrivate(CGrTexture* texture);
// Inline: every part's material checks it on each draw.
extern uint32_t g_grTextureChangeCount;
inline uint32_t GrTextureGetChangeCount() { return g_grTextureChangeCount; }
void GrTextureEnsurePixels(CGrTexture* texture);
uint32_t GrTextureGetKind(CGrTexture* texture);
uint32_t GrTextureIsReady(CGrTexture* texture);
// A handle (one new reference) on the object.
HGrTexture GrTextureHandle(CGrTexture* texture);
// The object behind a handle (fatal when null).
CGrTexture* GrTextureFromHandle(HGrTexture texture);

// The attempt-th format a back end may use for `format`; false (format 23) when
// the order is exhausted.
bool GrTextureFallbackFormat(ImgFormat format, uint32_t attempt, ImgFormat* out);

// Back-end callbacks on texture ids (2D or cube).
void DdiTextureDataDone(uint32_t id);
void DdiGetTextureInfo(uint32_t id, uint32_t size[2], uint32_t* levelCount, uint32_t* flags);
uint32_t DdiGetTextureLevelFormat(uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bitsPerPixel);
uint32_t DdiGetTextureKind(uint32_t id);
uint32_t DdiTextureExists(uint32_t id);
