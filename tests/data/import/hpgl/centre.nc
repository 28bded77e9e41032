(Corvanto2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: /plots/centre.plt )
(circle mode IJ relative)
%

G61 (exact stop mode)
G21 (metric)
G90
G0 Z0.4 (move to secure Z-hight)

G0 X-31.25 Y-25.0
G1 Z-0.5 F100.0
G1 X-6.25 Y-20.0 F600.0
G1 Y0.0
G1 Z-0.5 F100.0
G1 X18.75 Y-17.5 F600.0
G1 Y25.0
G1 Z-0.5 F100.0
G2 X31.25 Y12.5 I0.000 J-12.500 F600.0
G0 Z0.4
M5
M30
%
