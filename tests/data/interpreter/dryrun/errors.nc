%
(G53 stays selected here: a line that also moves is refused before it moves)
G0 X5
G53 G0 X1
G0 X9
M30
