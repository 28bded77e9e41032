%
(A job as a CAM post writes it for this machine: the zero on the stock top, each tool)
(with G43 H, retracts up to Z50, two inches, a tool change between operations with the)
(move to the top in machine coordinates, drilling with the longest tool, a contour with)
(the shortest: every move stays inside the travel.)
G17 G21 G90 G54
G40 G49
G80
T4 M6
G43 H4
S6000 M3
G0 X30 Y30 Z50
G98 G81 X30 Y30 Z-12 R5 F300
X60
G83 X90 Z-20 R5 Q4
G80
G0 Z50
M5
G53 G0 Z0
T2 M6
G43 H2
S20000 M3
M8
G0 X20 Y20 Z5
G1 Z-20 F300
G1 X120 F800
G2 X140 Y40 R20
G1 Y80
G3 X120 Y100 I-20 J0
G1 X20
G1 Y20
G0 Z50
M9
M5
G49
G53 G0 Z0 (expect: up to Z0)
M30
