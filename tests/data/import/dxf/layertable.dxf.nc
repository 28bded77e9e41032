(Corvanto2 Import Filter)
(Filter Version: 1.00)
(converted from: <dir>/layertable.dxf)
%
N10 G64 (constant velocity mode)
N20 G21 (metric)
N30 G90 G49
N40 G0 Z5.0000 (move to secure Z-hight)
N50 M5
N60 G28
N70 M30
