%
(Back boring needs an oriented spindle, which this machine does not have: G87 stops the)
(program on its line with the reason, before any move of its own.)
G17 G21 G90 G54
G0 X20 Y20 Z10
S10000 M3
G98 G87 X30 Y30 Z-5 R2 I2 J0 K-2 F200 (expect: error -1142)
M30
