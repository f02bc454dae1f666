#!/usr/bin/env python3
"""Checks that the class reference names only what a script can write.

    check_reference_calls.py TARVO DOCS_CLASSES_DIR

Every constructor of every built-in type page, and every built-in function
of GlobalScope.md whose arguments the page gives, is written into one KX
script exactly as the page names it, with a value of each argument type the
page documents (SAMPLES below), and run through the built executable. Each
call must run without an error report and give what the page says: a
constructor a value of its page's `typeof()`, a function a value of the type
its Returns column names (`Variant`: any value but null; *nothing*: null).
"""

import os
import re
import sys

from doc_examples import normalise, run_project, split_reports

# A value of each argument type, as a script writes it. A type not listed
# is made by its own page's first constructor, `Type()`. The text is one that
# str2var reads, and a number text, so that a String passed where a number is
# read gives 0 and not a number that happens to work; the bytes are those of
# a stored value, which bytes2var reads.
SAMPLES = {
    "bool": "true",
    "int": "1",
    "float": "1.5",
    "String": '"0"',
    "Variant": "1",
    "Object": "Reference.new()",
    "Array": "[1]",
    "RawArray": "var2bytes(0)",
}

# Where a conversion reads only some values of a type: Color reads a text
# as an HTML colour code.
CONVERSION_SAMPLES = {
    ("Color", "String"): '"ff7f00"',
}

HEADING = re.compile(r"^# (\S+)$")
TYPEOF = re.compile(r"`typeof\(\)` gives `(TYPE_[A-Z0-9_]+)` \((\d+)\)")
CONSTRUCTOR = re.compile(r"^- `([A-Za-z0-9]+)\((.*?)\)`(.*)$")
CONVERTS = re.compile(r"converts one value of (.*)$")
LINKED_TYPE = re.compile(r"\[([A-Za-z0-9]+)\]\([A-Za-z0-9]+\.md\)")
TABLE_ROW = re.compile(r"^\| `([a-z_0-9A-Z]+)` \| (.*?) \| (.*?) \| (yes|no) \|$")
TYPED_ARGUMENT = re.compile(r"`[a-z_0-9]+: ([A-Za-z0-9]+)`")
CONSTANT_ROW = re.compile(r"^\| `(TYPE_[A-Z0-9_]+)` \| (\d+) \|$")


class Call:
    def __init__(self, page, line, text, expect):
        self.page = page
        self.line = line  # of the page
        self.text = text  # the KX expression
        self.expect = expect  # a typeof() number, "value" (not null) or "null"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def sample(type_name):
    return SAMPLES.get(type_name, type_name + "()")


def argument_types(signature):
    """The types of "name: Type = default, ..." in order."""
    types = []
    for part in re.split(r",\s*(?=[a-z_0-9]+: )", signature) if signature else []:
        types.append(part.split(":", 1)[1].split("=", 1)[0].strip())
    return types


def type_page_calls(path, lines):
    """The constructor calls of a built-in type's page, or [] for another page."""
    found = next(filter(None, map(TYPEOF.search, lines[:4])), None)
    if not found:
        return []
    number = int(found.group(2))
    name = HEADING.match(lines[0]).group(1)
    calls = []
    in_constructors = False
    for number_of_line, line in enumerate(lines, 1):
        if line.startswith("## "):
            in_constructors = line == "## Constructors"
            continue
        m = CONSTRUCTOR.match(line) if in_constructors else None
        if not m:
            continue
        if m.group(1) != name:
            raise SystemExit(f"{path}:{number_of_line}: a constructor of {m.group(1)} on {name}'s page")
        if m.group(2) == "from":
            converts = CONVERTS.search(m.group(3))
            for source in LINKED_TYPE.findall(converts.group(1)) if converts else []:
                value = CONVERSION_SAMPLES.get((name, source), sample(source))
                calls.append(Call(path, number_of_line, f"{name}({value})", number))
        else:
            values = [sample(t) for t in argument_types(m.group(2))]
            calls.append(Call(path, number_of_line, f"{name}({', '.join(values)})", number))
    if not calls:
        raise SystemExit(f"{path}: a built-in type's page without constructors")
    return calls


def returned(text, type_numbers):
    """What a Returns cell promises, as Call.expect."""
    if text == "nothing":
        return "null"
    first = text.split(":", 1)[0].split(" ", 1)[0]
    if first == "Variant":
        return "value"
    if first not in type_numbers:
        raise SystemExit(f"GlobalScope.md: a function returns {text}, which is no type")
    return type_numbers[first]


def global_scope_calls(path, lines, type_numbers):
    calls = []
    for number_of_line, line in enumerate(lines, 1):
        m = TABLE_ROW.match(line)
        if not m:
            continue
        name, arguments, returns = m.group(1), m.group(2), m.group(3)
        if arguments == "none":
            values = []
        else:
            values = [sample(t) for t in TYPED_ARGUMENT.findall(arguments)]
            if not values:
                continue  # given by its count alone
        calls.append(Call(path, number_of_line, f"{name}({', '.join(values)})", returned(returns, type_numbers)))
    if not calls:
        raise SystemExit(f"{path}: no typed built-in functions found")
    return calls


def script(calls):
    """One function per call, so that a failing call stops only its own."""
    text = ["extends SceneTree", ""]
    call_lines = []
    for i, call in enumerate(calls):
        text.append(f"func call_{i}():")
        call_lines.append(len(text) + 1)
        text.append(f"\treturn {call.text}")
        text.append("")
    text.append("func _initialize():")
    for i in range(len(calls)):
        text.append(f'\tprint("{i} ", typeof(call_{i}()))')
    text.append("\tquit()")
    return "\n".join(text) + "\n", call_lines


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    tarvo, docs = os.path.abspath(sys.argv[1]), sys.argv[2]
    pages = {name[:-3]: read(os.path.join(docs, name)) for name in sorted(os.listdir(docs)) if name.endswith(".md")}
    calls = []
    type_numbers = {}
    for name, lines in pages.items():
        found = type_page_calls(os.path.join(docs, name + ".md"), lines)
        if found:
            type_numbers[name] = found[0].expect
        calls.extend(found)
    for line in pages["GlobalScope"]:
        m = CONSTANT_ROW.match(line)
        if m and m.group(1) == "TYPE_OBJECT":
            type_numbers["Object"] = int(m.group(2))
    calls.extend(global_scope_calls(os.path.join(docs, "GlobalScope.md"), pages["GlobalScope"], type_numbers))

    source, call_lines = script(calls)
    done = run_project(tarvo, {"calls.kx": source}, ["-s", "calls.kx"])
    printed, reports = [], []
    for stream in (done.stdout, done.stderr):
        stream_printed, stream_reports = split_reports(normalise(stream.decode("utf-8", "replace")))
        printed += stream_printed
        reports += stream_reports

    results = {}
    for line in printed:
        m = re.match(r"^(\d+) (\d+)$", line)
        if m:
            results[int(m.group(1))] = int(m.group(2))
    by_line = {line: i for i, line in enumerate(call_lines)}
    failures = []
    for k, line in enumerate(reports):
        at = re.match(r"^   At: res://calls\.kx:(\d+)\.$", line)
        if at and int(at.group(1)) in by_line:
            call = calls[by_line[int(at.group(1))]]
            failures.append(f"{call.page}:{call.line}: {call.text} fails: {reports[k - 1]}")
    for i, call in enumerate(calls):
        got = results.get(i)
        if got is None:
            failures.append(f"{call.page}:{call.line}: {call.text} did not run")
        elif call.expect == "null" and got != 0:
            failures.append(f"{call.page}:{call.line}: {call.text} gives a value of type {got}; the page says nothing")
        elif call.expect == "value" and got == 0:
            failures.append(f"{call.page}:{call.line}: {call.text} gives null; the page says a value")
        elif isinstance(call.expect, int) and got != call.expect:
            failures.append(f"{call.page}:{call.line}: {call.text} gives a value of type {got}, not {call.expect}")
    if failures or reports or done.returncode != 0:
        print("\n".join(dict.fromkeys(failures)))
        if reports:
            print("The run reported:\n" + "\n".join(reports))
        print(f"Exit code {done.returncode}. The pages are written by tests/docs/class_reference.cpp.")
        return 1
    print(f"{len(calls)} calls written as {docs} names them run and give what it says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
