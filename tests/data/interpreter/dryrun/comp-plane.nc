%
(A profile in the ZX plane: compensation works in X and Y only, so G42 under G18 is
refused before anything moves, where it used to move the tool sideways in Y)
G18 G0 X0 Y0 Z0
G1 X10 Z0 F100
G42 D4
G1 X10 Z-20
X20 Z-20
G40
X30
M30
