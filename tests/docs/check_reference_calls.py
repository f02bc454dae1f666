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

Then every class page's `Name.new()` is run, each in a function of its own,
and must do what the page's line on it says: "Not made by name: `Name` is
the engine's object" a script error with the message the line quotes, at
that call; "Made by name as [Other]" an object of that class; "Not made by
name: ... reports an error and gives null" null, with the database's report;
no line an object of the class itself; "scripts cannot write the name" a
script that names it, run alone, does not compile, with the message quoted.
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


DB_NAME = re.compile(r"name it `([A-Za-z0-9_]+)`\.$")
SINGLETON_LINE = re.compile(r'^Not made by name: `([A-Za-z0-9_]+)` is the engine\'s object.* \("(.*)"\)\.$')
ALIAS_LINE = re.compile(r"^Made by name as \[([A-Za-z0-9_]+)\]")
NO_GLOBAL_LINE = re.compile(r'^Not made by name: scripts cannot write the name `([A-Za-z0-9_]+)`.* \("(.*)"\)')
NULL_LINE = re.compile(r"^Not made by name: `([A-Za-z0-9_]+)\.new\(\)` reports an error and gives null")
# What the class database reports for a class it does not make, and the
# language's `new` after it.
NULL_REPORTS = ["ERROR: instance: Condition ' !ti->creation_func ' is true. returned: __null",
                "ERROR: _new: Condition ' !o ' is true. returned: Variant()"]


def db_name(name, lines):
    """The class database's name of a class page's class."""
    found = next(filter(None, map(DB_NAME.search, lines[:4])), None)
    return found.group(1) if found else name


def made_by_name(pages, type_names):
    """(page, line, class, expected) for each class page, the expected outcome
    of `Class.new()`: ("error", message), ("object", database name) or ("null",)."""
    found = []
    for name, lines in pages.items():
        if name in type_names or name in ("GlobalScope", "INDEX", "Object"):
            continue  # Object names a value type in scripts: its `new` does not parse
        expect, at = ("object", db_name(name, lines)), 1
        for number, line in enumerate(lines, 1):
            if line.startswith("## "):
                break
            singleton, alias, null = SINGLETON_LINE.match(line), ALIAS_LINE.match(line), NULL_LINE.match(line)
            no_global = NO_GLOBAL_LINE.match(line)
            if no_global and no_global.group(1) == name:
                expect, at = ("no global", no_global.group(2)), number
            elif singleton and singleton.group(1) == name:
                expect, at = ("error", singleton.group(2)), number
            elif alias:
                other = alias.group(1)
                expect, at = ("object", db_name(other, pages.get(other, []))), number
            elif null and null.group(1) == name:
                expect, at = ("null",), number
        found.append((name, at, expect))
    return found


def made_script(classes):
    """One function per class; before each call a marker on both streams,
    so that each report, on whichever the engine writes it, is known by its
    class."""
    text = ["extends SceneTree", ""]
    call_lines = []
    for i, (name, _, _) in enumerate(classes):
        text.append(f"func made_{i}():")
        call_lines.append(len(text) + 1)
        text += [f"\tvar made = {name}.new()",
                 "\tif typeof(made) != TYPE_OBJECT or made == null:",
                 '\t\treturn "null"',
                 "\tvar type = made.get_type()",
                 "\tif not made extends Reference:",
                 "\t\tmade.free()",
                 "\treturn type", ""]
    text.append("func _initialize():")
    for i in range(len(classes)):
        text.append(f'\tprint("@made {i}")')
        text.append(f'\tprinterr("@made {i}")')
        text.append(f'\tprint("made {i} ", made_{i}())')
    text.append("\tquit()")
    return "\n".join(text) + "\n", call_lines


def check_unnamed(tarvo, docs, name, at, message):
    """A failure text when a script that names the class compiles, or None."""
    source = f"extends SceneTree\n\nfunc _initialize():\n\tprint({name})\n\tquit()\n"
    done = run_project(tarvo, {"named.kx": source}, ["-s", "named.kx"])
    reports = [line for stream in (done.stdout, done.stderr) for line in split_reports(normalise(stream.decode("utf-8", "replace")))[1]]
    wanted = f"SCRIPT ERROR: KXScript::reload: Compile Error: {message}"
    if wanted in reports and done.returncode != 0:
        return None
    return f"{os.path.join(docs, name + '.md')}:{at}: a script naming {name} runs (exit code {done.returncode}, reports {reports}); the page says it does not compile: {message}"


def check_made_by_name(tarvo, docs, pages, type_names):
    """The failures of the pages' lines on `new()`, as texts."""
    classes = made_by_name(pages, type_names)
    unnamed = [c for c in classes if c[2][0] == "no global"]
    classes = [c for c in classes if c[2][0] != "no global"]
    source, call_lines = made_script(classes)
    done = run_project(tarvo, {"made.kx": source}, ["-s", "made.kx"])
    results = {}
    for line in normalise(done.stdout.decode("utf-8", "replace")):
        m = re.match(r"^made (\d+) ?(.*)$", line)
        if m:
            results[int(m.group(1))] = m.group(2)
    reports = {}  # class index: its reports
    stray = []
    for stream in (done.stdout, done.stderr):
        current = None
        for line in normalise(stream.decode("utf-8", "replace")):
            m = re.match(r"^@made (\d+)$", line)
            if m:
                current = int(m.group(1))
                reports.setdefault(current, [])
            elif re.match(r"^made \d+", line):
                continue
            elif current is None:
                stray.append(line)
            else:
                reports[current].append(line)
    failures = [f"made.kx reported before its first call: {line}" for line in stray]
    for i, (name, at, expect) in enumerate(classes):
        where = f"{os.path.join(docs, name + '.md')}:{at}: {name}.new()"
        got, said = results.get(i), reports.get(i, [])
        said_errors = [line for line in said if not line.startswith("   At: ")]
        if got is None:
            failures.append(f"{where} did not run")
        elif expect[0] == "error":
            wanted = [f"SCRIPT ERROR: made_{i}: {expect[1]}", f"   At: res://made.kx:{call_lines[i]}."]
            if got != "" or said != wanted:
                failures.append(f"{where} gives {got or 'nothing'} and reports {said}; the page says a script error, {expect[1]}")
        elif expect[0] == "null":
            if got != "null" or said_errors != NULL_REPORTS:
                failures.append(f"{where} gives {got or 'nothing'} and reports {said_errors}; the page says null and an error")
        elif got != expect[1] or said:
            failures.append(f"{where} gives {got or 'nothing'} and reports {said_errors}; the page says an object of {expect[1]}")
    if done.returncode != 0:
        failures.append(f"made.kx: exit code {done.returncode}")
    for name, at, expect in unnamed:
        failure = check_unnamed(tarvo, docs, name, at, expect[1])
        if failure:
            failures.append(failure)
    return failures, len(classes) + len(unnamed)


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
    made_failures, made_count = check_made_by_name(tarvo, docs, pages, set(type_numbers))
    if failures or reports or done.returncode != 0 or made_failures:
        print("\n".join(dict.fromkeys(failures + made_failures)))
        if reports:
            print("The run reported:\n" + "\n".join(reports))
        print(f"Exit code {done.returncode}. The pages are written by tests/docs/class_reference.cpp.")
        return 1
    print(f"{len(calls)} calls written as {docs} names them run and give what it says; {made_count} classes' new() does what their page says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
