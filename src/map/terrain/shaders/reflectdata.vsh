// Shine for plain reflection as the material data draws it: positions are in the
// world. c0-c3 grViewProj, c4-c6 grView, c7 grCameraPosition, c8 grHazeParams,
// c9 trnShinyHeight, c10 trnShinyStrength. Set 0 is the eye reflected about the
// untransformed normal; the fog is the engine's distance fog.
vs_1_1
dcl_position v0
dcl_normal v3
def c14, -0.472, 17.8571, 0, 1
def c15, -2, 3, 0, 0
m4x4 oPos, v0, c0
// Full shine up to the shiny height less 5.6 %, none above it plus 5.6 %: smoothstep.
mul r1.x, v0.z, c9.x
add r1.x, r1.x, c14.x
mul r1.x, r1.x, c14.y
max r1.x, r1.x, c14.z
min r1.x, r1.x, c14.w
mul r1.y, r1.x, r1.x
mad r1.z, r1.x, c15.x, c15.y
mul r1.y, r1.y, r1.z
add r1.x, c14.w, -r1.y
mul oD0, r1.x, c10
add r2.xyz, c7, -v0
dp3 r2.w, r2, r2
rsq r2.w, r2.w
mul r2.xyz, r2, r2.w
// R = 2 (n . E) n - (n . n) E
dp3 r3.x, v3, r2
add r3.x, r3.x, r3.x
dp3 r3.y, v3, v3
mul r4.xyz, r3.y, r2
mad oT0.xyz, r3.x, v3, -r4
dp4 r5.z, v0, c6
mad oFog, -r5.z, c8.z, c8.w
