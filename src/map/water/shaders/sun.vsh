// The sun spot's pass: bump coordinates (stage 0) and the spot's projective
// coordinates (stage 1) from the view-space position.
// c0-c3 grWorldViewProj, c4-c6 grWorldView, c8-c9 grTexTrans0, c10-c12 grTexTrans1,
// c23 grOne.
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
