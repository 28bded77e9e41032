%
(A radius that cannot reach the end point)
G0 X0 Y0
G2 X10 Y0 R4.9 F600
G0 X1
M30
