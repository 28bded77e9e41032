%
(Every macro of the set: the macros around the program, start-up, the knife going down and)
(up on its lift, the outputs, the tool change asked for by hand, the stop and the resume)
(of a program, shut-down. Machine coordinates: G54 lies at X0 Y0 Z-40, the park position)
(X0 Y0 Z0.)
G17 G21 G90 G54
CALL "Startup.txt"
T1 M6
G0 X10 Y10 Z5
(The plunge waits for the first cut, which turns the knife and lowers it, M14)
G1 Z-1 F300
G1 X100 F2000
(A turn too sharp to cut lifts the knife, M15, turns it and lowers it again, M14)
G1 Y60 (expect: turn C90)
G2 X80 Y80 R20.001
G0 Z5 (expect: up to Z-35)
M3
M4
M5
M7
M8
M9
CALL "M66.txt" (expect: park X0 Y0 Z0)
CALL "M6.txt" (expect: park X0 Y0 Z0)
(A program stopped in the cut)
G0 X50 Y50 Z5
G1 Z-1 F300
G1 X60 F2000
#0=7
#1=0
#2=5
CALL "PrgStop.txt" (expect: up to Z-35)
(A resume at X30 Y40 Z-1, safe level 5, across at rapid: the knife goes down with the)
(next cut)
#0=0
#2=2
#3=30
#4=40
#5=-1
#12=5
CALL "PrgResume.txt" (expect: approach Z-35 X30 Y40)
G1 X70 F2000
G0 Z5
(Between operations, as CAM posts write it: up to the top in machine coordinates)
G53 G0 Z0 (expect: up to Z0)
CALL "Shutdown.txt"
M30
