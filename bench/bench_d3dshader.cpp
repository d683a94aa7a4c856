// The largest vertex program the Direct3D 9 generator writes (skinned, seven directional
// and seven point lights into both colours, haze fog, two coordinate sets) decoded and
// translated to GLSL, beside the GL driver compiling and linking that GLSL.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "oslayer/d3d/d3dshader.h"
#include "benchgl.h"

namespace {

// Registers as the generator hands them out: r1 P, r2 N, r3 and r4 the accumulators,
// r10 V; engine constants from c0, literals at c52, bones from c53.
std::string LargestKeyText() {
    // In c52, x scales the bone index, y is one and z is zero. m4x3 reads three registers, so
    // bones sit three apart: v1.z = 2/256 gives a0.x = 6 and the matrix in c59 to c61.
    std::string s =
        "vs_1_1\ndef c52, 768, 1, 0, 0.5\ndcl_position v0\ndcl_blendindices v1\ndcl_normal v2\n"
        "dcl_texcoord v7\ndcl_texcoord1 v8\n"
        "mul r0.x, v1.z, c52.x\nmov a0.x, r0.x\nm4x3 r1.xyz, v0, c[a0.x + 53]\nmov r1.w, c52.y\n"
        "m4x4 oPos, r1, c0\nm3x3 r2.xyz, v2, c[a0.x + 53]\ndp3 r2.w, r2, r2\nrsq r2.w, r2.w\nmul r2.xyz, r2, r2.w\n"
        "mov r3, c52.z\nmov r4, c8\n";
    // Each directional light takes a register pair, direction then diffuse: c10 and c11 for the
    // first, c22 and c23 for the seventh.
    for (int j = 0; j < 7; ++j) {
        const std::string dir = std::to_string(10 + 2 * j), diffuse = std::to_string(11 + 2 * j);
        // Only the first light adds to r3; the other six and all the point lights add to r4, which
        // already holds c8.
        const char* acc = j ? "r4" : "r3";
        s += "dp3 r5.x, r2, -c" + dir + "\nmax r5.x, r5.x, c52.z\nmad " + acc + ", r5.x, c" + diffuse + ", " + acc +
             "\n";
    }
    // The point lights' pairs follow on from c24 and c25 and end at c36 and c37, just below the
    // c38 that the fog reads.
    for (int j = 0; j < 7; ++j) {
        const std::string pos = std::to_string(24 + 2 * j), diffuse = std::to_string(25 + 2 * j);
        // r6.w changes meaning on the way: squared distance, then its inverse root, then the
        // distance. The falloff must be multiplied in before rcp overwrites it. At distance 4 it
        // holds 16, 0.25 and 4; with a range of 3 in the diffuse w, slt yields 0 and the light
        // adds nothing.
        s += "add r6, c" + pos + ", -r1\ndp3 r6.w, r6, r6\nrsq r6.w, r6.w\nmul r6.xyz, r6, r6.w\ndp3 r7, r2, r6\n"
             "max r7, r7, c52.z\nmul r7, r7, r6.w\nrcp r6.w, r6.w\nmul r7, r7, c" + pos + ".w\nslt r8.x, r6.w, c" +
             diffuse + ".w\nmul r7, r7, r8.x\nmad r4, r7, c" + diffuse + ", r4\n";
    }
    // r9 keeps only the negative part of r4 and goes into oD0: -0.2 stays -0.2, while 0.3 becomes
    // 0. The fog takes the smaller of two linear ramps, one over r10.z and one over r1.z, but
    // never less than a third ramp in r11.z.
    s += "min r9, r4, c52.z\nadd oD0, r3, r9\nmov oD1.xyz, r4\nmov oD1.w, c52.y\nmov oT0.xy, v7\nmov oT1.xy, v8\n"
         "m4x3 r10.xyz, r1, c4\nmad r11.x, -r10.z, c7.z, c7.w\nmad r11.y, -r1.z, c38.z, c38.w\nmov r11.w, c52.y\n"
         "mad r11.z, -r10.z, c38.y, r11.w\nmin r11.x, r11.x, r11.y\nmax oFog, r11.x, r11.z\n";
    return s;
}

// Maps Direct3D usage numbers (0 position, 2 blend indices, 3 normal, 5 texture coordinate) to the
// v registers declared in the text, so texture coordinate 1 lands at 8. Other usages get -1.
int Location(uint8_t usage, uint8_t index) {
    switch (usage) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    case 5: return 7 + index;
    default: return -1;
    }
}

std::vector<uint32_t> LargestKey() {
    std::vector<uint32_t> tokens;
    std::string error;
    D3dShaderAssemble(LargestKeyText(), &tokens, &error);
    return tokens;
}

void BM_ShaderDecodeTranslate(benchmark::State& state) {
    const std::vector<uint32_t> tokens = LargestKey();
    D3dShaderGlslOptions options;
    options.inputLocation = Location;
    for (auto _ : state) {
        // Program and strings are new in each iteration, so their allocations are part of the
        // measured time.
        D3dShaderProgram program;
        std::string error, glsl;
        // Past the 128 slots of vs_1_1: the cache would lower this key, so no validation.
        if (!D3dShaderDecode(tokens.data(), uint32_t(tokens.size()), false, &program, &error) ||
            !D3dShaderTranslate(program, options, &glsl, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(glsl.data());
    }
}
BENCHMARK(BM_ShaderDecodeTranslate)->Unit(benchmark::kMicrosecond);

// Compile status is not read here; a shader that failed to compile makes the link fail, and the
// caller checks that.
GLuint Compile(GLenum kind, const std::string& text) {
    const char* source = text.c_str();
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The device is never drawn with; it is created for the GL context that the calls below need.
void BM_GlCompileLinkTranslated(benchmark::State& state) {
    CD3d9* object = nullptr;
    CD3d9Device* device = BenchGlDevice(16, &object);
    if (!device) {
        if (object) object->Release();
        state.SkipWithError("no GL adapter");
        return;
    }
    const std::vector<uint32_t> tokens = LargestKey();
    D3dShaderProgram program;
    std::string error, vs;
    D3dShaderGlslOptions options;
    options.inputLocation = Location;
    // Done once before the loop, so that only the driver's work is timed.
    D3dShaderDecode(tokens.data(), uint32_t(tokens.size()), false, &program, &error);
    D3dShaderTranslate(program, options, &vs, &error);
    // The inputs must match the translated shader's outputs in name and type, or the link fails.
    // Reading both colours, a coordinate set and the fog keeps the linker from dropping them as
    // unused.
    const std::string fs = "#version 330 core\nin vec4 vColor0;\nin vec4 vColor1;\nin vec4 vTex[8];\nin float vFog;\n"
                           "out vec4 oColor;\nvoid main() { oColor = (vColor0 + vColor1) * vTex[0] * vFog; }\n";
    for (auto _ : state) {
        GLuint linked = glCreateProgram();
        GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
        glAttachShader(linked, v);
        glAttachShader(linked, f);
        glLinkProgram(linked);
        GLint ok = 0;
        // Asking for the link status makes a driver that compiles in the background finish within
        // the iteration.
        glGetProgramiv(linked, GL_LINK_STATUS, &ok);
        // Attached shaders are only marked here and go away with the program, so nothing is left
        // over when the link failed.
        glDeleteShader(v);
        glDeleteShader(f);
        glDeleteProgram(linked);
        if (!ok) {
            state.SkipWithError("GL refused the program");
            // Leaves the loop rather than the function, so the device and object are still
            // released.
            break;
        }
    }
    device->Release();
    object->Release();
}
BENCHMARK(BM_GlCompileLinkTranslated)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
