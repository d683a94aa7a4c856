// The impostor quad: placed by grWorldViewProj, its cell read through the quad's
// texture transform (grTexTrans0), the part colour (grModelColor) passed on for the
// fade, and the scene's haze share in the second colour, as the generated programs
// work it out: min(distance haze, height haze), raised by the height haze's depth term.
// The pixel program lays the haze on; the fixed fog gets a share of 1, that is none.
// c0 grWorldViewProj, c4 grWorldView, c8 grWorld, c12 grTexTrans0, c16 grHazeParams,
// c17 grHazeHeight, c18 grModelColor.
vs_1_1
dcl_position v0
dcl_texcoord v1
def c19, 1, 0, 0, 0
m4x4 oPos, v0, c0
mov r0.xy, v1
mov r0.zw, c19.x
dp4 oT0.x, r0, c12
dp4 oT0.y, r0, c13
dp4 r1.z, v0, c6           // depth in view space
dp4 r2.z, v0, c10          // height in the world
mad r3.x, -r1.z, c16.z, c16.w
mad r3.y, -r2.z, c17.z, c17.w
mad r3.z, -r1.z, c17.y, c19.x
min r3.x, r3.x, r3.y
max oD1, r3.x, r3.z
mov oD0, c18
mov oFog, c19.x             // the fixed fog, where on, leaves the quad alone
