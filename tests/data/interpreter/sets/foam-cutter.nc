%
(Every macro of the set: the macros around the program, start-up, the wire's heat, the)
(coolant outputs, the stop and the resume of a program, shut-down. Machine coordinates:)
(G54 lies at the origin.)
G17 G21 G90 G54
CALL "Startup.txt"
G0 X10 Y10 U10 V10
S80 M3
G1 X100 U100 F300
G1 Y60 V50
G1 X10 Y10 U10 V10
M5
M7
M8
M9
(A program stopped with the wire hot)
M3
G1 X50 Y50 U50 V50
#0=6
#1=1
#2=0
CALL "PrgStop.txt"
(A resume at X30 Y40 U35 V45 with the wire hot: it heats up, then goes straight there)
#0=1
#2=0
#3=30
#4=40
#9=35
#10=45
CALL "PrgResume.txt" (expect: straight X30 Y40 U35 V45)
CALL "Shutdown.txt"
M30
