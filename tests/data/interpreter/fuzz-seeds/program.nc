%
(program with a comment
 that runs over two lines)
N10 G0 X0 Y0 Z5
G1 X=#1*2+SQRT(16) Y=-2^2 F1200
#5=ROUND(2.5)&7|8
P3=7 P[1+1]=2
IF #5>=2 & #I3=1 | !(#O12=0) THEN
PRINT "pos \x41\n";%2;#5/3;" mm"
CALL "Start@Probe.txt"
SKIP L10
L10 G0 Z=ABS(COS(0))
M30
