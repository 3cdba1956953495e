#!/usr/bin/env python3
"""Fails when application code discards a task it starts.

A coroutine nobody awaits starts through startDetached(...), which records a
failure that escapes it; `(void)task()` or a named task never awaited
(`auto run = task();` or `QCoro::Task<> run = task();`, and nothing more of
`run`) would drop that failure without a trace. So outside the helpers themselves, a `(void)` cast of a
call is refused, and so is a local made from a call and never used again in
its block, unless the call answers something that is not a task and its line
says so with a comment holding "not a task". Casting a plain name (an unused
parameter) or an awaited value (`(void)co_await ...`) is fine.

A task called as a bare statement (`loadThing();`) is refused by the
compiler itself: the layers that start tasks declare QCoro's Task
[[nodiscard]] ahead of QCoro (app/data/async/task_results.h) and build with
-Werror=unused-result. Given the build's compile database, this check also
compiles, with each such layer's own command, a small source that drops a
task, and fails unless the compiler refuses it for that reason (and accepts
the same source with the task awaited), so the rule cannot quietly fall away.

Run as: check_detached.py <source root> [<compile_commands.json>]. Prints
each offending line.
"""

import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

FOLDERS = ("app/models", "app/data", "app/desktop", "app/features", "app/state", "app/services", "app/widgets", "app/ui",
           "app/design")
# The helpers themselves start the task that awaits the work.
HELPERS = ("app/data/async/start_detached.cpp", "app/services/local_error_log.cpp")
CAST = re.compile(r"\(void\)\s*(?!co_await\b)(?:[A-Za-z_][\w:<>]*(?:(?:->|\.)[A-Za-z_]\w*)*\s*\(|\[)")


# A local declared `auto`, or named a task by its type (`QCoro::Task<> run = ...`).
LOCAL = re.compile(
    r"(?:^[ \t]*|\{[ \t]*)(?:if \(.*\) )?(?:auto|(?:const )?(?:QCoro::)?Task<[^;=\n{}]*>) ([A-Za-z_]\w*) = ", re.M)


def statement_end(text, start):
    """The index of the ';' ending the statement that starts at `start`, or -1."""
    depth = 0
    i = start
    quote = None
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\":
                i += 2
                continue
            if c == quote:
                quote = None
        elif text.startswith("//", i):
            i = text.find("\n", i)
            if i < 0:
                return -1
            continue
        elif c in "\"'":
            quote = c
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return -1
        elif c == ";" and depth == 0:
            return i
        i += 1
    return -1


def block_end(text, start):
    """The index of the '}' closing the block the text at `start` sits in."""
    depth = 0
    i = start
    quote = None
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\":
                i += 2
                continue
            if c == quote:
                quote = None
        elif text.startswith("//", i):
            i = text.find("\n", i)
            if i < 0:
                return len(text)
            continue
        elif c in "\"'":
            quote = c
        elif c == "{":
            depth += 1
        elif c == "}":
            if depth == 0:
                return i
            depth -= 1
        i += 1
    return len(text)


def unused_locals(text):
    """Line numbers of locals made from a call and never used in their block."""
    found = []
    for match in LOCAL.finditer(text):
        end = statement_end(text, match.end())
        if end < 0:
            continue
        made = text[match.end():end].strip()
        if made.startswith("co_await") or not made.endswith(")"):
            continue
        # A lambda kept for later is no call; one run in place is.
        if made.startswith("[") and not re.search(r"\}\s*\([^;]*\)$", made, re.S):
            continue
        line_end = text.find("\n", match.start())
        if "not a task" in text[match.start():line_end if line_end >= 0 else len(text)]:
            continue
        rest = text[end + 1:block_end(text, end + 1)]
        if not re.search(r"\b" + re.escape(match.group(1)) + r"\b", rest):
            found.append(text.count("\n", 0, match.start()) + 1)
    return found


# The layers whose library refuses a dropped task.
TASK_LAYERS = ("data", "controllers", "views")

PROBE = """#include <QCoroTask>
namespace detached_probe {
QCoro::Task<int> loadThing() { co_return 1; }
%s
}  // namespace detached_probe
"""
DROPPED = "void start() { loadThing(); }"
AWAITED = "QCoro::Task<int> start() { co_return co_await loadThing(); }"


def layer_command(entries, layer):
    """One compile command of the layer's library: (folder, source, output, arguments)."""
    marker = f"CMakeFiles/quorvel_{layer}.dir/"
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        output = entry.get("output")
        if output is None and "-o" in arguments[:-1]:
            output = arguments[arguments.index("-o") + 1]
        if not output or marker not in output or "cmake_pch" in output:
            continue
        return entry["directory"], entry["file"], output, arguments
    return None


def compile_probe(directory, source, output, arguments, body, scratch):
    """Compiles the probe with `body` in place of the layer's source; answers (ok, text)."""
    probe = scratch / "probe.cpp"
    probe.write_text(PROBE % body, encoding="utf-8")
    replaced = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-MD", "-MMD"):
            continue
        if argument in ("-MT", "-MF", "-MQ"):
            skip = True
            continue
        if argument == output or os.path.normpath(os.path.join(directory, argument)) == os.path.normpath(
                os.path.join(directory, output)):
            replaced.append(str(scratch / "probe.o"))
        elif argument == source or os.path.normpath(os.path.join(directory, argument)) == os.path.normpath(source):
            replaced.append(str(probe))
        else:
            replaced.append(argument)
    done = subprocess.run(replaced, cwd=directory, capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C"))
    return done.returncode == 0, done.stdout + done.stderr


def dropped_task_refused(database):
    """Lines naming each task layer whose compiler accepts a dropped task."""
    entries = json.loads(pathlib.Path(database).read_text(encoding="utf-8"))
    found = []
    with tempfile.TemporaryDirectory() as folder:
        scratch = pathlib.Path(folder)
        for layer in TASK_LAYERS:
            command = layer_command(entries, layer)
            if command is None:
                found.append(f"{database}: no compile command of quorvel_{layer}")
                continue
            ok, text = compile_probe(*command, AWAITED, scratch)
            if not ok:
                found.append(f"quorvel_{layer}: the probe with its task awaited does not build:\n{text}")
                continue
            ok, text = compile_probe(*command, DROPPED, scratch)
            if ok or "nodiscard" not in text:
                found.append(f"quorvel_{layer}: a call whose task is dropped builds (`loadThing();`)")
    return found


def main(root, database=None):
    base = pathlib.Path(root)
    found = []
    if database:
        found += dropped_task_refused(database)
    for folder in FOLDERS:
        for path in sorted((base / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or path.name.endswith(("_test.cpp", "_test_fixture.h")):
                continue
            relative = path.relative_to(base).as_posix()
            if relative in HELPERS:
                continue
            text = path.read_text(encoding="utf-8")
            lines = text.splitlines()
            for number, line in enumerate(lines, 1):
                if CAST.search(line) and "not a task" not in line:
                    found.append(f"{relative}:{number}: {line.strip()}")
            if path.suffix == ".cpp":
                for number in unused_locals(text):
                    found.append(f"{relative}:{number}: {lines[number - 1].strip()} (never used)")
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} discarded call(s): start work nobody awaits with startDetached(...)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else ".", sys.argv[2] if len(sys.argv) > 2 else None))
