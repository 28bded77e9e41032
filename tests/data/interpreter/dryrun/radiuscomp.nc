%
(Tool-radius compensation, 5 mm: a 100 x 100 square cut inside with G41, then outside with G42)
G0 X50 Y50 Z5
G1 Z-1 F600
G41 D10 X50 Y0
X100
Y100
X0
Y0
X50
G40 X50 Y50
G0 Z5
X50 Y-30
G1 Z-1
G42 D10 X50 Y0
X100
Y100
X0
Y0
X50
G40 X50 Y-30
G0 Z5
M30
