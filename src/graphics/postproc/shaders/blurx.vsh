// Four bilinear taps horizontally from the texel centre, at -2.24766, -0.444672,
// 1.33924 and 3 texels times the scale s.
// c0 BlurParams (1/w, 1/h, 0, s) of the source.
vs_1_1
dcl_position v0
def c10, 2, -2, 0, 1
def c11, -1, 1, 0, 0
def c12, 0.5, 0.5, 0, 0
def c13, -2.24766, -0.444672, 1.33924, 3
mul r0, v0, c10
add oPos, r0, c11
mov r1, c0
mad r0, r1, c12, v0        // the centre
mul r1.x, c0.x, c0.w       // one step
mul r2, r1.x, c13
mov oT0.yzw, r0
add oT0.x, r0.x, r2.x
mov oT1.yzw, r0
add oT1.x, r0.x, r2.y
mov oT2.yzw, r0
add oT2.x, r0.x, r2.z
mov oT3.yzw, r0
add oT3.x, r0.x, r2.w
