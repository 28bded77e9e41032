%
(A job as a CAM post writes it for this machine: the zero at the block's corner, the)
(wire heated by M3 and switched off by M5, a tapered wing's profile, the tip's on U V)
(smaller than the root's on X Y, cut in and out along the same line: every move stays)
(inside the travel.)
G17 G21 G90 G54
G0 X10 Y30 U10 V30
S80 M3
G1 X30 Y30 U50 V30 F300
G1 X230 Y40 U210 V35
G1 X230 Y60 U210 V50
G1 X130 Y80 U130 V65
G1 X30 Y30 U50 V30
G1 X10 Y30 U10 V30 (expect: straight X10 Y30 U10 V30)
M5
M30
