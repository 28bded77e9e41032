%
(A G number with a fraction is not the whole number: G91.1 on its own line, as
post-processors write it, is refused instead of turning on incremental moves)
G0 X1
G91.1
G0 X2
M30
