(Corvanto2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: /plots/scaled.plt )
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
G0 X20.0 Y20.0
G1 Z-0.5 F100.0
G1 X180.0 F600.0
G1 Y180.0
G1 X20.0
G1 Y20.0
G0 Z0.4
G0 X100.0 Y100.0
G1 Z-0.5 F100.0
G2 X140.0 Y140.0 I0.000 J40.000 F600.0
G0 Z0.4
M5
M30
%
