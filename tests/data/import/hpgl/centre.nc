(Corvanto2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: /plots/centre.plt )
(circle mode IJ relative)
%

G61 (exact stop mode)
G21 (metric)
G90
G0 Z0.4 (move to secure Z-hight)

G0 X-43.75 Y-27.5
G1 Z-0.5 F100.0
G1 X-18.75 Y-22.5 F600.0
G1 Y-2.5
G1 Z-0.5 F100.0
G1 X6.25 Y-20.0 F600.0
G1 Y22.5
G1 Z-0.5 F100.0
G2 X18.75 Y10.0 I0.000 J-12.500 F600.0
G0 Z0.4
M5
M30
%
