// Shine for bumped reflection as the material data draws it: positions are in the
// world. c0-c3 grViewProj, c4-c6 grView, c7 grCameraPosition, c8 grHazeParams,
// c9 trnShinyHeight, c10 trnShinyStrength, c11 trnNScale, c12 trnShinyScale. The
// frame as in bump.vsh; the fog is the engine's distance fog.
vs_1_1
dcl_position v0
dcl_normal v3
def c14, -0.472, 17.8571, 0, 1
def c15, -2, 3, 0, 0
def c16, 1, 0, 0, 0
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
// The shiny texture repeats every shiny scale.
mul oT0.xy, v0, c12
add r2.xyz, c7, -v0
dp3 r2.w, r2, r2
rsq r2.w, r2.w
mul r2.xyz, r2, r2.w
// Tangent frame from the untransformed normal: U = normalize(X x n), V = n x U.
mul r1.xyz, c16.zxy, v3.yzx
mad r1.xyz, c16.yzx, v3.zxy, -r1
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
mul r0.xyz, v3.zxy, r1.yzx
mad r0.xyz, v3.yzx, r1.zxy, -r0
mul oT1.xy, r0, c11.x
mov oT1.z, r0.z
mov oT1.w, r2.x
mul oT2.xy, r1, c11.x
mov oT2.z, r1.z
mov oT2.w, r2.y
mul oT3.xy, v3, c11.x
mov oT3.z, v3.z
mov oT3.w, r2.z
dp4 r5.z, v0, c6
mad oFog, -r5.z, c8.z, c8.w
