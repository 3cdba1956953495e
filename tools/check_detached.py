#!/usr/bin/env python3
"""Fails when application code discards a task it starts.

A coroutine nobody awaits starts through startDetached(...), which records a
failure that escapes it; `(void)task()` or a named task never awaited
(`auto run = task();` and nothing more of `run`) would drop that failure
without a trace. So outside the helper itself, a `(void)` cast of a call is
refused, and so is a local made from a call and never used again in its
block, unless the call answers something that is not a task and its line
says so with a comment holding "not a task". Casting a plain name (an unused
parameter) or an awaited value (`(void)co_await ...`) is fine.

Run as: check_detached.py <source root>. Prints each offending line.
"""

import pathlib
import re
import sys

FOLDERS = ("app/desktop", "app/features", "app/state", "app/services", "app/widgets", "app/ui", "app/design")
HELPER = "app/services/local_error_log.cpp"
CAST = re.compile(r"\(void\)\s*(?!co_await\b)(?:[A-Za-z_][\w:<>]*(?:(?:->|\.)[A-Za-z_]\w*)*\s*\(|\[)")


LOCAL = re.compile(r"(?:^[ \t]*|\{[ \t]*)(?:if \(.*\) )?auto ([A-Za-z_]\w*) = ", re.M)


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


def main(root):
    base = pathlib.Path(root)
    found = []
    for folder in FOLDERS:
        for path in sorted((base / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or path.name.endswith("_test.cpp"):
                continue
            relative = path.relative_to(base).as_posix()
            if relative == HELPER:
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
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
