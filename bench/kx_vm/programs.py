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


class Base:
    def b0(self, x):
        return x + 0

    def b1(self, x):
        return x + 1

    def b2(self, x):
        return x + 2

    def b3(self, x):
        return x + 3

    def b4(self, x):
        return x + 4

    def b5(self, x):
        return x + 5

    def b6(self, x):
        return x + 6

    def b7(self, x):
        return x + 7

    def b8(self, x):
        return x + 8

    def b9(self, x):
        return x + 9

    def b10(self, x):
        return x + 10

    def b11(self, x):
        return x + 11

    def b12(self, x):
        return x + 12

    def b13(self, x):
        return x + 13

    def b14(self, x):
        return x + 14

    def b15(self, x):
        return x + 15

    def m(self, x):
        return x + 1


class Mid(Base):
    def d0(self, x):
        return x + 0

    def d1(self, x):
        return x + 1

    def d2(self, x):
        return x + 2

    def d3(self, x):
        return x + 3

    def d4(self, x):
        return x + 4

    def d5(self, x):
        return x + 5

    def d6(self, x):
        return x + 6

    def d7(self, x):
        return x + 7

    def d8(self, x):
        return x + 8

    def d9(self, x):
        return x + 9

    def d10(self, x):
        return x + 10

    def d11(self, x):
        return x + 11

    def d12(self, x):
        return x + 12

    def d13(self, x):
        return x + 13

    def d14(self, x):
        return x + 14

    def d15(self, x):
        return x + 15


class Leaf(Mid):
    def f0(self, x):
        return x + 0

    def f1(self, x):
        return x + 1

    def f2(self, x):
        return x + 2

    def f3(self, x):
        return x + 3

    def f4(self, x):
        return x + 4

    def f5(self, x):
        return x + 5

    def f6(self, x):
        return x + 6

    def f7(self, x):
        return x + 7

    def f8(self, x):
        return x + 8

    def f9(self, x):
        return x + 9

    def f10(self, x):
        return x + 10

    def f11(self, x):
        return x + 11

    def f12(self, x):
        return x + 12

    def f13(self, x):
        return x + 13

    def f14(self, x):
        return x + 14

    def f15(self, x):
        return x + 15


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


class Holder:
    def __init__(self):
        self.x = 0


def members(o):
    i = 0
    while i < 1000000:
        o.x = o.x + 1
        i += 1
    return o.x


class Link:
    __slots__ = ("next",)

    def __init__(self, next):
        self.next = next


def linked_list(n):
    head = None
    i = 0
    while i < n:
        head = Link(head)
        i += 1
    head = None
    return 0


programs = {
    "fib": lambda: fib(27),
    "loop": loop,
    "nested": nested,
    "strings": strings,
    "methods": lambda: methods(Obj()),
    "methods_inherited": lambda: methods(Leaf()),
    "members": lambda: members(Holder()),
    "dicts": dicts,
    "append_10^4": lambda: append(10000),
    "append_10^5": lambda: append(100000),
    "append_10^6": lambda: append(1000000),
    "append_plus_10^5": lambda: append_plus(100000),
    "list_10^6": lambda: linked_list(1000000),
    "pingpong": pingpong,
}

start = time.perf_counter()
programs[sys.argv[1]]()
print(time.perf_counter() - start)
