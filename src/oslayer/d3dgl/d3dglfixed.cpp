// The fixed-function vertex pipeline of Direct3D 8 devices as GLSL generated per key:
// world (or the world matrix a vertex's index names), view and projection; lighting in
// camera space with a white material; camera-space texture coordinates and texture
// transforms; linear vertex fog from view depth. Matrices arrive as Direct3D writes
// them (row vectors), which GLSL reads transposed: M * v here is v * M there.
#include <string>

#include "oslayer/d3dgl/d3dgl_internal.h"

std::string GlFixedVertexSource(const GlProgramKey& key) {
    const uint16_t f = key.ffFlags;
    std::string s = std::string("#version 330 core\n") + GlVertexInterface() + R"(layout(location = 1) in vec4 aBlend;
layout(location = 2) in vec4 aNormal;
layout(std140) uniform FixedWorld {
    mat4 uWorld[32];
};
uniform mat4 uView;
uniform mat4 uProj;
uniform mat4 uTexM[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightAmbient[8];
uniform vec4 uLightPos[8];
uniform vec4 uLightAtt[8];
uniform vec4 uLightSpot[8];
uniform vec2 uLightCone[8];
uniform vec4 uAmbient;
uniform vec2 uFogRange;
void main() {
    vec4 sets[8] = vec4[8](aTex0, aTex1, aTex2, aTex3, aTex4, aTex5, aTex6, aTex7);
)";
    if (f & GlFfIndexedBlend) {
        // A blend index past the matrices reads world matrix 0.
        // UBYTE4 indices read as bytes; D3DCOLOR ones normalised, the first byte in z.
        s += (f & GlFfColorIndices) ? "    int w = int(aBlend.z * 255.0 + 0.5);\n" : "    int w = int(aBlend.x + 0.5);\n";
        s += "    mat4 world = (w >= 0 && w < 32) ? uWorld[clamp(w, 0, 31)] : "
             "uWorld[0];\n";
    } else {
        s += "    mat4 world = uWorld[0];\n";
    }
    s += "    mat4 worldView = uView * world;\n    vec4 pv = worldView * vec4(aPos.xyz, 1.0);\n";
    s += (f & GlFfNormal) ? "    vec3 n = mat3(worldView) * aNormal.xyz;\n" : "    vec3 n = vec3(0.0);\n";
    if (f & GlFfNormalize) s += "    if (dot(n, n) > 0.0) n = normalize(n);\n";
    s += (f & GlFfDiffuse) ? "    vec4 diffuse = aColor0;\n" : "    vec4 diffuse = vec4(1.0);\n";
    if (f & GlFfLighting) {
        s += "    vec3 ambient = uAmbient.rgb;\n    vec3 lit = vec3(0.0);\n";
        for (uint32_t i = 0; i < 8; ++i) {
            const std::string k = std::to_string(i);
            if (key.ffLights[i] == D3dLightDirectional) {
                s += "    ambient += uLightAmbient[" + k + "].rgb;\n";
                s += "    lit += uLightDiffuse[" + k + "].rgb * max(dot(n, uLightPos[" + k + "].xyz), 0.0);\n";
            } else if (key.ffLights[i] == D3dLightPoint || key.ffLights[i] == D3dLightSpot) {
                // Attenuation 1 / (a0 + a1 d + a2 d^2), nothing past the range.
                s += "    {\n        vec3 l = uLightPos[" + k + "].xyz - pv.xyz;\n        float d = length(l);\n"
                     "        vec4 a = uLightAtt[" + k + "];\n        float q = a.x + a.y * d + a.z * d * d;\n"
                     "        float att = (d <= a.w && q > 0.0) ? 1.0 / q : 0.0;\n";
                // Spot lights: full inside the inner cone, none outside the outer,
                // ((rho - cos(phi/2)) / (cos(theta/2) - cos(phi/2)))^falloff between.
                if (key.ffLights[i] == D3dLightSpot)
                    s += "        float rho = d > 0.0 ? dot(-l / d, uLightSpot[" + k + "].xyz) : 1.0;\n"
                         "        vec2 cone = uLightCone[" + k + "];\n"
                         "        att *= rho > cone.x ? 1.0 : rho <= cone.y ? 0.0 : "
                         "pow((rho - cone.y) / (cone.x - cone.y), uLightSpot[" + k + "].w);\n";
                s += "        ambient += uLightAmbient[" + k + "].rgb * att;\n"
                     "        if (d > 0.0) lit += uLightDiffuse[" + k + "].rgb * max(dot(n, l / d), 0.0) * att;\n"
                     "    }\n";
            }
        }
        s += "    vColor0 = clamp(vec4(ambient + lit * diffuse.rgb, diffuse.a), 0.0, 1.0);\n"
             "    vColor1 = vec4(0.0, 0.0, 0.0, aColor1.a);\n";
    } else {
        s += "    vColor0 = diffuse;\n    vColor1 = aColor1;\n";
    }
    s += "    vec3 e = pv.xyz;\n    if (dot(e, e) > 0.0) e = normalize(e);\n";
    for (uint32_t i = 0; i < 8; ++i) {
        const std::string k = std::to_string(i);
        const uint8_t t = key.ffTex[i];
        const uint32_t gen = (t >> 3) & 3, count = t >> 5;
        std::string v;
        switch (gen) {
        case 1: v = "vec4(n, 1.0)"; break;
        case 2: v = "vec4(pv.xyz, 1.0)"; break;
        case 3: v = "vec4(e - 2.0 * dot(n, e) * n, 1.0)"; break;
        default: v = "sets[" + std::to_string(t & 7) + "]"; break;
        }
        if (count) v = "(uTexM[" + k + "] * " + v + ")";
        // A projected three-component result divides by its third: moved to w, which the
        // stages divide by.
        if (count == 3 && (key.stages[i].flags & 1)) v = "vec4(" + v + ".xy, 0.0, " + v + ".z)";
        s += "    vTex[" + k + "] = " + v + ";\n";
    }
    if (f & GlFfFogLinear) {
        s += "    float span = uFogRange.y - uFogRange.x;\n"
             "    vFog = span != 0.0 ? clamp((uFogRange.y - pv.z) / span, 0.0, 1.0) : 1.0;\n";
    } else {
        s += "    vFog = aColor1.a;\n";
    }
    s += "    vec4 p = uProj * pv;\n"
         "    gl_Position = vec4(p.x + p.w / uViewport.z, -p.y + p.w / uViewport.w, p.z + uDepthBias * p.w, p.w);\n"
         "}\n";
    return s;
}
