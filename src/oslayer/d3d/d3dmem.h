// Resources kept in memory, on which both implementations build: every texture
// level, surface and buffer has its bytes here, locks hand out pointers into them and
// unlocks tell the implementation what was written. A call sink, when set, receives
// each call as a line and may answer it with an injected result (the recording
// implementation). Same thread rules as the seam (oslayer/d3d/d3d9.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "oslayer/d3d/d3d9.h"
#include "oslayer/d3d/d3dformat.h"

// Receives calls as text; answers D3dOk or the result to return instead.
class CD3dCallSink {
public:
    virtual D3dResult Call(const std::string& line) = 0;
    virtual uint32_t NextId() = 0;
protected:
    ~CD3dCallSink() = default;
};
// printf-style line builder for sinks.
std::string D3dLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Levels x faces of one format, with lock bookkeeping.
class CD3dImage {
public:
    bool Init(D3dFormat format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces);
    D3dResult Lock(uint32_t face, uint32_t level, const D3dRect* rect, D3dLockedRect* locked);
    bool Unlock(uint32_t face, uint32_t level);  // false when it was not locked
    uint8_t* Bits(uint32_t face, uint32_t level) { return bytes_[face * levels + level].data(); }
    uint32_t Pitch(uint32_t level) const { return D3dFormatPitch(layout_, Width(level)); }
    uint32_t Rows(uint32_t level) const { return D3dFormatRows(layout_, Height(level)); }
    uint32_t Width(uint32_t level) const { return D3dLevelSize(width, level); }
    uint32_t Height(uint32_t level) const { return D3dLevelSize(height, level); }
    const D3dFormatLayout& Layout() const { return layout_; }

    D3dFormat format = D3dFmtUnknown;
    uint32_t width = 0, height = 0, levels = 0, faces = 0;
private:
    D3dFormatLayout layout_{};
    std::vector<std::vector<uint8_t>> bytes_;
    std::vector<uint8_t> locked_;
};

// What an implementation attaches to a texture: told of written levels.
class CD3dLevelOwner {
public:
    virtual void OnLevelWritten(uint32_t face, uint32_t level) = 0;
    uint32_t native = 0;  // the implementation's object name
protected:
    ~CD3dLevelOwner() = default;
};

// What textures and cube textures share: the levels, pool, level of detail and priority.
template <class Interface>
class CD3dMemTextureOf : public Interface, public CD3dLevelOwner {
public:
    CD3dMemTextureOf(CD3dCallSink* sink, const char* kind, uint32_t width, uint32_t height, uint32_t levels,
                     uint32_t faces, uint32_t usage, D3dFormat format, D3dPool pool);
    bool Valid() const { return image.levels != 0; }

    uint32_t GetLevelCount() override { return image.levels; }
    uint32_t SetLOD(uint32_t level) override;
    uint32_t GetLOD() override { return lod; }
    uint32_t SetPriority(uint32_t priority) override;
    void PreLoad() override;
    D3dResult GetLevelDesc(uint32_t level, D3dSurfaceDesc* desc) override;
    void OnLevelWritten(uint32_t, uint32_t) override {}
    virtual void OnLodChanged() {}

    CD3dImage image;
    uint32_t usage;
    D3dPool pool;
    uint32_t lod = 0, priority = 0;
    uint32_t id;
    CD3dCallSink* sink;
    const char* kind;  // the name prefix of its log lines
protected:
    D3dResult Lock(uint32_t face, uint32_t level, D3dLockedRect* locked, const D3dRect* rect, uint32_t flags);
    D3dResult Unlock(uint32_t face, uint32_t level);
};

// Texture of a device; levels without memory (render targets) refuse locks.
class CD3dMemTexture : public CD3dMemTextureOf<CD3d9Texture> {
public:
    CD3dMemTexture(CD3dCallSink* sink, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                   D3dFormat format, D3dPool pool)
        : CD3dMemTextureOf(sink, "tex", width, height, levels, 1, usage, format, pool) {}
    D3dResourceType GetType() override { return D3dRtypeTexture; }
    D3dResult GetSurfaceLevel(uint32_t level, CD3d9Surface** surface) override;
    D3dResult LockRect(uint32_t level, D3dLockedRect* locked, const D3dRect* rect, uint32_t flags) override {
        return Lock(0, level, locked, rect, flags);
    }
    D3dResult UnlockRect(uint32_t level) override { return Unlock(0, level); }
    D3dResult AddDirtyRect(const D3dRect* rect) override;
};

class CD3dMemCubeTexture : public CD3dMemTextureOf<CD3d9CubeTexture> {
public:
    CD3dMemCubeTexture(CD3dCallSink* sink, uint32_t edge, uint32_t levels, uint32_t usage, D3dFormat format,
                       D3dPool pool)
        : CD3dMemTextureOf(sink, "cube", edge, edge, levels, D3dCubeFaceCount, usage, format, pool) {}
    D3dResourceType GetType() override { return D3dRtypeCubeTexture; }
    D3dResult LockRect(uint32_t face, uint32_t level, D3dLockedRect* locked, const D3dRect* rect,
                       uint32_t flags) override {
        return Lock(face, level, locked, rect, flags);
    }
    D3dResult UnlockRect(uint32_t face, uint32_t level) override { return Unlock(face, level); }
};

// A surface: a level of a texture (holding a reference on it), or one of its own
// (back buffer, render target, depth, system memory).
class CD3dMemSurface : public CD3d9Surface {
public:
    // Own surface; `withMemory` false for surfaces that only the device draws into.
    CD3dMemSurface(CD3dCallSink* sink, uint32_t width, uint32_t height, D3dFormat format, uint32_t usage,
                   D3dPool pool, bool withMemory);
    // A level of a texture.
    CD3dMemSurface(CD3dCallSink* sink, CD3dUnknown* texture, CD3dLevelOwner* owner, CD3dImage* image,
                   uint32_t face, uint32_t level, uint32_t usage, D3dPool pool);
    ~CD3dMemSurface() override;

    D3dResult GetDesc(D3dSurfaceDesc* desc) override;
    D3dResult LockRect(D3dLockedRect* locked, const D3dRect* rect, uint32_t flags) override;
    D3dResult UnlockRect() override;

    uint32_t Native() const { return owner ? owner->native : native; }
    bool Lockable() const;

    CD3dImage own;
    CD3dImage* image;  // own or the texture's
    CD3dUnknown* texture = nullptr;
    CD3dLevelOwner* owner = nullptr;
    uint32_t face = 0, level = 0;
    uint32_t width, height;
    D3dFormat format;
    uint32_t usage;
    D3dPool pool;
    uint32_t native = 0;
    uint32_t id;
    CD3dCallSink* sink;
};

// Bytes of a vertex or index buffer: a lock hands out a range, the last unlock
// reports the union of the ranges written since the first lock.
class CD3dBytes {
public:
    D3dResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    bool Unlock();  // false when nothing was locked
    std::vector<uint8_t> bytes;
    uint32_t lockCount = 0, dirtyBegin = 0, dirtyEnd = 0;
    bool discard = false, written = false;
};

// Vertex and index buffers alike.
template <class Interface>
class CD3dMemBufferOf : public Interface {
public:
    CD3dMemBufferOf(CD3dCallSink* sink, const char* kind, const D3dBufferDesc& desc);
    D3dResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    D3dResult Unlock() override;
    D3dResult GetDesc(D3dBufferDesc* desc) override;
    // Range [begin, end) written by the locks that just ended; discard: the first
    // of them threw the old contents away.
    virtual void OnWritten(uint32_t, uint32_t, bool) {}

    CD3dBytes data;
    D3dBufferDesc desc;
    uint32_t native = 0;
    uint32_t id;
    CD3dCallSink* sink;
    const char* kind;
};

class CD3dMemVertexBuffer : public CD3dMemBufferOf<CD3d9VertexBuffer> {
public:
    CD3dMemVertexBuffer(CD3dCallSink* sink, uint32_t size, uint32_t usage, uint32_t fvf, D3dPool pool)
        : CD3dMemBufferOf(sink, "vb", {D3dFmtUnknown, usage, pool, size, fvf}) {}
};

class CD3dMemIndexBuffer : public CD3dMemBufferOf<CD3d9IndexBuffer> {
public:
    CD3dMemIndexBuffer(CD3dCallSink* sink, uint32_t size, uint32_t usage, D3dFormat format, D3dPool pool)
        : CD3dMemBufferOf(sink, "ib", {format, usage, pool, size, 0}) {}
};

// A declaration's elements, checked: stream 0, known types, at most 16 elements.
class CD3dMemVertexDecl : public CD3d9VertexDecl {
public:
    static bool Check(const D3dVertexElement* elements);
    explicit CD3dMemVertexDecl(const D3dVertexElement* elements);
    std::vector<D3dVertexElement> elements;  // without the end marker
    uint32_t id = 0;
};
