/*
 * Backs textures, surfaces and buffers with plain byte vectors and does the lock bookkeeping for
 * them. A call on a resource is first announced as a text line to the optional sink; an answer
 * other than D3dOk from it ends a call that returns a D3dResult before anything changes. Locks
 * then hand out pointers straight into the bytes, and a successful unlock of a texture level or a
 * written buffer ends in a virtual hook (OnLevelWritten, OnWritten) through which an
 * implementation learns what to pick up. A surface made from a texture shares that texture's image
 * and lock flags and holds a reference on it.
 */
#include "oslayer/d3d/d3dmem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The count is copied first because refs_ is gone once the object has deleted itself. Objects
// counted this way must therefore come from new.
uint32_t CD3dUnknown::Release() {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Text beyond 511 characters is cut off by vsnprintf, which still ends the buffer with a zero.
std::string D3dLine(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

namespace {

// Without a sink the id is 0; it only serves to name the object in logged lines.
uint32_t NextId(CD3dCallSink* sink) { return sink ? sink->NextId() : 0; }

// With no sink the answer is D3dOk, so callers go on to their own checks and work.
D3dResult Announce(CD3dCallSink* sink, const std::string& line) { return sink ? sink->Call(line) : D3dOk; }

// Rectangles print as l,t,r,b or null.
std::string RectText(const D3dRect* r) {
    return r ? D3dLine("%d,%d,%d,%d", r->left, r->top, r->right, r->bottom) : std::string("null");
}

// Decides whether a lock may succeed. A render target in the default pool gives false, the same
// usage in system memory gives true, and a resource with neither usage flag gives true in any
// pool.
bool HasMemory(uint32_t usage, D3dPool pool) {
    return !(usage & (D3dUsageRenderTarget | D3dUsageDepthStencil)) || pool == D3dPoolSystemMem;
}

}  // namespace

// On refusal levels keeps its initial 0, which is what Valid() and Lockable() test to recognise an
// image without bytes.
bool CD3dImage::Init(D3dFormat f, uint32_t w, uint32_t h, uint32_t l, uint32_t n) {
    if (!D3dFormatLayoutOf(f, &layout_) || w == 0 || h == 0 || w > 16384 || h > 16384) return false;
    uint32_t full = D3dFullChain(w, h);
    // Zero asks for the full chain and a larger count is cut to it: 64 x 16 has 7 levels (64, 32,
    // 16, 8, 4, 2, 1 wide), so both 0 and 10 become 7.
    if (l == 0 || l > full) l = full;
    format = f;
    width = w;
    height = h;
    levels = l;
    faces = n;
    // Levels of one face lie together: with 7 levels, face 2 level 3 is entry 2 * 7 + 3 = 17.
    // locked_ uses the same index.
    bytes_.resize(static_cast<size_t>(levels) * faces);
    locked_.assign(bytes_.size(), 0);
    // Pitch and Rows work from layout_, width and height, so those must be set before this loop
    // runs.
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < levels; ++level)
            bytes_[face * levels + level].assign(static_cast<size_t>(Pitch(level)) * Rows(level), 0);
    return true;
}

// A level of a face takes one lock at a time: a second one fails even if the rectangles do not
// overlap. A null rect means the whole level.
D3dResult CD3dImage::Lock(uint32_t face, uint32_t level, const D3dRect* rect, D3dLockedRect* locked) {
    if (!locked || face >= faces || level >= levels || bytes_.empty()) return D3dErrInvalidCall;
    uint8_t& flag = locked_[face * levels + level];
    if (flag) return D3dErrInvalidCall;
    uint32_t x = 0, y = 0;
    if (rect) {
        uint32_t edge = layout_.unitEdge;
        // The signs are checked before the casts to unsigned. Right and bottom are exclusive and
        // may equal the level size; only left and top must sit on a block edge, as the pointer has
        // to start at a whole block.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<uint32_t>(rect->right) > Width(level) || static_cast<uint32_t>(rect->bottom) > Height(level) ||
            rect->left % edge || rect->top % edge)
            return D3dErrInvalidCall;
        x = rect->left / edge;
        y = rect->top / edge;
    }
    // Set only after the checks, so a refused lock leaves the level free.
    flag = 1;
    locked->pitch = static_cast<int32_t>(Pitch(level));
    // x and y count units, not pixels. With 8-byte blocks and a 64-wide level the pitch is 16 * 8
    // = 128, so a rectangle at 4,8 gives x = 1, y = 2 and offset 2 * 128 + 8 = 264.
    locked->bits = Bits(face, level) + static_cast<size_t>(y) * Pitch(level) + x * layout_.unitBytes;
    return D3dOk;
}

bool CD3dImage::Unlock(uint32_t face, uint32_t level) {
    if (face >= faces || level >= levels || locked_.empty()) return false;
    uint8_t& flag = locked_[face * levels + level];
    if (!flag) return false;
    flag = 0;
    return true;
}

// Textures.

template <class I>
CD3dMemTextureOf<I>::CD3dMemTextureOf(CD3dCallSink* s, const char* k, uint32_t width, uint32_t height,
                                      uint32_t levels, uint32_t faces, uint32_t u, D3dFormat format, D3dPool p)
    : usage(u), pool(p), id(NextId(s)), sink(s), kind(k) {
    // A refused format or size shows up as Valid() being false, so whoever creates a texture
    // checks that afterwards.
    image.Init(format, width, height, levels, faces);
}

template <class I>
uint32_t CD3dMemTextureOf<I>::SetLOD(uint32_t level) {
    Announce(sink, D3dLine("%s%u.SetLOD(%u)", kind, id, level));
    uint32_t old = lod;
    // Only managed textures take a level of detail.
    if (pool != D3dPoolManaged) return 0;
    // A level past the end is clamped to the last one: 9 on a 4-level texture becomes 3. The hook
    // below runs only if the stored value really changed.
    lod = level < image.levels ? level : image.levels - 1;
    if (lod != old) OnLodChanged();
    return old;
}

template <class I>
uint32_t CD3dMemTextureOf<I>::SetPriority(uint32_t p) {
    Announce(sink, D3dLine("%s%u.SetPriority(%u)", kind, id, p));
    uint32_t old = priority;
    priority = p;
    return old;
}

template <class I>
void CD3dMemTextureOf<I>::PreLoad() {
    Announce(sink, D3dLine("%s%u.PreLoad()", kind, id));
}

// Answers without announcing the call; width and height are those of the asked level, not of the
// top one.
template <class I>
D3dResult CD3dMemTextureOf<I>::GetLevelDesc(uint32_t level, D3dSurfaceDesc* desc) {
    if (!desc || level >= image.levels) return D3dErrInvalidCall;
    *desc = {image.format, D3dRtypeSurface, usage, pool, D3dMultiSampleNone, 0, image.Width(level), image.Height(level)};
    return D3dOk;
}

// The flags are only logged: the image does not see them, so a read-only lock is treated like a
// writing one and its unlock also calls OnLevelWritten.
template <class I>
D3dResult CD3dMemTextureOf<I>::Lock(uint32_t face, uint32_t level, D3dLockedRect* locked, const D3dRect* rect,
                                    uint32_t flags) {
    if (D3dResult r = Announce(sink, D3dLine("%s%u.LockRect(%u, %u, %s, 0x%x)", kind, id, face, level,
                                             RectText(rect).c_str(), flags));
        r != D3dOk)
        return r;
    if (!HasMemory(usage, pool)) return D3dErrInvalidCall;
    return image.Lock(face, level, rect, locked);
}

template <class I>
D3dResult CD3dMemTextureOf<I>::Unlock(uint32_t face, uint32_t level) {
    if (D3dResult r = Announce(sink, D3dLine("%s%u.UnlockRect(%u, %u)", kind, id, face, level)); r != D3dOk) return r;
    if (!image.Unlock(face, level)) return D3dErrInvalidCall;
    // The level is already unlocked here, so the hook may lock it again.
    OnLevelWritten(face, level);
    return D3dOk;
}

// The member bodies live in this source file, so the two instantiations other files link against
// have to be made here.
template class CD3dMemTextureOf<CD3d9Texture>;
template class CD3dMemTextureOf<CD3d9CubeTexture>;

D3dResult CD3dMemTexture::GetSurfaceLevel(uint32_t level, CD3d9Surface** surface) {
    // Each successful call makes a new surface with its own id, but surfaces of the same level
    // share the image and so its lock flag. The texture is passed twice: as the object to
    // reference and as the owner to notify.
    if (D3dResult r = Announce(sink, D3dLine("tex%u.GetSurfaceLevel(%u)", id, level)); r != D3dOk) return r;
    if (!surface || level >= image.levels) return D3dErrInvalidCall;
    *surface = new CD3dMemSurface(sink, this, this, &image, 0, level, usage, pool);
    return D3dOk;
}

// Nothing is recorded beyond the line, since written areas are reported as whole levels.
D3dResult CD3dMemTexture::AddDirtyRect(const D3dRect* rect) {
    return Announce(sink, D3dLine("tex%u.AddDirtyRect(%s)", id, RectText(rect).c_str()));
}

// Surfaces.

CD3dMemSurface::CD3dMemSurface(CD3dCallSink* s, uint32_t w, uint32_t h, D3dFormat f, uint32_t u, D3dPool p,
                               bool withMemory)
    : image(&own), width(w), height(h), format(f), usage(u), pool(p), id(NextId(s)), sink(s) {
    // Without memory own.levels stays 0, and Lockable() then refuses locks.
    if (withMemory) own.Init(f, w, h, 1, 1);
}

CD3dMemSurface::CD3dMemSurface(CD3dCallSink* s, CD3dUnknown* tex, CD3dLevelOwner* o, CD3dImage* img, uint32_t f,
                               uint32_t l, uint32_t u, D3dPool p)
    : image(img), texture(tex), owner(o), face(f), level(l), width(img->Width(l)), height(img->Height(l)),
      format(img->format), usage(u), pool(p), id(NextId(s)), sink(s) {
    // image and owner point into the texture, so this reference must last as long as the surface
    // does.
    texture->AddRef();
}

CD3dMemSurface::~CD3dMemSurface() {
    // This may delete the texture together with the image and owner the surface points to. A
    // surface with its own image has no texture.
    if (texture) texture->Release();
}

bool CD3dMemSurface::Lockable() const { return image->levels != 0 && HasMemory(usage, pool); }

D3dResult CD3dMemSurface::GetDesc(D3dSurfaceDesc* desc) {
    if (!desc) return D3dErrInvalidCall;
    *desc = {format, D3dRtypeSurface, usage, pool, D3dMultiSampleNone, 0, width, height};
    return D3dOk;
}

D3dResult CD3dMemSurface::LockRect(D3dLockedRect* locked, const D3dRect* rect, uint32_t flags) {
    if (D3dResult r = Announce(sink, D3dLine("surf%u.LockRect(%s, 0x%x)", id, RectText(rect).c_str(), flags));
        r != D3dOk)
        return r;
    if (!Lockable()) return D3dErrInvalidCall;
    return image->Lock(face, level, rect, locked);
}

D3dResult CD3dMemSurface::UnlockRect() {
    if (D3dResult r = Announce(sink, D3dLine("surf%u.UnlockRect()", id)); r != D3dOk) return r;
    if (!image->Unlock(face, level)) return D3dErrInvalidCall;
    // Tells the texture just as its own unlock would. Surfaces with their own image have no owner
    // to tell.
    if (owner) owner->OnLevelWritten(face, level);
    return D3dOk;
}

// Buffers.

D3dResult CD3dBytes::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
    uint32_t capacity = static_cast<uint32_t>(bytes.size());
    if (!out || offset > capacity) return D3dErrInvalidCall;
    // Size 0 means everything from offset on: of 100 bytes, offset 40 gives 60. An offset equal to
    // the capacity gives an empty range.
    if (size == 0) size = capacity - offset;
    // Comparing with the remainder avoids the overflow that offset + size could have; offset <=
    // capacity was checked above.
    if (size > capacity - offset) return D3dErrInvalidCall;
    if (!(flags & D3dLockReadOnly)) {
        // The first writing lock starts a new range and alone decides discard, even if read-only
        // locks are already open. Later ones widen the range: [0, 16) and [32, 48) are reported as
        // [0, 48).
        if (lockCount == 0 || !written) {
            dirtyBegin = offset;
            dirtyEnd = offset + size;
            discard = (flags & D3dLockDiscard) != 0;
        } else {
            dirtyBegin = offset < dirtyBegin ? offset : dirtyBegin;
            dirtyEnd = offset + size > dirtyEnd ? offset + size : dirtyEnd;
        }
        written = true;
    }
    // Unlike texture levels, buffers may be locked several times at once, and each lock needs its
    // own unlock.
    ++lockCount;
    *out = bytes.data() + offset;
    return D3dOk;
}

bool CD3dBytes::Unlock() {
    if (lockCount == 0) return false;
    --lockCount;
    return true;
}

template <class I>
CD3dMemBufferOf<I>::CD3dMemBufferOf(CD3dCallSink* s, const char* k, const D3dBufferDesc& d)
    : desc(d), id(NextId(s)), sink(s), kind(k) {
    data.bytes.assign(d.size, 0);
}

template <class I>
D3dResult CD3dMemBufferOf<I>::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
    if (D3dResult r = Announce(sink, D3dLine("%s%u.Lock(%u, %u, 0x%x)", kind, id, offset, size, flags)); r != D3dOk)
        return r;
    return data.Lock(offset, size, out, flags);
}

template <class I>
D3dResult CD3dMemBufferOf<I>::Unlock() {
    if (D3dResult r = Announce(sink, D3dLine("%s%u.Unlock()", kind, id)); r != D3dOk) return r;
    if (!data.Unlock()) return D3dErrInvalidCall;
    // Only the last unlock reports, and only if some lock was a writing one. written is cleared
    // first, so a lock taken inside OnWritten starts a fresh range.
    if (data.lockCount == 0 && data.written) {
        data.written = false;
        OnWritten(data.dirtyBegin, data.dirtyEnd, data.discard);
    }
    return D3dOk;
}

template <class I>
D3dResult CD3dMemBufferOf<I>::GetDesc(D3dBufferDesc* out) {
    if (!out) return D3dErrInvalidCall;
    *out = desc;
    return D3dOk;
}

template class CD3dMemBufferOf<CD3d9VertexBuffer>;
template class CD3dMemBufferOf<CD3d9IndexBuffer>;

// Declarations.

bool CD3dMemVertexDecl::Check(const D3dVertexElement* elements) {
    if (!elements) return false;
    // Up to 17 entries are read: 16 elements and the end marker, recognised by stream 0xFF. The
    // marker is tested first, so it may stand at index 16 where an element may not. A list of only
    // the marker passes.
    for (uint32_t i = 0; i <= 16; ++i) {
        const D3dVertexElement& e = elements[i];
        if (e.stream == 0xFF) return true;
        if (i == 16 || e.stream != 0 || D3dDeclTypeSize(e.type) == 0 || e.method != 0) return false;
    }
    return false;
}

// The loop has no bound of its own, so the list must have passed Check().
CD3dMemVertexDecl::CD3dMemVertexDecl(const D3dVertexElement* list) {
    for (const D3dVertexElement* e = list; e->stream != 0xFF; ++e) elements.push_back(*e);
}
