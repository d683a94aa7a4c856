// Last frame's picture zoomed about the centre: uv' = (2 - z)(uv + d/2) + (z - 1)/2.
// c0 ScreenDimsInv, c1 MotionBlur ((z - 1)/2, 2 - z, 0, a).
vs_1_1
dcl_position v0
def c10, 2, -2, 0, 1
def c11, -1, 1, 0, 0
def c12, 0.5, 0.125, 0, 0
mul r0, v0, c10
add oPos, r0, c11
mov r1, c0
mad r0, r1, c12.x, v0
mov oT0, r0
mad oT0.xy, r0, c1.y, c1.x
