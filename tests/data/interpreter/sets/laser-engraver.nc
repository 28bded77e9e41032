%
(Every macro of the set: the macros around the program, start-up, the laser, its air)
(assist, the tool change asked for by hand, the stop and the resume of a program,)
(shut-down. Machine coordinates: G54 lies at X0 Y0 Z-20, the park position X0 Y0 Z0.)
G17 G21 G90 G54
CALL "Startup.txt"
T1 M6
G0 X10 Y10 Z0
M7
S600 M3
G1 X100 F3000
G1 Y60
G2 X80 Y80 R20.001
M5
M8
S300 M4
G1 X10 Y10
M5
M9
CALL "M66.txt" (expect: park X0 Y0 Z0)
CALL "M6.txt" (expect: park X0 Y0 Z0)
(A program stopped with the laser and the air on; the laser's end lifts nothing)
G0 X50 Y50 Z-2
#0=6
#1=5
#2=5
CALL "PrgStop.txt" (expect: up to Z-22)
(A resume at X30 Y40 Z0 with the laser on, safe level 5: up, across, down)
#0=1
#2=0
#3=30
#4=40
#5=0
#12=5
CALL "PrgResume.txt" (expect: approach Z-15 X30 Y40 Z-20)
(Between operations, as CAM posts write it: up to the top in machine coordinates)
G53 G0 Z0 (expect: up to Z0)
CALL "Shutdown.txt"
M30
