"""Reference results of the KX maths functions, from Python's math module.

Reads lines "name arg ..." (arguments as float.hex) and prints one line per
input: the result as float.hex. The single-precision functions round through
struct the way a 32-bit float does."""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def fposmod(x, y):
    return math.fmod(x, y) if x >= 0 else y - math.fmod(-x, y)


def kx_round(x):
    return float(math.floor(x + 0.5)) if x >= 0 else -float(math.floor(0.5 - x))


def ease(x, c):
    x = min(max(x, 0.0), 1.0)
    if c > 0:
        return x ** c if c >= 1 else 1.0 - (1.0 - x) ** (1.0 / c)
    if c < 0:
        if x < 0.5:
            return (2 * x) ** -c / 2
        return 1.0 - (2 * (1.0 - x)) ** -c / 2
    return 0.0


def stepify(v, s):
    return math.floor(v / s + 0.5) * s if s != 0 else v


def dectime(v, a, s):
    mag = f32(f32(abs(v)) - a * s)
    return max(mag, 0.0) * (-1.0 if v < 0 else 1.0)


FUNCS = {
    'sin': math.sin, 'cos': math.cos, 'tan': math.tan,
    'sinh': math.sinh, 'cosh': math.cosh, 'tanh': math.tanh,
    'asin': math.asin, 'acos': math.acos, 'atan': math.atan,
    'atan2': math.atan2, 'sqrt': math.sqrt, 'fmod': math.fmod,
    'fposmod': fposmod, 'floor': lambda x: float(math.floor(x)),
    'ceil': lambda x: float(math.ceil(x)), 'round': kx_round,
    'pow': math.pow, 'log': math.log, 'exp': math.exp,
    'ease': ease, 'stepify': stepify, 'dectime': dectime,
    'lerp': lambda a, b, w: f32(f32(a) + f32(f32(f32(b) - f32(a)) * f32(w))),
    'deg2rad': math.radians, 'rad2deg': math.degrees,
    'linear2db': lambda x: math.log(x) * 8.685889638065037,
    'db2linear': lambda x: math.exp(x * 0.11512925464970228),
    'abs': lambda x: abs(f32(x)),
}

for line in open(sys.argv[1]):
    parts = line.split()
    if not parts:
        continue
    args = [float.fromhex(p) for p in parts[1:]]
    print(float(FUNCS[parts[0]](*args)).hex())
