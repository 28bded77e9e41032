(Corvanto2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: /plots/pen-zero-inch.plt )
(circle mode JK relative)
%

G64 (constant velocity mode)
G21 (Metrisch)
G90
G0 Z0.4 (move to secure Z-hight)

G0 X-25.4 Y-5.08
G1 Z-0.5 F100.0
G1 X0.0 Y0.0 F600.0
G1 Y20.32
G1 Z-0.5 F100.0
G1 X25.4 Y2.54 F600.0
G1 Y45.72
G1 Z-0.5 F100.0
G2 X38.100 Y33.020 I0.000 J-12.700 F600.0
G0 Z0.4
M5
M30
%
