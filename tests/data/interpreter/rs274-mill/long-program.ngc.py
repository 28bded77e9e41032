#!/usr/bin/env python3
"""Writes a program of more than 100,000 lines, numbered in tens as CAM posts number them:
a raster of feed moves with a full circle now and then, its end written with more
decimals than its start."""

LINES = 100_010

print("%")
print("(A program of more than 100,000 lines.)")
print("G17 G21 G90 G54")
print("G0 X20 Y0 Z5")
print("G1 Z-1 F2400")
written = 5
y = 0.0
while written < LINES - 3:
    if written % 5000 == 0:
        # A full circle, its end written with more decimals than the line before wrote it.
        print(f"N{written * 10} G3 X{x:.3f}0 Y{y:.3f}0 I-0.5 J0")
    else:
        x = 20 if written % 2 else 480
        y += 0.0029
        print(f"N{written * 10} G1 X{x} Y{y:.3f}")
    written += 1
print("G0 Z5")
print("M2")
print("%")
