%
(A macro the set does not ship is said: M10 runs without its macro and with a warning.)
G17 G21 G90 G54
G0 X20 Y20 Z10
M10 (expect: message Warning: undefined macro M10.txt)
M30
