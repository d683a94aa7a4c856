// 10,000 state changes, each followed by the draw of one quad, through the
// Direct3D-shaped GL layer, beside the same GL calls made directly (a context of its
// own with one program, one vertex array and a framebuffer of the same size).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "benchgl.h"

namespace {

// Times one workload down two paths: every draw is preceded by a new colour factor and a flip of
// alpha blending, then one strip of two triangles is drawn. Both benchmarks do their setup before
// the timed loop, so an iteration holds only state calls, draws and a closing glFinish. Items
// processed counts draws, which makes the two rates comparable per draw.
constexpr int kDraws = 10000;
constexpr uint32_t kSide = 64;

// The field order has to match the vertex format set below: 16 bytes of transformed position, then
// a 32-bit colour, for a stride of 20 bytes.
struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};

void BM_D3dLayerStateDraws(benchmark::State& state) {
    CD3d9* object = nullptr;
    CD3d9Device* device = BenchGlDevice(kSide, &object);
    if (!device) {
        // The object can be set even when no device came back, so it is released on its own here.
        if (object) object->Release();
        state.SkipWithError("no GL adapter");
        return;
    }
    CD3d9VertexBuffer* buffer = nullptr;
    device->CreateVertexBuffer(4 * sizeof(Vertex), D3dUsageWriteOnly, 0, D3dPoolManaged, &buffer);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    // Positions are already in pixels. Direct3D 9 puts pixel centres at whole numbers, so edges at
    // -0.5 and 63.5 cover exactly pixels 0 to 63.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF},
                            {kSide - 0.5f, -0.5f, 0, 1, 0xFFFFFFFF},
                            {-0.5f, kSide - 0.5f, 0, 1, 0xFFFFFFFF},
                            {kSide - 0.5f, kSide - 0.5f, 0, 1, 0xFFFFFFFF}};
    memcpy(data, quad, sizeof quad);
    buffer->Unlock();
    device->SetFVF(D3dFvfXyzRhw | D3dFvfDiffuse);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->SetRenderState(D3dRsZEnable, 0);
    device->SetRenderState(D3dRsSrcBlend, D3dBlendSrcAlpha);
    device->SetRenderState(D3dRsDestBlend, D3dBlendInvSrcAlpha);
    // Stage 0 multiplies the texture factor by the vertex colour, as the direct side's fragment
    // shader does with uFactor and vColor.
    device->SetTextureStageState(0, D3dTssColorOp, D3dTopModulate);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaTFactor);
    device->SetTextureStageState(0, D3dTssColorArg2, D3dTaDiffuse);
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            // The largest i, 9999, is 0x270F, so the counter never reaches the alpha byte, and two
            // successive draws never share a factor.
            device->SetRenderState(D3dRsTextureFactor, 0xFF000000u | static_cast<uint32_t>(i));
            device->SetRenderState(D3dRsAlphaBlendEnable, i & 1);
            device->DrawPrimitive(D3dPtTriangleStrip, 0, 2);
        }
        // Waits until the queued drawing is done; without it an iteration could end with work
        // still pending.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    buffer->Release();
    device->Release();
    object->Release();
}
BENCHMARK(BM_D3dLayerStateDraws)->Unit(benchmark::kMillisecond);

void BM_GlDirectStateDraws(benchmark::State& state) {
    BenchGlContext gl;
    if (!BenchGlOpen(&gl)) {
        state.SkipWithError("no GL context");
        return;
    }
    // Locations 0 and 5 are fixed here because the attribute setup below uses these numbers
    // directly.
    const char* vs = "#version 330 core\nlayout(location = 0) in vec4 aPos;\nlayout(location = 5) in vec4 aColor;\n"
                     "out vec4 vColor;\nvoid main() { gl_Position = aPos; vColor = aColor; }\n";
    const char* fs = "#version 330 core\nin vec4 vColor;\nuniform vec4 uFactor;\nout vec4 oColor;\n"
                     "void main() { oColor = uFactor * vColor; }\n";
    // No glUseProgram follows, so the uniform and draw calls rely on BenchGlProgram leaving this
    // program current.
    GLuint program = BenchGlProgram(vs, fs);
    GLint factor = glGetUniformLocation(program, "uFactor");
    GLuint texture, fbo, vao, vbo;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, kSide, kSide);
    // Clip-space corners at -1 and 1 fill the viewport, the same 64 x 64 pixels as the other quad.
    // The fifth float only reserves room for the colour.
    const float quad[4][5] = {{-1, -1, 0, 1, 0}, {1, -1, 0, 1, 0}, {-1, 1, 0, 1, 0}, {1, 1, 0, 1, 0}};
    float data[4][5];
    memcpy(data, quad, sizeof data);
    for (auto& v : data) {
        uint32_t white = 0xFFFFFFFF;
        // Copies the bits, since assigning the integer to a float would convert its value and
        // change the four colour bytes.
        memcpy(&v[4], &white, 4);
    }
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(5);
    // GL_BGRA with normalised bytes reads a little-endian 0xAARRGGBB value as Direct3D lays it
    // out; the colour starts after four floats, at byte 16.
    glVertexAttribPointer(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<void*>(16));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            // Blue runs from 0 to 1 over 256 draws and then starts again: i = 255 gives 1, i = 256
            // gives 0.
            glUniform4f(factor, 0, 0, (i & 0xFF) / 255.0f, 1);
            (i & 1) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    // Closed last, because the deletions above need the context.
    BenchGlClose(&gl);
}
BENCHMARK(BM_GlDirectStateDraws)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
