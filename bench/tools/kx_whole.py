#!/usr/bin/env python3
# Whole programs through the tarvo executable beside Debian's lua5.4 and
# python3: each program is written in the three languages into a temporary
# project, and every round runs every (program, runtime) pair once, in an
# order that rotates from round to round, so that the machine's load falls on
# all of them alike. The figures are medians over the rounds.
#
# Each process is timed from outside by its CPU time (user and system, from
# wait4): on a shared machine the wall clock also counts the time a process
# waited for a core. The median of each runtime's empty program is
# subtracted, so the ratio compares the programs and not the start-ups. The
# scripted-nodes program runs 20 and 220 frames; the difference of the two
# medians over 200 frames and 10,000 nodes is the cost of a node's frame,
# without the start-up and the nodes' creation.
#
#   bench/tools/kx_whole.py [--rounds 5] [--tarvo NAME=PATH ...] [--only a,b]
#
# Several --tarvo binaries (say, main's and a branch's) run in the same rounds,
# so their figures can be set side by side.
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

PYTHON = "/usr/bin/python3"  # Debian's, not a shim in front of it
LUA = "lua5.4"

NODES = 10000
# The nodes' runs: a short and a long one; their difference is the frames'.
NODE_SHORT = 20
NODE_LONG = 220

# name -> (KX functions beside the main one, KX body of the main one, Lua, Python)
PROGRAMS = {
    "fib": (
        "func fib(n):\n\tif n < 2:\n\t\treturn n\n\treturn fib(n - 1) + fib(n - 2)\n",
        "\tprint(fib(30))\n",
        "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nprint(fib(30))\n",
        "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\nprint(fib(30))\n",
    ),
    "loop": (
        "",
        "\tvar i = 0\n\tvar s = 0\n\twhile i < 30000000:\n\t\ts = s + (i & 7)\n\t\ti += 1\n\tprint(s)\n",
        "local i, s = 0, 0\nwhile i < 30000000 do s = s + (i & 7) i = i + 1 end\nprint(s)\n",
        "def main():\n    i = 0\n    s = 0\n    while i < 30000000:\n        s = s + (i & 7)\n        i += 1\n    print(s)\nmain()\n",
    ),
    "nested": (
        "",
        "\tvar a = []\n\ta.resize(1000)\n\tvar i = 0\n\twhile i < 1000:\n\t\ta[i] = 0\n\t\ti += 1\n"
        "\tvar r = 0\n\twhile r < 3:\n\t\ti = 0\n\t\twhile i < 1000:\n\t\t\tvar j = 0\n\t\t\twhile j < 1000:\n"
        "\t\t\t\ta[i] = a[i] + j\n\t\t\t\tj += 1\n\t\t\ti += 1\n\t\tr += 1\n\tprint(a[999])\n",
        "local a = {} for i = 0, 999 do a[i] = 0 end\nfor r = 1, 3 do local i = 0 while i < 1000 do local j = 0 "
        "while j < 1000 do a[i] = a[i] + j j = j + 1 end i = i + 1 end end\nprint(a[999])\n",
        "def main():\n    a = [0] * 1000\n    for r in range(3):\n        i = 0\n        while i < 1000:\n            j = 0\n"
        "            while j < 1000:\n                a[i] = a[i] + j\n                j += 1\n            i += 1\n    print(a[999])\nmain()\n",
    ),
    "methods": (
        "func m(x):\n\treturn x + 1\n",
        "\tvar o = self\n\tvar i = 0\n\tvar s = 0\n\twhile i < 4000000:\n\t\ts = o.m(s) & 65535\n\t\ti += 1\n\tprint(s)\n",
        "local Obj = {} Obj.__index = Obj function Obj:m(x) return x + 1 end\nlocal o = setmetatable({}, Obj)\n"
        "local i, s = 0, 0 while i < 4000000 do s = o:m(s) & 65535 i = i + 1 end\nprint(s)\n",
        "class Obj:\n    def m(self, x):\n        return x + 1\ndef main():\n    o = Obj()\n    i = 0\n    s = 0\n"
        "    while i < 4000000:\n        s = o.m(s) & 65535\n        i += 1\n    print(s)\nmain()\n",
    ),
    # 4*10^6 calls of an engine method on a node without a script (the
    # class's bound method, found for the call site), beside a method that
    # reads a field.
    "engine_methods": (
        "",
        "\tvar n = Node2D.new()\n\tn.set_z(1)\n\tvar i = 0\n\tvar s = 0\n\twhile i < 4000000:\n"
        "\t\ts = (s + n.get_z()) & 65535\n\t\ti += 1\n\tprint(s)\n\tn.free()\n",
        "local Node = {} Node.__index = Node function Node:get_z() return self.z end\nlocal n = setmetatable({ z = 1 }, Node)\n"
        "local i, s = 0, 0 while i < 4000000 do s = (s + n:get_z()) & 65535 i = i + 1 end\nprint(s)\n",
        "class Node:\n    def __init__(self):\n        self.z = 1\n    def get_z(self):\n        return self.z\ndef main():\n"
        "    n = Node()\n    i = 0\n    s = 0\n    while i < 4000000:\n        s = (s + n.get_z()) & 65535\n        i += 1\n    print(s)\nmain()\n",
    ),
    # 10^6 rounds of two writes and two reads: 4*10^6 accesses, integer keys.
    "dict_int": (
        "",
        "\tvar d = {}\n\tvar i = 0\n\tvar s = 0\n\twhile i < 1000000:\n\t\tvar k = i & 1023\n\t\td[k] = i\n"
        "\t\td[k + 1024] = k\n\t\ts = (s + d[k] + d[k + 1024]) & 65535\n\t\ti += 1\n\tprint(s)\n",
        "local d = {} local i, s = 0, 0\nwhile i < 1000000 do local k = i & 1023 d[k] = i d[k + 1024] = k "
        "s = (s + d[k] + d[k + 1024]) & 65535 i = i + 1 end\nprint(s)\n",
        "def main():\n    d = {}\n    i = 0\n    s = 0\n    while i < 1000000:\n        k = i & 1023\n        d[k] = i\n"
        "        d[k + 1024] = k\n        s = (s + d[k] + d[k + 1024]) & 65535\n        i += 1\n    print(s)\nmain()\n",
    ),
    # The same with text keys, made once before the loop.
    "dict_str": (
        "",
        "\tvar d = {}\n\tvar keys = []\n\tvar k = 0\n\twhile k < 2048:\n\t\tkeys.append(str(k))\n\t\tk += 1\n"
        "\tvar i = 0\n\tvar s = 0\n\twhile i < 1000000:\n\t\tk = i & 1023\n\t\td[keys[k]] = i\n"
        "\t\td[keys[k + 1024]] = k\n\t\ts = (s + d[keys[k]] + d[keys[k + 1024]]) & 65535\n\t\ti += 1\n\tprint(s)\n",
        "local d = {} local keys = {} for k = 0, 2047 do keys[k] = tostring(k) end\nlocal i, s = 0, 0\n"
        "while i < 1000000 do local k = i & 1023 d[keys[k]] = i d[keys[k + 1024]] = k "
        "s = (s + d[keys[k]] + d[keys[k + 1024]]) & 65535 i = i + 1 end\nprint(s)\n",
        "def main():\n    d = {}\n    keys = [str(k) for k in range(2048)]\n    i = 0\n    s = 0\n    while i < 1000000:\n"
        "        k = i & 1023\n        d[keys[k]] = i\n        d[keys[k + 1024]] = k\n"
        "        s = (s + d[keys[k]] + d[keys[k + 1024]]) & 65535\n        i += 1\n    print(s)\nmain()\n",
    ),
    "strings": (
        "",
        "\tvar s = \"\"\n\tvar i = 0\n\twhile i < 100000:\n\t\ts += str(i)\n\t\ti += 1\n\tprint(s.length())\n",
        # The peers build the text the way their users do (appending to a
        # string copies it whole in both: quadratic).
        "local t = {} local i = 0 while i < 100000 do t[#t + 1] = tostring(i) i = i + 1 end\nlocal s = table.concat(t)\nprint(#s)\n",
        "def main():\n    parts = []\n    i = 0\n    while i < 100000:\n        parts.append(str(i))\n        i += 1\n    s = \"\".join(parts)\n    print(len(s))\nmain()\n",
    ),
}

# The programs of the geometric mean (the dictionary row is the integer one).
MEAN = ["fib", "loop", "nested", "methods", "dict_int", "strings"]

def node_programs(frames):
    """The scripted-nodes program in the three languages, running its
    frames and quitting: KX as a SceneTree whose first frame adds the nodes,
    each a Node2D with a script that moves it in _process; Lua and Python as
    the same update over tables and objects with a method."""
    kx = f"""extends SceneTree

var frame = 0

func _idle(delta):
	if frame == 0:
		var mover = load("res://mover.kx")
		var i = 0
		while i < {NODES}:
			var n = Node2D.new()
			n.set_script(mover)
			get_root().add_child(n)
			i += 1
	if frame == {frames}:
		quit()
	frame += 1
"""
    lua = f"""local Node = {{}} Node.__index = Node
function Node:process(delta) self.x = self.x + self.vx * delta self.y = self.y + self.vy * delta end
local nodes = {{}}
for i = 1, {NODES} do nodes[i] = setmetatable({{ x = 0, y = 0, vx = 1, vy = 0.5 }}, Node) end
for f = 1, {frames} do for i = 1, #nodes do nodes[i]:process(0.016) end end
"""
    py = f"""class Node:
    def __init__(self):
        self.x = 0.0
        self.y = 0.0
        self.vx = 1.0
        self.vy = 0.5
    def process(self, delta):
        self.x = self.x + self.vx * delta
        self.y = self.y + self.vy * delta
nodes = [Node() for i in range({NODES})]
for f in range({frames}):
    for n in nodes:
        n.process(0.016)
"""
    return kx, lua, py


NODE_MOVER_KX = """extends Node2D

var v = Vector2(1, 0.5)

func _ready():
	set_process(true)

func _process(delta):
	set_pos(get_pos() + v * delta)
"""


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def make_project(folder):
    write(os.path.join(folder, "engine.cfg"), '[application]\n\nmain_scene=""\n')
    tail = "\nfunc _iteration(delta):\n\treturn true\n"
    for name, (extra, body, lua, py) in PROGRAMS.items():
        write(os.path.join(folder, name + ".kx"), "extends MainLoop\n\n" + extra + "\nfunc _initialize():\n" + body + tail)
        write(os.path.join(folder, name + ".lua"), lua)
        write(os.path.join(folder, name + ".py"), py)
    write(os.path.join(folder, "empty.kx"), "extends MainLoop\n" + tail)
    write(os.path.join(folder, "empty.lua"), "")
    write(os.path.join(folder, "empty.py"), "")
    write(os.path.join(folder, "mover.kx"), NODE_MOVER_KX)
    for frames in (NODE_SHORT, NODE_LONG):
        kx, lua, py = node_programs(frames)
        name = "nodes_%d" % frames
        write(os.path.join(folder, name + ".kx"), kx)
        write(os.path.join(folder, name + ".lua"), lua)
        write(os.path.join(folder, name + ".py"), py)


def command(runtime, binary, folder, name):
    if runtime == "lua":
        return [LUA, os.path.join(folder, name + ".lua")]
    if runtime == "python":
        return [PYTHON, os.path.join(folder, name + ".py")]
    return [binary, "-path", folder, "-s", name + ".kx"]


def run_once(argv):
    """CPU seconds (user and system) of the process and its standard output.
    CPU time, not wall time: on a shared machine a process waits for a core
    for a part of its wall time that has nothing to do with it."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            sys.exit("failed: " + " ".join(argv))
        out.seek(0)
        return usage.ru_utime + usage.ru_stime, out.read().decode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--tarvo", action="append", default=[], help="NAME=PATH; several run side by side")
    ap.add_argument("--only", default="", help="comma-separated programs (and/or 'nodes')")
    args = ap.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    tarvos = []
    for t in args.tarvo or ["tarvo=" + os.path.join(here, "..", "..", "build", "bench", "tarvo")]:
        name, _, path = t.partition("=")
        tarvos.append((name, os.path.abspath(path)))
    runtimes = [(name, "tarvo", path) for name, path in tarvos] + [("lua", "lua", None), ("python", "python", None)]

    programs = list(PROGRAMS) + ["nodes"]
    if args.only:
        programs = [p for p in args.only.split(",") if p]
    timed = [p for p in programs if p != "nodes"]
    node_runs = ["nodes_%d" % NODE_SHORT, "nodes_%d" % NODE_LONG] if "nodes" in programs else []
    jobs = [(p, r) for p in (timed + ["empty"] if timed else []) + node_runs for r in runtimes]

    folder = tempfile.mkdtemp(prefix="tarvo-kx-whole-")
    try:
        make_project(folder)
        samples = {job[0] + "/" + job[1][0]: [] for job in jobs}
        for rnd in range(args.rounds):
            shift = (rnd * 7) % len(jobs)
            for prog, (rname, kind, binary) in jobs[shift:] + jobs[:shift]:
                argv = command(kind, binary, folder, prog)
                cpu, _ = run_once(argv)
                samples[prog + "/" + rname].append(cpu)
            print(f"round {rnd + 1}/{args.rounds} done", file=sys.stderr)
    finally:
        shutil.rmtree(folder)

    med = {k: statistics.median(v) for k, v in samples.items()}
    spread = {k: (min(v), max(v)) for k, v in samples.items()}
    names = [r[0] for r in runtimes]
    if timed:
        print("Whole processes, medians of %d interleaved rounds, ms with the empty program's median subtracted" % args.rounds)
        print("(empty: " + ", ".join("%s %.1f" % (n, med["empty/" + n] * 1e3) for n in names) + ")\n")
        header = "| program | " + " | ".join(names) + " | " + " | ".join(f"{t} / Lua | {t} / CPython" for t, _ in tarvos) + " |"
        print(header)
        print("|" + "---|" * (1 + len(names) + 2 * len(tarvos)))
        logs = {t: ([], []) for t, _ in tarvos}
        for p in timed:
            net = {n: max(med[p + "/" + n] - med["empty/" + n], 1e-6) for n in names}
            cells = ["%.1f (%.0f-%.0f)" % (net[n] * 1e3, spread[p + "/" + n][0] * 1e3, spread[p + "/" + n][1] * 1e3) for n in names]
            for t, _ in tarvos:
                rl, rp = net[t] / net["lua"], net[t] / net["python"]
                cells += ["%.2f" % rl, "%.2f" % rp]
                if p in MEAN:
                    logs[t][0].append(math.log(rl))
                    logs[t][1].append(math.log(rp))
            print("| " + p + " | " + " | ".join(cells) + " |")
        for t, _ in tarvos:
            if logs[t][0]:
                print("\n%s geometric mean of %s: %.2fx Lua, %.2fx CPython" % (
                    t, ", ".join(p for p in MEAN if p in timed),
                    math.exp(statistics.mean(logs[t][0])), math.exp(statistics.mean(logs[t][1]))))
    if node_runs:
        print("\n%d scripted nodes, ns per node per frame: the medians of the %d-frame and the %d-frame runs, their"
              " difference over %d frames" % (NODES, NODE_SHORT, NODE_LONG, NODE_LONG - NODE_SHORT))
        per = {n: (med[node_runs[1] + "/" + n] - med[node_runs[0] + "/" + n]) * 1e9 / ((NODE_LONG - NODE_SHORT) * NODES) for n in names}
        for n in names:
            extra = ", %.2fx Lua" % (per[n] / per["lua"]) if n != "lua" else ""
            print("  %s: %.1f%s (short run %.0f ms, long %.0f ms)" % (n, per[n], extra, med[node_runs[0] + "/" + n] * 1e3, med[node_runs[1] + "/" + n] * 1e3))


if __name__ == "__main__":
    main()
