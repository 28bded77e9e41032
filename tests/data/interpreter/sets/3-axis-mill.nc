%
(Every macro of the set: the macros around the program, start-up, spindle, coolant, the)
(tool change, the drilling cycles, the stop and the resume of a program, shut-down.)
(Machine coordinates: G54 lies at X10 Y10 Z-90, the park position at X250 Y0 Z0.)
G17 G21 G90 G54
CALL "Startup.txt"
T1 M6 (expect: park X250 Y0 Z0)
G0 X20 Y20 Z10
S12000 M3
M8
G1 Z-1 F600
G1 X80 F1200
G2 X100 Y40 R20.003
G0 Z5
M7
G98 G81 X30 Y60 Z-5 R2 F300
G99 G82 X40 P0.5
G83 X50 Z-12 Q3
G73 X60 Q2
G85 X70
G89 X80 P0.2
G86 X90 P0.1
G84 X100 F250 P0.2
G88 X110 P0.1
G98 G81 X120 Z-3 R1 F300
G80
M9
M4
M5
T2 M6 (expect: park X250 Y0 Z0)
(A tool change from the cut with the spindle on: up first, then the spindle stops)
S12000 M3
G1 Z-2 F300
T3 M6 (expect: park X250 Y0 Z0)
CALL "M6.txt" (expect: park X250 Y0 Z0)
(A program stopped with the spindle and the flood coolant on, Z down in the cut)
G0 X100 Y100 Z5
G1 Z-2 F300
#0=7
#1=9
#2=10
CALL "PrgStop.txt" (expect: up to Z-80)
(A resume at X40 Y50 Z-2 with the spindle on, safe level 10: up, across, down)
G1 Z-2 F300
#0=1
#2=0
#3=40
#4=50
#5=-2
#12=10
CALL "PrgResume.txt" (expect: approach Z-80 X50 Y60 Z-92)
G0 Z20
(Between operations, as CAM posts write it: up to the top in machine coordinates)
G53 G0 Z0 (expect: up to Z0)
CALL "Shutdown.txt"
M30
