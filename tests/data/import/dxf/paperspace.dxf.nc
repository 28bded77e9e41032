(Corvanto2 Import Filter)
(Filter Version: 1.00)
(converted from: <dir>/paperspace.dxf)
%
N10 G64 (constant velocity mode)
N20 G21 (metric)
N30 G90 G49
N40 G0 Z5.0000 (move to secure Z-hight)
N50 M5 G0 Z5.0000
N60 M6 T1
N70 M3 S18000
N80 G0
N90 G0 X10.0000 Y40.0000
N100 G1 Z-1.0000 F200
N110 G1 Y10.0000 F800
N120 G1 X60.0000
N130 G1 Y40.0000
N140 G1 X10.0000
N150 G0 Z5.0000
N160 M5
N170 G28
N180 M30
