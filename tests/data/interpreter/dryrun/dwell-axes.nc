%
(G4 stays the modal action: an axis word after a dwell is refused, not dropped)
G1 X1 F100
G4 P0.1
X2
G1 X3
M30
