(Corvanto2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: /plots/no-in.plt )
(circle mode IJ relative)
%

G61 (exact stop mode)
G21 (metric)
G90
G0 Z0.4 (move to secure Z-hight)


(Tool Change)
M6 T1
M3 S12000
G0 Z0.4
G0 X0.0 Y0.0
G1 Z-0.5 F100.0
G1 X25.0 F600.0
G1 Y25.0
G1 X0.0
G2 X25.0 Y25.0 I12.500 J0.000
G0 Z0.4
M5
M30
%
