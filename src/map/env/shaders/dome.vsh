// The sky dome: base and cloud coordinates (clouds scrolled) for both entries; the
// fog factor from the vertex grey level sinks the dome into the fog at the horizon.
// c0-c3 grWorldViewProj, c4 skyCloudScroll1, c5 skyHazeScale.
vs_1_1
dcl_position v0
dcl_color v1
dcl_texcoord v2
m4x4 oPos, v0, c0
mov oT0, v2
add oT1, v2, c4
mov oT2, v2
add oT3, v2, c4
mad oFog.x, v1.x, c5.x, c5.y
