"""The tween's easing curves as they are defined, in double precision with
their single-precision constants, beside the engine's table: the curves in
which the engine keeps its own constants (expo, the in_out of back and elastic)
and every out_in, whose halves are composed from single-precision arguments.
Reads rows "trans ease t b c d" from the file named first; prints one value a row."""
import math
import sys

import numpy as np

f32 = np.float32
PI = float(f32(math.pi))
HALF_PI = float(f32(math.pi / 2))
TWO_PI = float(f32(2 * math.pi))


def linear(t, b, c, d):
    return c * t / d + b


def sine_in(t, b, c, d):
    return -c * math.cos(t / d * HALF_PI) + c + b


def sine_out(t, b, c, d):
    return c * math.sin(t / d * HALF_PI) + b


def sine_in_out(t, b, c, d):
    return -c / 2 * (math.cos(PI * t / d) - 1) + b


def power(n):
    def p_in(t, b, c, d):
        return c * (t / d) ** n + b

    def p_out(t, b, c, d):
        u = t / d - 1
        return (c * (u ** n + 1) + b) if n % 2 else (-c * (u ** n - 1) + b)

    def p_in_out(t, b, c, d):
        x = 2 * t / d
        if x < 1:
            return c / 2 * x ** n + b
        x -= 2
        return (c / 2 * (x ** n + 2) + b) if n % 2 else (-c / 2 * (x ** n - 2) + b)

    return p_in, p_out, p_in_out


def quad_in_out(t, b, c, d):
    x = 2 * t / d
    if x < 1:
        return c / 2 * x * x + b
    return -c / 2 * ((x - 1) * (x - 3) - 1) + b


def expo_in(t, b, c, d):
    return b if t == 0 else c * 2 ** (10 * (t / d - 1)) + b - c * 0.001


def expo_out(t, b, c, d):
    return b + c if t == d else 1.001 * c * (1 - 2 ** (-10 * t / d)) + b


def expo_in_out(t, b, c, d):
    if t == 0:
        return b
    if t == d:
        return b + c
    x = 2 * t / d
    if x < 1:
        return c / 2 * 2 ** (10 * (x - 1)) + b - 0.0005 * c
    return 1.0005 * c / 2 * (2 - 2 ** (-10 * (x - 1))) + b


def elastic_in(t, b, c, d):
    if t == 0:
        return b
    u = t / d
    if u == 1:
        return b + c
    p = d * float(f32(0.3))
    s = p / 4
    return -c * 2 ** (10 * (u - 1)) * math.sin(((u - 1) * d - s) * TWO_PI / p) + b


def elastic_out(t, b, c, d):
    if t == 0:
        return b
    u = t / d
    if u == 1:
        return b + c
    p = d * float(f32(0.3))
    s = p / 4
    return c * 2 ** (-10 * u) * math.sin((u * d - s) * TWO_PI / p) + c + b


def elastic_in_out(t, b, c, d):
    if t == 0:
        return b
    x = 2 * t / d
    if x == 2:
        return b + c
    p = d * float(f32(0.3) * f32(1.5))
    s = p / 4
    if x < 1:
        return -0.5 * c * 2 ** (10 * (x - 1)) * math.sin(((x - 1) * d - s) * TWO_PI / p) + b
    return 0.5 * c * 2 ** (-10 * (x - 1)) * math.sin(((x - 1) * d - s) * TWO_PI / p) + c + b


def circ_in(t, b, c, d):
    u = t / d
    return -c * (math.sqrt(1 - u * u) - 1) + b


def circ_out(t, b, c, d):
    u = t / d - 1
    return c * math.sqrt(1 - u * u) + b


def circ_in_out(t, b, c, d):
    x = 2 * t / d
    if x < 1:
        return -c / 2 * (math.sqrt(1 - x * x) - 1) + b
    x -= 2
    return c / 2 * (math.sqrt(1 - x * x) + 1) + b


def bounce_out(t, b, c, d):
    u = t / d
    if u < 1 / 2.75:
        return c * 7.5625 * u * u + b
    if u < 2 / 2.75:
        u -= 1.5 / 2.75
        return c * (7.5625 * u * u + 0.75) + b
    if u < 2.5 / 2.75:
        u -= 2.25 / 2.75
        return c * (7.5625 * u * u + 0.9375) + b
    u -= 2.625 / 2.75
    return c * (7.5625 * u * u + 0.984375) + b


def bounce_in(t, b, c, d):
    return c - bounce_out(float(f32(d - t)), 0, c, d) + b


def bounce_in_out(t, b, c, d):
    if t < d / 2:
        return bounce_in(float(f32(2 * t)), b, float(f32(c / 2)), d)
    return bounce_out(float(f32(2 * t - d)), float(f32(b + c / 2)), float(f32(c / 2)), d)


S = float(f32(1.70158))
S1 = float(f32(2.70158))
S2 = float(f32(f32(1.70158) * f32(1.525)))


def back_in(t, b, c, d):
    u = t / d
    return c * u * u * (S1 * u - S) + b


def back_out(t, b, c, d):
    u = t / d - 1
    return c * (u * u * (S1 * u + S) + 1) + b


def back_in_out(t, b, c, d):
    x = 2 * t / d
    if x < 1:
        return c / 2 * (x * x * ((S2 + 1) * x - S2)) + b
    x -= 2
    return c / 2 * (x * x * ((S2 + 1) * x + S2) + 2) + b


quint = power(5)
quart = power(4)
cubic = power(3)
ROWS = [
    (linear, linear, linear),
    (sine_in, sine_out, sine_in_out),
    quint,
    quart,
    (power(2)[0], power(2)[1], quad_in_out),
    (expo_in, expo_out, expo_in_out),
    (elastic_in, elastic_out, elastic_in_out),
    cubic,
    (circ_in, circ_out, circ_in_out),
    (bounce_in, bounce_out, bounce_in_out),
    (back_in, back_out, back_in_out),
]


def out_in(row, t, b, c, d):
    # Each half gets single-precision arguments, as the engine passes them;
    # its own result is rounded to single precision too.
    if t < d / 2:
        return float(f32(row[1](float(f32(2 * t)), b, float(f32(c / 2)), d)))
    return float(f32(row[0](float(f32(2 * t - d)), float(f32(b + c / 2)), float(f32(c / 2)), d)))


def main():
    out = []
    with open(sys.argv[1]) as rows:
        for line in rows:
            if not line.strip():
                continue
            trans, ease, t, b, c, d = line.split()
            row = ROWS[int(trans)]
            t, b, c, d = float(t), float(b), float(c), float(d)
            value = out_in(row, t, b, c, d) if int(ease) == 3 else row[int(ease)](t, b, c, d)
            out.append(repr(value))
    print("\n".join(out))


main()
