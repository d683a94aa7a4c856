// Swaying ground cover: each vertex moves by its weight (set 1) times
// (16 sin t1, 16 sin t2, grZhot.x), t = 0.2 (q1, q2) + phase with (q1, q2) the
// instance's place (set 2); the sine is the polynomial of znConst1..3 evaluated at
// 2 pi frac(t / 2 pi + 1/4) - pi. Light-texture coordinates from the view-space
// position through texture transform 0, the atlas coordinates (set 0) as they are.
// c3 znAfs, c4 znConst3, c5 znConst1, c6 znConst2, c7 grZhot, c8-c11 grViewProj,
// c12-c14 grWorldView, c15-c16 grTexTrans0.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
dcl_texcoord2 v3
mul r0.xy, v3, c3.y
add r0.xy, r0, c3.w
mad r0.xy, r0, c4.x, c4.y
frc r0.xy, r0
mad r0.xy, r0, c5.x, c5.y
mul r1.xy, r0, r0
mad r2.xy, r1, c6.x, c6.y
mad r2.xy, r2, r1, c6.z
mad r2.xy, r2, r1, c6.w
mad r2.xy, r2, r1, c5.w
mad r2.xy, r2, r1, c5.z
mul r2.xy, r2, c3.x
mov r2.z, c7.x
mad r3.xyz, r2, v2.x, v0
mov r3.w, c7.z
dp4 oPos.x, r3, c8
dp4 oPos.y, r3, c9
dp4 oPos.z, r3, c10
dp4 oPos.w, r3, c11
dp4 r4.x, v0, c12
dp4 r4.y, v0, c13
dp4 r4.z, v0, c14
mov r4.w, c5.z
dp4 oT0.x, r4, c15
dp4 oT0.y, r4, c16
mov oT1.xy, v1
