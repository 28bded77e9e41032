%Main
N10 #1 = [#2 + 3] * SIN[30] ; note
IF #I5=1 THEN GOTO %Main
CALL "User01.txt"
#O3=1
ASKFLT "Depth?" #100
M30
