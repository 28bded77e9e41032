%
(Corners for the planner: a right angle, a gentle bend, a reversal, a run of short lines,
an arc after a line, exact stop, a dwell, a release by M8, rapids and a helix)
G17 G21 G90 G54
G0 X0 Y0 Z0
G64 G1 X20 F1200
Y30
X25 Y32
X5 Y32
X5.2 Y32.1
X5.4 Y32.3
X5.5 Y32.6
G2 X15 Y42.1 I9.5 J0
G1 X15 Y50
G61 X30
Y60
G64 X40
G4 P0.2
G1 Y70
M8
G1 X50
G0 Z5
X60 Y10
G1 Z0 F600
G2 X70 Y10 Z-2 I5 J0
G1 X60 Y0
M9
M30
