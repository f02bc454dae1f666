# Reference results for the KX virtual machine's int32 operators: each case
# "a op b" (separated by ";") prints one line, the wrapped int32 result or
# ERR for a division or modulo by zero. Division truncates toward zero and
# the remainder takes the dividend's sign; shift counts are taken mod 32.
import ctypes
import sys


def i32(v):
    return ctypes.c_int32(v).value


def run(a, op, b):
    if op == "+":
        return i32(a + b)
    if op == "-":
        return i32(a - b)
    if op == "*":
        return i32(a * b)
    if op in ("/", "%"):
        if b == 0:
            return "ERR"
        q = abs(a) // abs(b)
        if (a < 0) != (b < 0):
            q = -q
        if op == "/":
            return i32(q)
        return i32(a - q * b)
    if op == "<<":
        return i32(a << (b & 31))
    if op == ">>":
        return i32(a >> (b & 31))
    if op == "&":
        return i32(a & b)
    if op == "|":
        return i32(a | b)
    if op == "^":
        return i32(a ^ b)
    raise SystemExit("unknown operator " + op)


for case in sys.argv[1].split(";"):
    a, op, b = case.split(" ")
    print(run(int(a), op, int(b)))
