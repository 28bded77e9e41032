%
(A job as a CAM post writes it for this machine: the zero on the stock top, where the)
(beam is in focus, the beam as tool 1, a contour with arcs engraved at full power and a)
(line at lower power, the air assist on, retracts to Z5: every move stays inside the)
(travel.)
G17 G21 G90 G54
G40 G49
T1 M6
G0 X20 Y20 Z5
G0 Z0
M8
S800 M3
G1 X120 F3000
G3 X140 Y40 R20
G1 Y100
G3 X120 Y120 I-20 J0
G1 X20
G1 Y20
M5
S300 M3
G1 X60 Y60 F1500
G1 X80
M5
M9
G0 Z5 (expect: up to Z-15)
G0 X0 Y0
M30
