// Shine for bumped reflection. c0-c3 grWorldViewProj, c4-c6 grWorld, c7 trnShinyHeight,
// c8 trnShinyStep, c9 grZhot, c10 trnShinyStrength, c11 grCamera, c12 trnShinyScale,
// c13 trnConst0, c14 trnNScale. The engine appends its fog step.
vs_1_1
dcl_position v0
dcl_normal v3
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
// Full shine up to the shiny height less 5.6 %, none above it plus 5.6 %: smoothstep.
mul r1.x, r0.z, c7.x
add r1.x, r1.x, c8.x
mul r1.x, r1.x, c8.y
max r1.x, r1.x, c9.x
min r1.x, r1.x, c9.z
mul r1.y, r1.x, r1.x
mad r1.z, r1.x, c8.z, c8.w
mul r1.y, r1.y, r1.z
add r1.x, c9.z, -r1.y
mul oD0, r1.x, c10
// The shiny texture repeats every shiny scale.
mul oT0.xy, r0, c12
add r2.xyz, c11, -r0
dp3 r2.w, r2, r2
rsq r2.w, r2.w
mul r2.xyz, r2, r2.w
// Tangent frame from the untransformed normal: U = normalize(X x n), V = n x U.
mul r1.xyz, c13.zxy, v3.yzx
mad r1.xyz, c13.yzx, v3.zxy, -r1
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
mul r0.xyz, v3.zxy, r1.yzx
mad r0.xyz, v3.yzx, r1.zxy, -r0
mul oT1.xy, r0, c14.x
mov oT1.z, r0.z
mov oT1.w, r2.x
mul oT2.xy, r1, c14.x
mov oT2.z, r1.z
mov oT2.w, r2.y
mul oT3.xy, v3, c14.x
mov oT3.z, v3.z
mov oT3.w, r2.z
