%
CALL "sub.nc"
\ O100
G0 X5
M99