%
G0 X1
CALL "call-error-sub.txt"
G0 X9
