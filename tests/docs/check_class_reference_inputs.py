#!/usr/bin/python3
"""Checks that the class reference program refuses inputs that do not fit.

    check_class_reference_inputs.py CLASS_REFERENCE SIGNATURES

Each case of CASES runs the built class_reference program with the
signatures tools/bound_signatures.py read (SIGNATURES) changed as the case
says, and notes files of its own, in a temporary folder. A case that must
fail must exit non-zero with every text it lists in the report; one that
must pass must write the page texts it lists.
"""

import copy
import json
import os
import subprocess
import sys
import tempfile

MUTEX_NOTES = """# Mutex

## Methods

- `lock`: Waits until the mutex is free and takes it.
- `try_lock`: Takes the mutex when it is free and returns `OK` (0);
  returns `ERR_BUSY` (44) when another thread holds it.
- `unlock`: Frees the mutex.

## Use

Free a mutex from the thread that took it.
"""


def drop_last_argument(doc):
    doc["classes"]["TCP_Server"]["listen"]["args"].pop()


def change_default(doc):
    doc["classes"]["TCP_Server"]["listen"]["args"][1]["default"]["args"] = [4]


def drop_default(doc):
    del doc["classes"]["TCP_Server"]["listen"]["args"][2]["default"]


def drop_method(doc):
    del doc["classes"]["TCP_Server"]["stop"]


def add_method(doc):
    doc["classes"]["TCP_Server"]["restart"] = copy.deepcopy(doc["classes"]["TCP_Server"]["stop"])


def no_result(doc):
    del doc["classes"]["TCP_Server"]["take_connection"]["return"]


def fixed_arguments(doc):
    del doc["classes"]["Object"]["emit_signal"]["vararg"]


# (name, change to the signatures, {notes file: text}, program flags,
#  exit status expected 0 or not, texts the report or the written page must hold)
CASES = [
    ("signatures as read", None, {}, [], True, [("TCP_Server.md", "`type: int (IP_Address.AddrType) = 3`")]),
    ("an argument fewer", drop_last_argument, {}, [], False,
     ["TCP_Server.listen", "the class database counts 3 arguments, the declaration 2"]),
    ("another default", change_default, {}, [], False,
     ["TCP_Server.listen", "argument 2's default: the class database holds `3`", "makes `4`"]),
    ("a default fewer", drop_default, {}, [], False,
     ["TCP_Server.listen", "argument 2 has a default before arguments that have none",
      "the class database holds 2 defaults, the declaration gives 0"]),
    ("a method not read", drop_method, {}, [], False, ["TCP_Server.stop: bound, but tools/bound_signatures.py found no binding"]),
    ("a method not bound", add_method, {}, [], False, ["TCP_Server.restart", "the class database has no such method"]),
    ("a result not declared", no_result, {}, [], False,
     ["TCP_Server.take_connection", "returns a value, the declaration nothing"]),
    ("a vararg read as fixed", fixed_arguments, {}, [], False, ["Object.emit_signal", "any number of arguments"]),
    ("notes merged", None, {"Mutex.md": MUTEX_NOTES}, ["--require-notes=Mutex"], True,
     [("Mutex.md", "| Method | Arguments | Returns | Description |"),
      ("Mutex.md", "| `try_lock` |  | int (Error) | Takes the mutex when it is free and returns `OK` (0); returns `ERR_BUSY` (44) when another thread holds it. |"),
      ("Mutex.md", "## Use\n\nFree a mutex from the thread that took it.\n\n---\n")]),
    ("an item for a method the page does not list", None,
     {"Mutex.md": MUTEX_NOTES.replace("- `unlock`", "- `release`")}, [], False,
     ["Mutex.md:8: `release` is not a method of Mutex's page"]),
    ("an inherited method", None, {"Mutex.md": MUTEX_NOTES.replace("- `unlock`", "- `reference`")}, [], False,
     ["Mutex.md:8: `reference` is not a method of Mutex's page"]),
    ("a second Methods section", None, {"Mutex.md": MUTEX_NOTES + "\n## Methods\n"}, [], False,
     ["a second `## Methods` section"]),
    ("a second item", None, {"Mutex.md": MUTEX_NOTES.replace("- `unlock`", "- `lock`")}, [], False,
     ["Mutex.md:8: a second item for the method `lock` of Mutex"]),
    ("a required item missing", None,
     {"Mutex.md": MUTEX_NOTES.replace("- `unlock`: Frees the mutex.\n", "")}, ["--require-notes=Mutex"], False,
     ["no item for Mutex's method `unlock`"]),
    ("a required page without notes", None, {}, ["--require-notes=Mutex"], False,
     ["docs/class_notes/Mutex.md is missing: the notes of Mutex must describe 3 of its methods"]),
    ("required items among other methods", None,
     {"Object.md": "# Object\n\n## Methods\n\n- `emit_signal`: Calls the connected methods.\n"},
     ["--require-notes=Object"], False,
     ["no item for Object's method `connect`", "no item for Object's method `set_block_signals`"]),
    ("a title that is not the page's", None, {"Mutex.md": MUTEX_NOTES.replace("# Mutex", "# Semaphore")}, [], False,
     ["Mutex.md:1: the first line must be \"# Mutex\""]),
    ("notes for no page", None, {"NoSuchClass.md": "# NoSuchClass\n\n## About\n\nNothing.\n"}, [], False,
     ["the reference has no class or type page NoSuchClass"]),
    ("a line that is no item", None, {"Mutex.md": MUTEX_NOTES.replace("- `lock`", "lock")}, [], False,
     ["Mutex.md:5: not a method item"]),
    ("an unknown required page", None, {}, ["--require-notes=Nothing"], False, ["Nothing is not a page whose notes"]),
]


def run_case(program, signatures, case, tmp):
    name, change, notes, flags, passes, texts = case
    with open(signatures, encoding="utf-8") as f:
        doc = json.load(f)
    if change:
        change(doc)
    folder = os.path.join(tmp, name.replace(" ", "_").replace("'", ""))
    notes_dir = os.path.join(folder, "notes")
    os.makedirs(notes_dir)
    for file, text in notes.items():
        with open(os.path.join(notes_dir, file), "w", encoding="utf-8") as f:
            f.write(text)
    changed = os.path.join(folder, "signatures.json")
    with open(changed, "w", encoding="utf-8") as f:
        json.dump(doc, f)
    out = os.path.join(folder, "classes")
    # The cases write notes for their pages alone: the rest of the list is not asked for.
    if not any(flag.startswith("--require-notes=") for flag in flags):
        flags = flags + ["--require-notes=none"]
    run = subprocess.run([program] + flags + [changed, notes_dir, out], cwd=folder, env=dict(os.environ, TMPDIR=folder),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", timeout=100)
    problems = []
    if passes != (run.returncode == 0):
        problems.append(f"exit code {run.returncode}, expected {'0' if passes else 'a failure'}")
    for text in texts:
        if isinstance(text, tuple):
            page, wanted = text
            try:
                with open(os.path.join(out, page), encoding="utf-8") as f:
                    written = f.read()
            except OSError:
                written = ""
            if wanted not in written:
                problems.append(f"{page} lacks {wanted!r}")
        elif text not in run.stdout:
            problems.append(f"the report lacks {text!r}")
    if problems:
        return f"{name}: " + "; ".join(problems) + "\n  the program said:\n    " + "\n    ".join(run.stdout.splitlines()[:12])
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    program, signatures = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as tmp:
        failures = [f for f in (run_case(program, signatures, case, tmp) for case in CASES) if f]
    if failures:
        print("\n".join(failures))
        return 1
    print(f"{len(CASES)} cases of signatures and notes: the program takes and refuses them as it should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
