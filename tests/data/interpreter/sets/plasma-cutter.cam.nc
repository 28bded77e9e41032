%
(A job as a CAM post writes it for this machine: the zero on the plate's top, the cut as)
(tool 2, the torch lit over each pierce by M3 and put out by M5, the cut height 1.5, a)
(part with an arc and a hole, retracts to Z15 and Z50 between them: every move stays)
(inside the travel.)
G17 G21 G90 G54
G40
T2 M6
G0 Z50
G0 X20 Y20
G0 Z15
M3
G1 Z1.5 F1000
G1 X200 F1200
G3 X250 Y70 R50
G1 Y200
G1 X20
G1 Y20
M5
G0 Z50 (expect: up to Z-40)
G0 X140 Y120
G0 Z15
M3
G1 Z1.5 F1000
G2 X140 Y120 I30 J0 F1200
M5
G0 Z50 (expect: up to Z-40)
M30
