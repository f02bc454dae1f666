#!/usr/bin/env python3
"""Runs the examples of Markdown documents through the built engine and
compares what they print with the output the documents show.

    doc_examples.py TARVO DOC.md|FOLDER [DOC.md|FOLDER ...]

A FOLDER stands for the Markdown documents in it (the class reference's
pages): those with examples are run, and it must hold at least one.

In a document, an example is a run of fenced code blocks:

- a ```kx block without a name is the example's script: it extends SceneTree
  or MainLoop and runs as `tarvo -path DIR -s example.kx`;
- a block whose info string names a file (```ini engine.cfg, ```kx main.kx,
  ```tscn main.tscn) writes that file into the example's project folder
  (an empty engine.cfg is there unless one is given);
- a ```text block is the standard output the run prints, a ```text errors
  block right after it (or alone) the error reports it prints. Words after
  "text" choose the run: `args=...` replaces `-s example.kx` (the words up to
  the end of the info string, e.g. ```text args=main.tscn; `args=` alone
  runs the main scene), `exit=N` the expected exit code (0 unless given).
  The run's HOME is the project folder, so user:// is made there.

An output block ends the example; the next block starts a new project
folder. Error reports ("ERROR: ", "SCRIPT ERROR: ", "WARNING: ", "SCRIPT
WARNING: " lines and their "   At: " lines) are taken from either stream, so
the comparison holds wherever the engine sends them; colour escapes are
removed and the line of an engine source (not a res:// file) in an "At:"
line reads N. Every other block (```sh, ```cfg without a name) is text only.
A kx block or file that is never run fails the check, so that no example
goes untested.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(.*)$")
ESCAPE = re.compile(r"\x1b\[[0-9;]*m")
REPORT = re.compile(r"^(ERROR|SCRIPT ERROR|WARNING|SCRIPT WARNING): ")
ENGINE_AT = re.compile(r"^(   At: (?!res://)[^\n]*):[0-9]+\.$")


class Example:
    def __init__(self, doc, line):
        self.doc = doc
        self.line = line
        self.files = {}
        self.args = None
        self.stdout = None
        self.errors = None
        self.exit_code = 0


def read_blocks(path):
    """(info words, text, line) of each fenced block."""
    blocks = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start = i + 1
        i += 1
        body = []
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i >= len(lines):
            raise SystemExit(f"{path}:{start}: code block never closed")
        i += 1
        blocks.append((m.group(1).split(), "\n".join(body) + "\n", start))
    return blocks


def read_examples(path):
    examples = []
    current = None
    last_output = None  # the example whose ```text block came last
    for words, text, line in read_blocks(path):
        kind = words[0] if words else ""
        if kind == "text":
            options = words[1:]
            if options[:1] == ["errors"]:
                if last_output is not None and last_output.errors is None:
                    last_output.errors = text
                    last_output = None
                    continue
                options = options[1:]
                example = current or Example(path, line)
                example.errors = text
            else:
                example = current or Example(path, line)
                example.stdout = text
            for k, word in enumerate(options):
                if word.startswith("exit="):
                    example.exit_code = int(word[5:])
                elif word.startswith("args="):
                    example.args = [w for w in [word[5:]] + options[k + 1 :] if w]
                    break
                else:
                    raise SystemExit(f"{path}:{line}: unknown output option '{word}'")
            if example.args is None:
                if "example.kx" not in example.files:
                    raise SystemExit(f"{path}:{line}: output block with no script before it")
                example.args = ["-s", "example.kx"]
            examples.append(example)
            last_output = example if example.errors is None else None
            current = None
            continue
        last_output = None
        name = words[1] if len(words) > 1 else None
        if name is None and kind != "kx":
            continue  # text only
        if name is None:
            name = "example.kx"
        if current is None:
            current = Example(path, line)
        if name in current.files:
            raise SystemExit(f"{path}:{line}: '{name}' given twice in one example")
        current.files[name] = text
    if current is not None:
        raise SystemExit(f"{path}:{current.line}: example never run (no ```text block after it)")
    return examples


def normalise(text):
    return [ENGINE_AT.sub(r"\1:N.", ESCAPE.sub("", line)) for line in text.splitlines()]


def split_reports(lines):
    printed, reports = [], []
    in_report = False
    for line in lines:
        if REPORT.match(line):
            in_report = True
            reports.append(line)
        elif in_report and line.startswith("   At: "):
            reports.append(line)
        else:
            in_report = False
            printed.append(line)
    return printed, reports


def run_project(tarvo, files, args):
    """Runs `tarvo -path DIR ARGS` in a project folder of its own holding
    FILES (name: text; an empty engine.cfg unless given), removed after.
    The CompletedProcess, its output as bytes; TimeoutExpired past 120 s."""
    folder = tempfile.mkdtemp(prefix="tarvo_doc_")
    try:
        files = dict(files)
        files.setdefault("engine.cfg", "")
        for name, text in files.items():
            target = os.path.join(folder, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
        command = [tarvo, "-path", folder] + args
        # HOME is the project's folder, so that its user:// lands there.
        env = dict(os.environ, HOME=folder)
        return subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(tarvo, example):
    try:
        done = run_project(tarvo, example.files, example.args)
    except subprocess.TimeoutExpired:
        return f"{example.doc}:{example.line}: did not end within 120 s"
    out_printed, out_reports = split_reports(normalise(done.stdout.decode("utf-8", "replace")))
    err_printed, err_reports = split_reports(normalise(done.stderr.decode("utf-8", "replace")))
    problems = []
    expected_out = example.stdout.splitlines() if example.stdout is not None else []
    if out_printed != expected_out:
        problems.append(("printed", expected_out, out_printed))
    expected_errors = example.errors.splitlines() if example.errors is not None else []
    errors = out_reports + err_reports + err_printed
    if errors != expected_errors:
        problems.append(("error reports", expected_errors, errors))
    if done.returncode != example.exit_code:
        problems.append(("exit code", [str(example.exit_code)], [str(done.returncode)]))
    if not problems:
        return None
    text = [f"{example.doc}:{example.line}: tarvo -path DIR {' '.join(example.args)}"]
    for what, expected, actual in problems:
        text.append(f"--- {what} expected:")
        text.extend(expected)
        text.append(f"--- {what} got:")
        text.extend(actual)
    return "\n".join(text)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    tarvo = os.path.abspath(sys.argv[1])
    examples = []
    for doc in sys.argv[2:]:
        if os.path.isdir(doc):
            pages = sorted(os.path.join(doc, name) for name in os.listdir(doc) if name.endswith(".md"))
            found = [example for page in pages for example in read_examples(page)]
        else:
            found = read_examples(doc)
        if not found:
            raise SystemExit(f"{doc}: no examples found")
        examples.extend(found)
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        failures = [f for f in pool.map(lambda e: run(tarvo, e), examples) if f]
    for failure in failures:
        print(failure + "\n")
    print(f"{len(examples) - len(failures)} of {len(examples)} examples print what the documents show")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
