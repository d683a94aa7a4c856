// Formats, textures, surfaces and buffers of the GL layer: memory copies uploaded on unlock.
#include <vector>

#include "oslayer/d3dgl/d3dgl_internal.h"

namespace {

// Shorthands for the swizzle column below. Z and O feed a constant instead of a channel: {R, R, R,
// O} spreads one stored channel over red, green and blue and reads alpha as one.
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, Z = GL_ZERO, O = GL_ONE;

// The 16-bit formats keep their packing through the reversed GL types; L8, A8 and
// A8L8 are one- and two-channel textures read through swizzles; V8U8 is signed.
const GlFormat formats[] = {
    {D3dFmtA8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}, true, false},
    {D3dFmtX8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, O}, true, true},
    {D3dFmtA4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}, false, false},
    {D3dFmtA1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}, false, false},
    {D3dFmtX1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, O}, false, true},
    {D3dFmtR5G6B5, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, O}, false, true},
    {D3dFmtR32F, GL_R32F, GL_RED, GL_FLOAT, {R, O, O, O}, false, true},
    {D3dFmtA8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}, false, false},
    {D3dFmtL8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, O}, false, true},
    {D3dFmtA8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {Z, Z, Z, R}, false, false},
    {D3dFmtV8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, {R, G, O, O}, false, true},
    {D3dFmtDxt1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {R, G, B, A}, false, false},
    {D3dFmtDxt2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, false, false},
    {D3dFmtDxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, false, false},
    {D3dFmtDxt4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, false, false},
    {D3dFmtDxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, false, false},
};

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#error "S3TC enums missing"
#endif

// Specifies one level of the texture that is bound to target, so the caller must bind it first.
// With null bits GL only allocates the storage and leaves its contents undefined.
void UploadLevel(GLenum target, const GlFormat* gl, CD3dImage* image, uint32_t face, uint32_t level) {
    // The six cube face targets are consecutive enums, so face 2 becomes
    // GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, the positive Y face. A 2D texture ignores face.
    GLenum where = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
    GLsizei w = static_cast<GLsizei>(image->Width(level)), h = static_cast<GLsizei>(image->Height(level));
    const uint8_t* bits = image->levels ? image->Bits(face, level) : nullptr;
    // A zero layout marks the block-compressed rows of the table. GL rejects a size that does not
    // match the block count, so Pitch and Rows have to count in blocks for these formats.
    if (gl->layout == 0) {
        GLsizei size = static_cast<GLsizei>(image->Pitch(level) * image->Rows(level));
        glCompressedTexImage2D(where, static_cast<GLint>(level), gl->internal, w, h, 0, size, bits);
        return;
    }
    // Unpacking state belongs to the context, so it is set before each upload. GL then reads rows
    // padded to four bytes, and the memory copy must be padded alike: an L8 level 5 texels wide
    // takes 8 bytes a row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(where, static_cast<GLint>(level), static_cast<GLint>(gl->internal), w, h, 0, gl->layout, gl->type,
                 bits);
}

// Creates the GL texture and uploads every face and level of the memory image. The binding found
// on entry is put back, so code that relies on the bound texture does not notice the upload.
void MakeTexture(GLenum target, const GlFormat* gl, CD3dImage* image, GLuint* name) {
    glGenTextures(1, name);
    GLint old = 0;
    glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &old);
    glBindTexture(target, *name);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far above a short chain and would leave the texture incomplete
    // for mipmapped filters. With 3 levels the maximum is 2.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(image->levels - 1));
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, gl->swizzle);
    for (uint32_t face = 0; face < image->faces; ++face)
        for (uint32_t level = 0; level < image->levels; ++level) UploadLevel(target, gl, image, face, level);
    glBindTexture(target, static_cast<GLuint>(old));
}

}  // namespace

// Returns null for a format that the table lacks. The depth formats are among those and are
// recognised by GlDepthFormat instead. The pointer is into a static table, so textures may keep
// it.
const GlFormat* GlFormatOf(D3dFormat format) {
    for (const GlFormat& f : formats)
        if (f.format == format) return &f;
    return nullptr;
}

bool GlDepthFormat(D3dFormat format) { return format == D3dFmtD24S8 || format == D3dFmtD16; }

// Textures.

template <class Base, GLenum Target>
template <class... Size>
CGlTextureOf<Base, Target>::CGlTextureOf(CGlDevice* d, const GlFormat* f, uint32_t usage, D3dPool pool, Size... size)
    : Base(nullptr, size..., usage, f->format, pool), device(d), gl(f) {
    // This reference keeps the device alive until the destructor has deleted the GL texture.
    device->AddRef();
    // An image that is not valid gets no GL texture, hence the test of native in the destructor.
    if (this->Valid()) MakeTexture(Target, gl, &this->image, &this->native);
}

// The device forgets the texture while the object is still whole. Its reference is released last,
// since that may be the one that destroys the device.
template <class Base, GLenum Target>
CGlTextureOf<Base, Target>::~CGlTextureOf() {
    device->ForgetTexture(this);
    if (this->native) glDeleteTextures(1, &this->native);
    device->Release();
}

// Sends the whole written level again from the memory copy, however small the change was. The
// other faces and levels keep their storage, and the previous binding is restored.
template <class Base, GLenum Target>
void CGlTextureOf<Base, Target>::OnLevelWritten(uint32_t face, uint32_t level) {
    GLint old = 0;
    glGetIntegerv(Target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &old);
    glBindTexture(Target, this->native);
    UploadLevel(Target, gl, &this->image, face, level);
    glBindTexture(Target, static_cast<GLuint>(old));
}

// Expresses the level-of-detail limit as GL's base level: with lod 2, sampling starts at level 2
// and the larger levels stay stored but unused. Nothing is uploaded.
template <class Base, GLenum Target>
void CGlTextureOf<Base, Target>::OnLodChanged() {
    GLint old = 0;
    glGetIntegerv(Target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &old);
    glBindTexture(Target, this->native);
    glTexParameteri(Target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(this->lod));
    glBindTexture(Target, static_cast<GLuint>(old));
}

// The member templates are defined in this source file, so the classes used elsewhere have to be
// instantiated here.
template class CGlTextureOf<CD3dMemTexture, GL_TEXTURE_2D>;
template class CGlTextureOf<CD3dMemCubeTexture, GL_TEXTURE_CUBE_MAP>;
// Instantiating a class does not instantiate its constructor templates, so each argument list is
// named separately. The 2D texture passes three sizes after the pool, the cube texture two.
template CGlTexture::CGlTextureOf(CGlDevice*, const GlFormat*, uint32_t, D3dPool, uint32_t, uint32_t, uint32_t);
template CGlCubeTexture::CGlTextureOf(CGlDevice*, const GlFormat*, uint32_t, D3dPool, uint32_t, uint32_t);

// Surfaces of their own: render targets and depth live in GL textures only.

CGlSurface::CGlSurface(CGlDevice* d, uint32_t width, uint32_t height, D3dFormat format, uint32_t usage, D3dPool pool,
                       bool holds)
    : CD3dMemSurface(nullptr, width, height, format, usage, pool,
                     pool == D3dPoolSystemMem || !(usage & (D3dUsageRenderTarget | D3dUsageDepthStencil))),
      device(d), holdsDevice(holds) {
    // A surface made with holds false takes no reference. The destructor tests the same flag, so
    // AddRef and Release stay paired.
    if (holdsDevice) device->AddRef();
    // A system memory surface lives only in its memory copy. Its native name is not generated
    // here, and the destructor checks for that.
    if (pool == D3dPoolSystemMem) return;
    GLint old = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
    glGenTextures(1, &native);
    glBindTexture(GL_TEXTURE_2D, native);
    // There is a single level. Without this limit GL's default mipmapped filter would treat the
    // texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    // Null data allocates storage with undefined contents until something is drawn or cleared. The
    // layout and type must still suit a depth format, or GL refuses the call.
    if (format == D3dFmtD24S8)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, w, h, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    else if (format == D3dFmtD16)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old));
}

CGlSurface::~CGlSurface() {
    if (native) glDeleteTextures(1, &native);
    if (holdsDevice) device->Release();
}

// Buffers.

template <class Base>
template <class Kind>
CGlBufferOf<Base>::CGlBufferOf(CGlDevice* d, uint32_t size, uint32_t usage, Kind kind, D3dPool pool)
    : Base(nullptr, size, usage, kind, pool), device(d) {
    device->AddRef();
    glGenBuffers(1, &this->native);
    // The copy target is used because it is not part of vertex array state. Binding an index
    // buffer to its usual target would change whichever vertex array is bound.
    glBindBuffer(GL_COPY_WRITE_BUFFER, this->native);
    // The store is created at full size from the memory copy, so later writes can update ranges
    // within it.
    glBufferData(GL_COPY_WRITE_BUFFER, size, this->data.bytes.data(), GL_DYNAMIC_DRAW);
}

// The GL buffer goes first, while the device is certain to be alive.
template <class Base>
CGlBufferOf<Base>::~CGlBufferOf() {
    glDeleteBuffers(1, &this->native);
    device->Release();
}

// Uploads the bytes from begin up to but not including end: begin 64 and end 96 send 32 bytes.
// After a discard, bytes outside that range are undefined in the GL buffer until written.
template <class Base>
void CGlBufferOf<Base>::OnWritten(uint32_t begin, uint32_t end, bool discard) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, this->native);
    // A discarding lock orphans the old storage so draws still using it are not waited for.
    if (discard)
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(this->data.bytes.size()), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_COPY_WRITE_BUFFER, begin, end - begin, this->data.bytes.data() + begin);
}

// As with the textures, both the classes and their constructor templates are instantiated here.
// The fourth argument differs: a number for vertex buffers, a format for index buffers.
template class CGlBufferOf<CD3dMemVertexBuffer>;
template class CGlBufferOf<CD3dMemIndexBuffer>;
template CGlVertexBuffer::CGlBufferOf(CGlDevice*, uint32_t, uint32_t, uint32_t, D3dPool);
template CGlIndexBuffer::CGlBufferOf(CGlDevice*, uint32_t, uint32_t, D3dFormat, D3dPool);
