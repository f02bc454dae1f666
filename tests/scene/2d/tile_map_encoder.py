#!/usr/bin/python3
"""Writes a tile map's stored "tile_data" for the cells listed in a file.

Each input line is "x y id x_flipped y_flipped transposed" (flags 0 or 1).
The stored form is two ints per cell, cells ordered by y and then x: the
first holds x in its low 16 bits and y in its high 16 bits (two's
complement), the second the id with bit 29 for x flipped, bit 30 for y
flipped and bit 31 for transposed. The ints are printed one per line as
signed 32-bit numbers.
"""
import sys


def signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def encode(cells):
    out = []
    for (x, y), (tile, fx, fy, tr) in sorted(cells.items(), key=lambda c: (c[0][1], c[0][0])):
        out.append(signed32((x & 0xFFFF) | ((y & 0xFFFF) << 16)))
        out.append(signed32((tile & 0xFFFFFF if tile >= 0 else tile) | (fx << 29) | (fy << 30) | (tr << 31)))
    return out


def main():
    cells = {}
    with open(sys.argv[1]) as f:
        for line in f:
            x, y, tile, fx, fy, tr = (int(v) for v in line.split())
            cells[(x, y)] = (tile, fx, fy, tr)  # a later line wins, as set_cell does
    for value in encode(cells):
        print(value)


if __name__ == "__main__":
    main()
