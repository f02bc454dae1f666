# The KX virtual machine benchmark's CPython side: runs one program, named by
# the first argument, and prints the seconds its own run took.
import sys
import time


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


def loop():
    i = 0
    s = 0
    while i < 10000000:
        s = s + (i & 7)
        i += 1
    return s


def nested():
    a = [0] * 1000
    i = 0
    while i < 1000:
        j = 0
        while j < 1000:
            a[i] = a[i] + j
            j += 1
        i += 1
    return a[999]


def strings():
    s = ""
    i = 0
    while i < 100000:
        s += str(i)
        i += 1
    return len(s)


class Obj:
    def m(self, x):
        return x + 1


def methods(o):
    i = 0
    s = 0
    while i < 1000000:
        s = o.m(s) & 65535
        i += 1
    return s


def dicts():
    d = {}
    keys = [str(k) for k in range(1024)]
    i = 0
    s = 0
    while i < 1000000:
        k = i & 1023
        d[k] = i
        d[keys[k]] = k
        s = (s + d[k] + d[keys[k]]) & 65535
        i += 1
    return s


def append(n):
    parts = []
    i = 0
    while i < n:
        parts.append(str(i % 10))
        i += 1
    return len("".join(parts))


def append_plus(n):
    s = ""
    i = 0
    while i < n:
        s += str(i % 10)
        i += 1
    return len(s)


def worker():
    n = 0
    while True:
        n += 1
        yield n


def pingpong():
    g = worker()
    i = 0
    while i < 100000:
        next(g)
        i += 1
    return 0


programs = {
    "fib": lambda: fib(27),
    "loop": loop,
    "nested": nested,
    "strings": strings,
    "methods": lambda: methods(Obj()),
    "dicts": dicts,
    "append_10^4": lambda: append(10000),
    "append_10^5": lambda: append(100000),
    "append_10^6": lambda: append(1000000),
    "append_plus_10^5": lambda: append_plus(100000),
    "pingpong": pingpong,
}

start = time.perf_counter()
programs[sys.argv[1]]()
print(time.perf_counter() - start)
