%
(A one-tool program as many are written: no T, no M6, so no tool is in the spindle. Its)
(end lifts Z out of the cut to the safe level, G54 Z-90 plus 10, as a program with a tool.)
G17 G21 G90 G54
S12000 M3
G0 X20 Y20 Z5
G1 Z-2 F300
G1 X40 F1200
M30 (expect: up to Z-80)
