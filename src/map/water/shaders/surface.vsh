// The surface's first pass: bump coordinates (stage 0), the reflection target's
// projective coordinates (stage 1), the fresnel coordinate from the vertical part of
// the unit vector from the camera to the vertex (stage 2) and the colour texture's
// coordinates (stage 3), each stage's transform taking the view-space position.
// c0-c3 grWorldViewProj, c4-c6 grWorldView, c8-c9 grTexTrans0, c10-c12 grTexTrans1,
// c13-c14 grTexTrans3, c15-c17 grWorld, c18 grCamera, c19 waterFresnel, c23 grOne.
vs_1_1
dcl_position v0
m4x4 oPos, v0, c0
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c23.x
dp4 oT0.x, r0, c8
dp4 oT0.y, r0, c9
dp4 oT1.x, r0, c10
dp4 oT1.y, r0, c11
dp4 oT1.z, r0, c12
dp4 oT1.w, r0, c12
dp4 r1.x, v0, c15
dp4 r1.y, v0, c16
dp4 r1.z, v0, c17
add r1.xyz, r1, -c18
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.z, r1.z, r1.w
mul oT2.x, r1.z, c19.x
mov oT2.y, c23.x
dp4 oT3.x, r0, c13
dp4 oT3.y, r0, c14
