#!/usr/bin/python3
"""PBM fixtures for the PBM loader tests, made at test time with netpbm.

make_pbm_fixtures.py OUT writes raw (P4) files made by pbmmake and pbmtext,
their plain (P1) twins from pnmtoplainpnm (one with a comment added), and
beside each NAME.pbm a NAME.expect: "WIDTH HEIGHT" and then one byte a pixel,
'1' for a set bit (white) and '0' for a clear one, read from netpbm's own
plain output (pnmtopnm -plain) of the same file.

make_pbm_fixtures.py --corpus OUT writes a few small seeds for the fuzz target.
"""
import os
import subprocess
import sys


def run(*args, data=None):
    return subprocess.run(args, input=data, check=True, stdout=subprocess.PIPE).stdout


def expect(data):
    plain = run("pnmtopnm", "-plain", data=data).decode("ascii")
    lines = [line.split("#")[0] for line in plain.splitlines()]
    fields = " ".join(lines).split()
    assert fields[0] == "P1"
    width, height = int(fields[1]), int(fields[2])
    pixels = "".join(fields[3:])
    assert len(pixels) == width * height
    return b"%d %d\n" % (width, height) + pixels.translate(str.maketrans("01", "10")).encode("ascii")


def files():
    raw = {
        "checker_odd": run("pbmmake", "-gray", "13", "5"),
        "white_wide": run("pbmmake", "-white", "70", "2"),
        "black_one": run("pbmmake", "-black", "1", "1"),
        "text": run("pbmtext", "-builtin", "bdf", "Tarvo"),
    }
    out = dict(raw)
    for name, data in raw.items():
        out[name + "_plain"] = run("pnmtoplainpnm", data=data)
    plain = out["checker_odd_plain"]
    out["commented_plain"] = plain[:3] + b"# made by netpbm\n" + plain[3:]
    return out


def main():
    if sys.argv[1] == "--corpus":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        seeds = {
            "raw": run("pbmmake", "-gray", "11", "3"),
            "comment": b"P1\n# c\n3 2\n010\n111\n",
            "raw_space": b"P4 8 2 \n\x0f\xf0",
        }
        seeds["plain"] = run("pnmtoplainpnm", data=seeds["raw"])
        for name, data in seeds.items():
            with open(os.path.join(out, name + ".pbm"), "wb") as f:
                f.write(data)
        return
    out = sys.argv[1]
    for name, data in files().items():
        with open(os.path.join(out, name + ".pbm"), "wb") as f:
            f.write(data)
        with open(os.path.join(out, name + ".expect"), "wb") as f:
            f.write(expect(data))


main()
