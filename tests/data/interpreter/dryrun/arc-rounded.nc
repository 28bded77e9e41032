%
(CAM output rounded to three decimals: the radii differ by 0.001, within the centre
tolerance of 0.01, and the centre moves onto the chord's bisector; 0.02 is too much)
G0 X0 Y0
G3 X10.001 Y0 I5 J0 F100
G2 X0 Y0 I-5.0005 J0
G3 X10.02 Y0 I5 J0
M30
