// The ripple: the grid's vertices move by three waves (one round the centre, two
// along the diagonals), faded out towards the edges; the textures are read where
// the vertex was, so the picture moves with it.
// c0 ScreenDimsInv, c1 DistortAFT (A, F pi, phase, 0).
vs_1_1
dcl_position v0
def c10, 2, -2, 0, 1
def c11, -1, 1, 0, 0
def c12, 0.5, 0.125, 1.41421356, 0.33333333
def c13, 0.15915494, 0.5, 0, 10
def c14, -16, 8, 0.225, 0
def c15, 0.5, 0.5, 0, 0
def c16, 1, 1, 0.001, 0
mov r1, c0
mad oT0, r1, c12.x, v0
mad oT1, r1, c12.y, v0
// q = (x, y) - 0.5, r = |q|, n = q / r
sub r0, v0, c15
dp3 r1.x, r0, r0
rsq r1.y, r1.x
mul r1.x, r1.x, r1.y
mul r2.xy, r0, r1.y
// the waves' arguments F pi (r, sqrt2 (qx + qy), sqrt2 (qy - qx)) + phase
add r1.y, r0.x, r0.y
sub r1.z, r0.y, r0.x
mul r1.yz, r1, c12.z
mad r1.xyz, r1, c1.y, c1.z
// sine over one period: t in [-0.5, 0.5) turns, y = 8t - 16t|t|, then
// y + 0.225 (y|y| - y)
mul r1.xyz, r1, c13.x
add r1.xyz, r1, c13.y
frc r3.xy, r1
frc r4.x, r1.z
mov r3.z, r4.x
sub r3.xyz, r3, c13.y
max r4.xyz, r3, -r3
mul r4.xyz, r4, r3
mul r4.xyz, r4, c14.x
mad r3.xyz, r3, c14.y, r4
max r4.xyz, r3, -r3
mad r4.xyz, r3, r4, -r3
mad r3.xyz, r4, c14.z, r3
mul r3.xyz, r3, c1.x       // u1, u2, u3
// D = u1 n + sqrt2 u2 (1, 1) + sqrt2 u3 (-1, 1)
mul r5.xy, r2, r3.x
sub r6.x, r3.y, r3.z
add r6.y, r3.y, r3.z
mad r5.xy, r6, c12.z, r5
// edge fade f = min(10 ex, 1) min(10 ey, 1), 0 below 0.001
sub r6.xy, c16, v0
min r6.xy, r6, v0
mul r6.xy, r6, c13.w
min r6.xy, r6, c16.x
mul r6.x, r6.x, r6.y
sge r6.y, r6.x, c16.z
mul r6.x, r6.x, r6.y
mul r6.x, r6.x, c12.w
mov r7, v0
mad r7.xy, r5, r6.x, v0    // (x, y) + f D / 3
mul r7, r7, c10
add oPos, r7, c11
