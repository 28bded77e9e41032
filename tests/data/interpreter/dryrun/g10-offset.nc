%
(The reference manual's G10 L2 example. Under G90 an entry becomes the machine coordinate)
(of the position given in the offset in force: with G54 at X250 Y175 Z-90,)
(G10 L2 P3 X5 Y5 Z5 makes G56 X255 Y180 Z-85; under G91 the values are added.)
G90 G21 G54
G10 L2 P1 X250 Y175 Z-90
G10 L2 P3 X5 Y5 Z5
G56 G0 X0 Y0 Z0
G91 G10 L2 P3 X1
G90 G56 G0 X0 Y0 Z0
M30
