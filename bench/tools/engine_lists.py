#!/usr/bin/env python3
# The engine's lists at 100, 1,000, 10,000 and 100,000 items, through the
# tarvo executable: each operation runs in a fresh process per size, many
# times over one list so that the millisecond clock scripts have resolves it,
# and prints its time per call. Every round runs every (operation, size,
# binary) once, in an order that rotates from round to round, so that the
# machine's load falls on all of them alike; the figures are medians.
#
#   bench/tools/engine_lists.py [--rounds 5] [--tarvo NAME=PATH ...] [--only a,b]
#
# Several --tarvo binaries (say, main's and a branch's) run in the same rounds.
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

SIZES = [100, 1000, 10000, 100000]

# Each body gets @N@ (the list's size) and @CALLS@ (the calls, fewer where
# the list is long and the call was slow), and prints the time per call in
# microseconds.
OPS = {
    # Freeing the last child of a Node2D among N, and adding another.
    "canvas_free_last": ("""
	var p = Node2D.new()
	get_root().add_child(p)
	for i in range(@N@):
		p.add_child(Node2D.new())
	var t = OS.get_ticks_msec()
	for i in range(@CALLS@):
		p.get_child(@N@ - 1).free()
		p.add_child(Node2D.new())
	report(t)
""", lambda n: 20000),
    # find_animation of the last animation added, among N.
    "find_animation": ("""
	var player = AnimationPlayer.new()
	get_root().add_child(player)
	var last
	for i in range(@N@):
		last = Animation.new()
		player.add_animation("a" + str(i), last)
	var t = OS.get_ticks_msec()
	for i in range(@CALLS@):
		player.find_animation(last)
	report(t)
""", lambda n: max(2000, 20000000 // n)),
    # remove_animation of one of N, and adding it back.
    "remove_animation": ("""
	var player = AnimationPlayer.new()
	get_root().add_child(player)
	var anims = []
	for i in range(@N@):
		var a = Animation.new()
		anims.append(a)
		player.add_animation("a" + str(i), a)
	var t = OS.get_ticks_msec()
	for i in range(@CALLS@):
		var k = i % @N@
		player.remove_animation("a" + str(k))
		player.add_animation("a" + str(k), anims[k])
	report(t)
""", lambda n: max(2000, 2000000 // n)),
    # find_track of the last track's path, among N.
    "find_track": ("""
	var a = Animation.new()
	for i in range(@N@):
		a.add_track(Animation.TYPE_VALUE)
		a.track_set_path(i, NodePath("Node" + str(i) + ":x"))
	var last = NodePath("Node" + str(@N@ - 1) + ":x")
	var t = OS.get_ticks_msec()
	for i in range(@CALLS@):
		a.find_track(last)
	report(t)
""", lambda n: max(2000, 20000000 // n)),
}

HEAD = """extends SceneTree

func report(t):
	print("us_per_call ", (OS.get_ticks_msec() - t) * 1000.0 / @CALLS@)

func _initialize():
	run()
	quit()

func run():
"""


def script(op, n):
    body, calls = OPS[op]
    return (HEAD + body).replace("@N@", str(n)).replace("@CALLS@", str(calls(n)))


def run_one(tarvo, folder, op, n):
    path = os.path.join(folder, "job.kx")
    with open(path, "w") as f:
        f.write(script(op, n))
    out = subprocess.run(["timeout", "600", tarvo, "-path", folder, "-s", "job.kx"],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("us_per_call "):
            return float(line.split()[1])
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--tarvo", action="append", default=[])
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    binaries = [t.split("=", 1) for t in args.tarvo] or [["tarvo", "build/release/tarvo"]]
    ops = [o for o in OPS if not args.only or o in args.only.split(",")]
    pairs = [(op, n, name, path) for op in ops for n in SIZES for name, path in binaries]
    times = {}
    with tempfile.TemporaryDirectory() as folder:
        open(os.path.join(folder, "engine.cfg"), "w").close()
        for r in range(args.rounds):
            shift = r % len(pairs)
            for op, n, name, path in pairs[shift:] + pairs[:shift]:
                t = run_one(path, folder, op, n)
                if t is not None:
                    times.setdefault((op, n, name), []).append(t)
    for op in ops:
        for n in SIZES:
            cells = []
            for name, _ in binaries:
                ts = times.get((op, n, name), [])
                cells.append("%s %.3g us" % (name, statistics.median(ts)) if ts else name + " -")
            print("%-18s %7d  %s" % (op, n, "  ".join(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
