// Shine for plain reflection: constants as for the bumped one; set 0 is the eye
// reflected about the world normal. The engine appends its fog step.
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
add r2.xyz, c11, -r0
dp3 r2.w, r2, r2
rsq r2.w, r2.w
mul r2.xyz, r2, r2.w
dp3 r3.x, v3, c4
dp3 r3.y, v3, c5
dp3 r3.z, v3, c6
dp3 r3.w, r3, r3
rsq r3.w, r3.w
mul r3.xyz, r3, r3.w
dp3 r1.x, r2, r3
add r1.x, r1.x, r1.x
mad oT0.xyz, r1.x, r3, -r2
