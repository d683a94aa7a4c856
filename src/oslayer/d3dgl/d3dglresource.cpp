// Formats, textures, surfaces and buffers of the GL layer: memory copies uploaded on unlock.
#include <vector>

#include "oslayer/d3dgl/d3dgl_internal.h"

namespace {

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

void MakeTexture(GLenum target, const GlFormat* gl, CD3dImage* image, GLuint* name) {
    glGenTextures(1, name);
    GLint old = 0;
    glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &old);
    glBindTexture(target, *name);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(image->levels - 1));
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, gl->swizzle);
    for (uint32_t face = 0; face < image->faces; ++face)
        for (uint32_t level = 0; level < image->levels; ++level) GlUploadLevel(target, gl, image, face, level);
    glBindTexture(target, static_cast<GLuint>(old));
}

}  // namespace

const GlFormat* GlFormatOf(D3dFormat format) {
    for (const GlFormat& f : formats)
        if (f.format == format) return &f;
    return nullptr;
}

bool GlDepthFormat(D3dFormat format) { return format == D3dFmtD24S8 || format == D3dFmtD16; }

void GlUploadLevel(GLenum target, const GlFormat* gl, CD3dImage* image, uint32_t face, uint32_t level) {
    GLenum where = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
    GLsizei w = static_cast<GLsizei>(image->Width(level)), h = static_cast<GLsizei>(image->Height(level));
    const uint8_t* bits = image->levels ? image->Bits(face, level) : nullptr;
    if (gl->layout == 0) {
        GLsizei size = static_cast<GLsizei>(image->Pitch(level) * image->Rows(level));
        glCompressedTexImage2D(where, static_cast<GLint>(level), gl->internal, w, h, 0, size, bits);
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(where, static_cast<GLint>(level), static_cast<GLint>(gl->internal), w, h, 0, gl->layout, gl->type,
                 bits);
}

void GlUploadBuffer(GLuint name, const CD3dBytes& data, uint32_t begin, uint32_t end, bool discard) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // A discarding lock orphans the old storage so draws still using it are not waited for.
    if (discard) glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(data.bytes.size()), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_COPY_WRITE_BUFFER, begin, end - begin, data.bytes.data() + begin);
}

// Textures.

CGlTexture::CGlTexture(CGlDevice* d, const GlFormat* f, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t usage, D3dPool pool)
    : CD3dMemTexture(nullptr, width, height, levels, usage, f->format, pool), device(d), gl(f) {
    device->AddRef();
    if (Valid()) MakeTexture(GL_TEXTURE_2D, gl, &image, &native);
}

CGlTexture::~CGlTexture() {
    device->ForgetTexture(this);
    if (native) glDeleteTextures(1, &native);
    device->Release();
}

void CGlTexture::OnLevelWritten(uint32_t face, uint32_t level) {
    GLint old = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
    glBindTexture(GL_TEXTURE_2D, native);
    GlUploadLevel(GL_TEXTURE_2D, gl, &image, face, level);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old));
}

void CGlTexture::OnLodChanged() {
    GLint old = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
    glBindTexture(GL_TEXTURE_2D, native);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(lod));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old));
}

CGlCubeTexture::CGlCubeTexture(CGlDevice* d, const GlFormat* f, uint32_t edge, uint32_t levels, uint32_t usage,
                               D3dPool pool)
    : CD3dMemCubeTexture(nullptr, edge, levels, usage, f->format, pool), device(d), gl(f) {
    device->AddRef();
    if (Valid()) MakeTexture(GL_TEXTURE_CUBE_MAP, gl, &image, &native);
}

CGlCubeTexture::~CGlCubeTexture() {
    device->ForgetTexture(this);
    if (native) glDeleteTextures(1, &native);
    device->Release();
}

void CGlCubeTexture::OnLevelWritten(uint32_t face, uint32_t level) {
    GLint old = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &old);
    glBindTexture(GL_TEXTURE_CUBE_MAP, native);
    GlUploadLevel(GL_TEXTURE_CUBE_MAP, gl, &image, face, level);
    glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(old));
}

void CGlCubeTexture::OnLodChanged() {
    GLint old = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &old);
    glBindTexture(GL_TEXTURE_CUBE_MAP, native);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(lod));
    glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(old));
}

// Surfaces of their own: render targets and depth live in GL textures only.

CGlSurface::CGlSurface(CGlDevice* d, uint32_t width, uint32_t height, D3dFormat format, uint32_t usage, D3dPool pool,
                       bool holds)
    : CD3dMemSurface(nullptr, width, height, format, usage, pool,
                     pool == D3dPoolSystemMem || !(usage & (D3dUsageRenderTarget | D3dUsageDepthStencil))),
      device(d), holdsDevice(holds) {
    if (holdsDevice) device->AddRef();
    if (pool == D3dPoolSystemMem) return;
    GLint old = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
    glGenTextures(1, &native);
    glBindTexture(GL_TEXTURE_2D, native);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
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

CGlVertexBuffer::CGlVertexBuffer(CGlDevice* d, uint32_t size, uint32_t usage, uint32_t fvf, D3dPool pool)
    : CD3dMemVertexBuffer(nullptr, size, usage, fvf, pool), device(d) {
    device->AddRef();
    glGenBuffers(1, &native);
    glBindBuffer(GL_COPY_WRITE_BUFFER, native);
    glBufferData(GL_COPY_WRITE_BUFFER, size, data.bytes.data(), GL_DYNAMIC_DRAW);
}

CGlVertexBuffer::~CGlVertexBuffer() {
    glDeleteBuffers(1, &native);
    device->Release();
}

void CGlVertexBuffer::OnWritten(uint32_t begin, uint32_t end, bool discard) {
    GlUploadBuffer(native, data, begin, end, discard);
}

CGlIndexBuffer::CGlIndexBuffer(CGlDevice* d, uint32_t size, uint32_t usage, D3dFormat format, D3dPool pool)
    : CD3dMemIndexBuffer(nullptr, size, usage, format, pool), device(d) {
    device->AddRef();
    glGenBuffers(1, &native);
    glBindBuffer(GL_COPY_WRITE_BUFFER, native);
    glBufferData(GL_COPY_WRITE_BUFFER, size, data.bytes.data(), GL_DYNAMIC_DRAW);
}

CGlIndexBuffer::~CGlIndexBuffer() {
    glDeleteBuffers(1, &native);
    device->Release();
}

void CGlIndexBuffer::OnWritten(uint32_t begin, uint32_t end, bool discard) {
    GlUploadBuffer(native, data, begin, end, discard);
}
