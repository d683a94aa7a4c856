// The scene at uv + d/2 (texel centres), the quarter-size glow at uv + d/8.
// c0 ScreenDimsInv of the scene.
vs_1_1
dcl_position v0
def c10, 2, -2, 0, 1
def c11, -1, 1, 0, 0
def c12, 0.5, 0.125, 0, 0
mul r0, v0, c10
add oPos, r0, c11
mov r1, c0
mad oT0, r1, c12.x, v0
mad oT1, r1, c12.y, v0
