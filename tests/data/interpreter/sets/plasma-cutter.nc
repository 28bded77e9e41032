%
(Every macro of the set: the macros around the program, start-up, the torch, the coolant)
(outputs, the tool change asked for by hand, the stop and the resume of a program,)
(shut-down. Machine coordinates: G54 lies at X0 Y0 Z-90, the park position X0 Y0 Z0.)
G17 G21 G90 G54
CALL "Startup.txt"
T2 M6
G0 X20 Y20 Z10
M3
G1 Z1.5 F1000
G1 X200 F1200
G3 X250 Y70 R50.002
M5
G0 Z10
M7
M8
M9
CALL "M66.txt" (expect: park X0 Y0 Z0)
CALL "M6.txt" (expect: park X0 Y0 Z0)
(A program stopped with the torch on at the cut height)
G0 X100 Y100 Z10
M3
G1 Z1.5 F1000
#0=7
#1=1
#2=15
CALL "PrgStop.txt" (expect: up to Z-75)
(A resume at X120 Y130 with the torch on, safe level 15: up, across, the torch lit again)
G1 Z1.5 F1000
#0=1
#2=0
#3=120
#4=130
#5=1.5
#12=15
CALL "PrgResume.txt" (expect: approach Z-75 X120 Y130)
(Between operations, as CAM posts write it: up to the top in machine coordinates)
G53 G0 Z0 (expect: up to Z0)
CALL "Shutdown.txt"
M30
