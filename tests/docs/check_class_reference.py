#!/usr/bin/env python3
"""Checks that the checked-in class reference is the one the build writes.

    check_class_reference.py CLASS_REFERENCE SIGNATURES NOTES_DIR DOCS_CLASSES_DIR

Runs the built class_reference program, with the signatures that
tools/bound_signatures.py read (SIGNATURES) and the class notes (NOTES_DIR),
into a temporary folder and compares what it wrote with DOCS_CLASSES_DIR
file by file: the first file missing on either side, or the first line that
differs, fails the check with the command that writes the reference again.
The program itself fails when a bound method has no signature or differs
from its declaration (arguments, defaults, result), or when the notes do
not fit the pages. A link of a written page to a page of the folder that
the program does not write fails the check too.
"""

import os
import re
import subprocess
import sys
import tempfile

REGENERATE = "Write it again with tools/class_reference and commit docs/classes."


def markdown_files(folder):
    return sorted(name for name in os.listdir(folder) if name.endswith(".md"))


def first_difference(checked_in, generated):
    """The first differing line of two texts as (line number, old, new), or None."""
    old = checked_in.split("\n")
    new = generated.split("\n")
    for number in range(max(len(old), len(new))):
        a = old[number] if number < len(old) else "(end of file)"
        b = new[number] if number < len(new) else "(end of file)"
        if a != b:
            return number + 1, a, b
    return None


# A link to another page of the same folder: "[text](Page.md)".
PAGE_LINK = re.compile(r"\]\(([^()/#]+\.md)(?:#[^()]*)?\)")


def broken_link(generated_dir):
    """A text naming the first link to a page the folder lacks, or None."""
    pages = set(markdown_files(generated_dir))
    for name in sorted(pages):
        with open(os.path.join(generated_dir, name), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for target in PAGE_LINK.findall(line):
                    if target not in pages:
                        return f"{name}:{number} links to {target}, which the build does not write"
    return None


def compare(docs, generated_dir):
    """A text naming the first difference, or None when the folders agree."""
    have = markdown_files(docs) if os.path.isdir(docs) else []
    want = markdown_files(generated_dir)
    for name in sorted(set(have) | set(want)):
        if name not in have:
            return f"{os.path.join(docs, name)} is missing: the build writes it"
        if name not in want:
            return f"{os.path.join(docs, name)} is not written by the build (a class that is gone?)"
        with open(os.path.join(docs, name), encoding="utf-8", newline="") as f:
            old = f.read()
        with open(os.path.join(generated_dir, name), encoding="utf-8", newline="") as f:
            new = f.read()
        difference = first_difference(old, new)
        if difference:
            number, a, b = difference
            return (f"{os.path.join(docs, name)}:{number} differs from what the build writes\n"
                    f"  checked in: {a}\n  generated:  {b}")
    return None


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    program, signatures, notes = (os.path.abspath(a) for a in sys.argv[1:4])
    docs = sys.argv[4]
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "classes")
        run = subprocess.run([program, signatures, notes, out], cwd=tmp, env=dict(os.environ, TMPDIR=tmp), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, errors="replace", timeout=100)
        if run.returncode != 0:
            print(f"{program} {signatures} {notes} {out} failed with exit code {run.returncode}:\n{run.stdout}")
            return 1
        broken = broken_link(out)
        problem = compare(docs, out)
    if broken:
        print(broken)
        print("The program writes a link to a page it does not write: tests/docs/class_reference.cpp.")
        return 1
    if problem:
        print(problem)
        print(REGENERATE)
        return 1
    print(f"{docs}: {len(markdown_files(docs))} files, as the build writes them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
