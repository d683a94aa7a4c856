// Ground cover that does not sway, for the stored material without the sway program:
// the position through grViewProj, the light-texture and atlas coordinates as the
// swaying program gives them. Constants as there.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
dp4 oPos.x, v0, c8
dp4 oPos.y, v0, c9
dp4 oPos.z, v0, c10
dp4 oPos.w, v0, c11
dp4 r4.x, v0, c12
dp4 r4.y, v0, c13
dp4 r4.z, v0, c14
mov r4.w, c5.z
dp4 oT0.x, r4, c15
dp4 oT0.y, r4, c16
mov oT1.xy, v1
