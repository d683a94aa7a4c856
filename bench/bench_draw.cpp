// 2,000 small geosets over 20 materials a frame through the engine (GrDevRenderModels),
// the Direct3D 9 back end and the GL layer on a 256 x 256 offscreen device, beside
// the same draws made directly in GL: the same vertex and index data in one buffer
// pair, one program, and per draw the world matrix and colour uniforms. Both sides
// must draw the same pixels (checked after the run) for their times to compare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/time/handle.h"
#include "graphics/build/grbuild.h"
#include "benchengine.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/grdev.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "benchgl.h"

namespace {

constexpr uint32_t kSide = 256;
constexpr uint32_t kMaterials = 20;

// A box of 24 vertices (position, normal, u, v) and 36 indices, edge 2 x half.
void BoxData(float half, std::vector<GrBuildVertex>* vertices, std::vector<uint16_t>* indices) {
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (uint32_t f = 0; f < 6; ++f) {
        const Vec3 normal{n[f][0], n[f][1], n[f][2]};
        // Two axes across the face.
        const Vec3 a = f < 2 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        const Vec3 b = f < 4 ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        const uint16_t base = static_cast<uint16_t>(vertices->size());
        for (uint32_t c = 0; c < 4; ++c) {
            const float s = (c & 1) ? 1.0f : -1.0f, t = (c & 2) ? 1.0f : -1.0f;
            const Vec3 p{half * (normal.x + s * a.x + t * b.x), half * (normal.y + s * a.y + t * b.y),
                         half * (normal.z + s * a.z + t * b.z)};
            vertices->push_back({p, normal, (s + 1) / 2, (t + 1) / 2});
        }
        // Clockwise seen from outside, as the back end's culling expects of a front face:
        // corners 0, 1, 2 turn that way when (a x b) points along the normal.
        const Vec3 ab{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        const bool outward = ab.x * normal.x + ab.y * normal.y + ab.z * normal.z > 0;
        static constexpr uint16_t kOut[6] = {0, 1, 2, 2, 1, 3}, kIn[6] = {0, 2, 1, 2, 3, 1};
        for (uint16_t i : outward ? kOut : kIn) indices->push_back(static_cast<uint16_t>(base + i));
    }
}

// Where draw i stands: a grid at depth 20 filling the view.
Vec3 Place(int i, int count) {
    const int columns = 50, rows = (count + columns - 1) / columns;
    const int x = i % columns, y = i / columns;
    return {-9.0f + 18.0f * static_cast<float>(x) / (columns - 1),
            -9.0f + 18.0f * static_cast<float>(y) / static_cast<float>(std::max(rows - 1, 1)), 20.0f};
}

// The last frame of each side, compared once both have run.
std::vector<uint32_t> g_engineFrame, g_directFrame;

// Material m's colour: one a solid texture (a DXT1 block, 5-6-5 bits) holds exactly,
// so that the engine's texels and the direct draws' uniform agree.
uint32_t Colour(uint32_t m) {
    const uint32_t r = (m * 7 + 3) % 32, g = (m * 13 + 5) % 64, b = (m * 19 + 11) % 32;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

void BM_EngineDraw(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    HGrDevice device = BenchEngineDevice(state, kSide);
    if (!device) return;
    std::vector<HGrMaterial> materials;
    for (uint32_t m = 0; m < kMaterials; ++m) {
        const ArgbColor colour = Colour(m);
        HGrTexture texture = GrBuildSolidTexture(&colour);
        const uint32_t op = 0;
        materials.push_back(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 4));
        HandleClose(texture);
    }
    std::vector<HGrModel> models;
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.2f, 100.0f);
    GrTransLoadIdentity(GrTransView);
    for (int i = 0; i < count; ++i) {
        std::vector<GrBuildVertex> vertices;
        std::vector<uint16_t> indices;
        BoxData(0.1f + 0.0001f * static_cast<float>(i % 7), &vertices, &indices);
        models.push_back(GrBuildMeshModel(static_cast<uint32_t>(vertices.size()), vertices.data(),
                                          static_cast<uint32_t>(indices.size()), indices.data(),
                                          materials[static_cast<size_t>(i) % kMaterials]));
        GrTransLoadIdentity(GrTransWorld);
        const Vec3 at = Place(i, count);
        GrTransTranslate(GrTransWorld, &at);
        GrModelSetTransform(models.back(), 0);
    }
    const uint32_t clear = 0xFF204080;
    // Each frame is read back whole, here and in the direct draws, so that both wait
    // for the rasteriser the same way.
    std::vector<uint32_t> pixels(kSide * kSide);
    const ImgSize size{kSide, kSide};
    for (auto _ : state) {
        GrDevClear(device, 3, &clear);
        GrModelCaptureViewMany(static_cast<uint32_t>(models.size()), models.data());
        GrDevRenderModels(device, static_cast<uint32_t>(models.size()), models.data(), 0);
        GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, pixels.data());
        GrDevPresent(device);
    }
    state.SetItemsProcessed(state.iterations() * count);
    // The pixels the boxes cover show that every draw was made.
    uint32_t drawn = 0;
    for (uint32_t p : pixels) drawn += (p & 0xFFFFFF) != (clear & 0xFFFFFF);
    state.counters["drawnPixels"] = drawn;
    g_engineFrame = pixels;
    for (HGrModel m : models) HandleClose(m);
    for (HGrMaterial m : materials) HandleClose(m);
    HandleClose(device);
    GrTransLoadIdentity(GrTransWorld);
}
BENCHMARK(BM_EngineDraw)->Arg(2000)->Unit(benchmark::kMillisecond);

// The row-major perspective the draws use: depth 0 at near, 1 at far.
void Perspective(float out[16], float fov, float nearPlane, float farPlane) {
    const float g = 1.0f / std::tan(fov * 0.5f) * std::sqrt(2.0f);
    memset(out, 0, 16 * sizeof(float));
    out[0] = g;
    out[5] = g;
    out[10] = farPlane / (farPlane - nearPlane);
    out[11] = -nearPlane * farPlane / (farPlane - nearPlane);
    out[14] = 1;
}

void BM_GlDirectDraw(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BenchGlContext gl;
    if (!BenchGlOpen(&gl)) {
        state.SkipWithError("no GL context");
        return;
    }
    const char* vs = "#version 330 core\nlayout(location = 0) in vec3 aPos;\nlayout(location = 1) in vec3 aNormal;\n"
                     "layout(location = 2) in vec2 aUv;\nuniform mat4 uViewProj;\nuniform mat4 uWorld;\n"
                     "out vec2 vUv;\nvoid main() { vec4 p = uViewProj * uWorld * vec4(aPos, 1.0);\n"
                     "gl_Position = vec4(p.x + p.w / 256.0, -p.y + p.w / 256.0, p.z, p.w); "
                     "vUv = aUv + aNormal.xy * 0.0; }\n";
    const char* fs = "#version 330 core\nin vec2 vUv;\nuniform vec4 uColour;\nout vec4 oColor;\n"
                     "void main() { oColor = uColour; }\n";
    GLuint program = BenchGlProgram(vs, fs);
    const GLint viewProj = glGetUniformLocation(program, "uViewProj");
    const GLint world = glGetUniformLocation(program, "uWorld");
    const GLint colour = glGetUniformLocation(program, "uColour");
    GLuint target, depth, fbo, vao, buffers[2];
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSide, kSide);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, kSide, kSide);
    // The GL layer's conventions: depth 0 to 1, clockwise faces kept (counter-clockwise
    // once y is flipped), so that both sides draw and cull the same triangles.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    std::vector<GrBuildVertex> vertices;
    std::vector<uint16_t> indices;
    for (int i = 0; i < count; ++i) {
        std::vector<uint16_t> own;
        BoxData(0.1f + 0.0001f * static_cast<float>(i % 7), &vertices, &own);
        for (uint16_t& x : own) x = static_cast<uint16_t>(x % 24);
        indices.insert(indices.end(), own.begin(), own.end());
    }
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GrBuildVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GrBuildVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GrBuildVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GrBuildVertex), reinterpret_cast<void*>(24));
    std::vector<uint32_t> pixels(kSide * kSide);
    float projection[16];
    Perspective(projection, 1.2f, 100.0f / 1024, 100.0f);
    glUniformMatrix4fv(viewProj, 1, GL_TRUE, projection);
    for (auto _ : state) {
        glClearColor(0.125f, 0.25f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < count; ++i) {
            const Vec3 at = Place(i, count);
            const float m[16] = {1, 0, 0, at.x, 0, 1, 0, at.y, 0, 0, 1, at.z, 0, 0, 0, 1};
            glUniformMatrix4fv(world, 1, GL_TRUE, m);
            const uint32_t c = Colour(static_cast<uint32_t>(i) % kMaterials);
            glUniform4f(colour, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1);
            // With its vertex range named, Mesa need not walk the whole shared buffer per draw.
            glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, 23, 36, GL_UNSIGNED_SHORT,
                                     reinterpret_cast<void*>(static_cast<uintptr_t>(i) * 72), i * 24);
        }
        glReadPixels(0, 0, kSide, kSide, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    }
    uint32_t drawn = 0;
    for (uint32_t p : pixels) drawn += (p & 0xFFFFFF) != 0x204080;
    state.counters["drawnPixels"] = drawn;
    g_directFrame = pixels;
    state.SetItemsProcessed(state.iterations() * count);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &target);
    glDeleteProgram(program);
    BenchGlClose(&gl);
}
BENCHMARK(BM_GlDirectDraw)->Arg(2000)->Unit(benchmark::kMillisecond);

// Both sides must draw the same picture for their times to compare: the frames may
// differ only as the goldens allow (no channel off by more than 3, at most 0.5 % of
// the pixels off by more than 1). A mismatch fails the run.
int CheckFrames() {
    if (g_engineFrame.empty() || g_directFrame.empty()) return 0;
    uint32_t far = 0, near = 0;
    for (size_t i = 0; i < g_engineFrame.size(); ++i) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((g_engineFrame[i] >> shift) & 0xFF);
            const int b = static_cast<int>((g_directFrame[i] >> shift) & 0xFF);
            worst = std::max(worst, std::abs(a - b));
        }
        far += worst > 3;
        near += worst > 1;
    }
    const bool alike = far == 0 && near * 200 <= g_engineFrame.size();
    fprintf(stderr, "bench_draw pixel check: %u pixels off by more than 3, %u by more than 1 of %zu: %s\n", far,
            near, g_engineFrame.size(), alike ? "alike" : "DIFFERENT");
    return alike ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return CheckFrames();
}
