// Four taps around p = uv + 2d: p - d, p + (dx, -dy), p + (-dx, dy), p + d, each
// between four texels so bilinear filtering averages sixteen.
// c0 ScreenDimsInv of the full-size source.
vs_1_1
dcl_position v0
def c10, 2, -2, 0, 1
def c11, -1, 1, 0, 0
def c13, 1, 1, 0, 0
def c14, 3, 1, 0, 0
def c15, 1, 3, 0, 0
def c16, 3, 3, 0, 0
mul r0, v0, c10
add oPos, r0, c11
mov r1, c0
mad oT0, r1, c13, v0
mad oT1, r1, c14, v0
mad oT2, r1, c15, v0
mad oT3, r1, c16, v0
