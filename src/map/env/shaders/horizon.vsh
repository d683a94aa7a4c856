// The horizon layer: both coordinates scrolled; the vertex colour is the fog colour
// with the fog factor of the grey level as alpha.
// c0-c3 grWorldViewProj, c5 skyHazeScale, c6 skyCloudScroll2, c7 grFogColor.
vs_1_1
dcl_position v0
dcl_color v1
dcl_texcoord v2
m4x4 oPos, v0, c0
add oT0, v2, c6
add oT1, v2, c6
mov oD0.xyz, c7
mad oD0.w, v1.x, c5.x, c5.y
