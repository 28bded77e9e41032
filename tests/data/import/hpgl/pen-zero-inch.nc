(Corvanto2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: /plots/pen-zero-inch.plt )
(circle mode IJ relative)
%

G64 (constant velocity mode)
G21 (metric)
G90
G0 Z0.4 (move to secure Z-hight)

G0 X0.0 Y0.0
G1 Z-0.5 F100.0
G1 X25.4 Y5.08 F600.0
G1 Y25.4
G1 Z-0.5 F100.0
G1 X50.8 Y7.62 F600.0
G1 Y50.8
G1 Z-0.5 F100.0
G2 X63.5 Y38.1 I0.000 J-12.700 F600.0
G0 Z0.4
M5
M30
%
