// The scene copied pixel for pixel: uv + d/2 meets the texel centres.
// c0 ScreenDimsInv (1/w, 1/h, 0, 0) of the source.
vs_1_1
dcl_position v0
def c10, 2, -2, 0, 1
def c11, -1, 1, 0, 0
def c12, 0.5, 0.125, 0, 0
mul r0, v0, c10
add oPos, r0, c11          // (2x - 1, 1 - 2y, 0, 1)
mov r1, c0
mad oT0, r1, c12.x, v0
