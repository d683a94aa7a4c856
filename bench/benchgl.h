// A headless GL object and device for the benchmarks of the Direct3D-shaped layer.
#pragma once
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#include <SDL.h>

#include <cstdlib>

#include "oslayer/d3dgl/d3dgl.h"

// A side x side A8R8G8B8 device on SDL's offscreen driver; null (and *object null)
// when there is no GL adapter.
inline CD3d9Device* BenchGlDevice(uint32_t side, CD3d9** object) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    *object = D3dGlCreate9(&settings);
    if (!*object) return nullptr;
    D3dPresentParams p{};
    p.backBufferWidth = p.backBufferHeight = side;
    p.backBufferFormat = D3dFmtA8R8G8B8;
    p.windowed = 1;
    CD3d9Device* device = nullptr;
    (*object)->CreateDevice(0, D3dDevTypeHal, nullptr, D3dCreateHardwareVertexProcessing, &p, &device);
    return device;
}

// A GL 3.3 core context of its own on a hidden window of SDL's offscreen video, for
// the reference draws made directly in GL (llvmpipe held to two threads, as the
// layer's benchmarks run it). False, with nothing held, without one.
struct BenchGlContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};
inline bool BenchGlOpen(BenchGlContext* c) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    setenv("LP_NUM_THREADS", "2", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    c->window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    c->context = c->window ? SDL_GL_CreateContext(c->window) : nullptr;
    if (c->context) return true;
    if (c->window) SDL_DestroyWindow(c->window);
    c->window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}
inline void BenchGlClose(BenchGlContext* c) {
    SDL_GL_DeleteContext(c->context);
    SDL_DestroyWindow(c->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    *c = BenchGlContext{};
}
inline GLuint BenchGlCompile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// A linked program of the two stages, made current.
inline GLuint BenchGlProgram(const char* vertex, const char* fragment) {
    GLuint program = glCreateProgram();
    glAttachShader(program, BenchGlCompile(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, BenchGlCompile(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(program);
    glUseProgram(program);
    return program;
}
