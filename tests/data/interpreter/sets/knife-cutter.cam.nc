%
(A job as a CAM post writes it for this machine: the zero on the table's top, the knife)
(as tool 1, the plunge through the sheet, a contour with sharp corners the knife is)
(lifted for and an arc, retracts to Z5 and Z30: every move stays inside the travel.)
G17 G21 G90 G54
T1 M6
G0 Z30
G0 X20 Y20
G0 Z5
G1 Z-1 F300
G1 X200 F2000
G1 Y150 (expect: turn C90)
G3 X180 Y170 R20
G1 X20
G1 Y20
G0 Z30 (expect: up to Z-10)
M30
