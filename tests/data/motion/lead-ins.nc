%
(Plasma lead-ins: a rapid to the start, a quarter arc of 3 to 5 mm at a feed above the
axes' speed onto the contour, and the contour's first line leaving the arc's end at 10 to
15 degrees, turning with the arc or against it; continuous path, as a plasma cut runs)
G17 G21 G90 G54 G64
G0 X30 Y30 Z0
G3 X26.2 Y33.8 I-3.8 J0 F5840
G1 X16.4185 Y31.7209
G0 X60 Y30
G2 X63 Y27 I0 J-3 F3600
G1 X61.2635 Y17.1519
G0 X90 Y30
G3 X90 Y37.0711 I-3.5355 J3.5355 F4800
G1 X85 Y45.7313
G0 X120 Y30
G2 X114.3605 Y32.6298 I-1.5049 J4.1346 F5840
G1 X108.6247 Y40.8213
M2
