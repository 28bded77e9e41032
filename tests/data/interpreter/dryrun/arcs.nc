%
(Arcs in the three planes: I/J/K and R, full circle, helix, incremental, inch, an end
point rounded off the circle)
G17 G0 X0 Y0 Z0
G2 X10 Y0 I5 J0 F600
G3 X0 Y0 I-5
G2 X0 Y0 I5
G3 X10 Y0 Z-2 R5
G2 X0 Y0 R-13
G18 G2 X10 Z-2 I5 K0
G19 G3 Y10 Z-2 J5 K0
G2 Y0 Z-2 R5
G17 G91 G2 X-10 Y0 I-5 J0
G90 G20 G3 X1 Y0 I0.5 J0
G3 X0 Y0 R0.5
G21 G0 Z5
G3 X1.4645 Y3.5355 I5 J0
M30
