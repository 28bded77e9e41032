%
(Straight moves in all nine axes, absolute and incremental)
G17 G0 X10 Y20 Z5
G1 Z-1 F300
X30
G91 Y10 A90
G18 X-5
G19 G90 X0 Y0 Z5 B45 C-30 U1 V2 W3
G0 G91 X1.5 Y-2.25 Z0.125
M30
