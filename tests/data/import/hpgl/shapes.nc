(Corvanto2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: /plots/shapes.plt )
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
G1 X100.0 F600.0
G1 Y100.0
G1 X0.0
G1 Y0.0
G0 Z0.4
G0 X150.0 Y50.0
G1 Z-0.5 F100.0
G3 X150.0 Y50.0 I0.000 J25.000 F600.0
G0 Z0.4

(Tool Change)
M6 T2
M3 S12000
G0 Z0.4
 X150.0 Y50.0
G0 X162.5 Y62.5
G1 Z-0.5 F100.0
G1 X187.5 F600.0
G1 Y87.5
G1 X162.5
G1 Y62.5
G0 Z0.4
M5
M30
%
