(Corvanto2 Import Filter)
(Filter Version: 1.00)
(converted from: <dir>/part.dxf)
(End of data)
