#!/usr/bin/env python3
"""Fails when application code discards a task it starts.

A coroutine nobody awaits starts through startDetached(...), which records a
failure that escapes it; `(void)task()` would drop that failure without a
trace. So outside the helper itself, a `(void)` cast of a call is refused,
unless the call answers something that is not a task and its line says so
with a comment holding "not a task". Casting a plain name (an unused
parameter) or an awaited value (`(void)co_await ...`) is fine.

Run as: check_detached.py <source root>. Prints each offending line.
"""

import pathlib
import re
import sys

FOLDERS = ("app/desktop", "app/features", "app/state", "app/services", "app/widgets", "app/ui", "app/design")
HELPER = "app/services/local_error_log.cpp"
CAST = re.compile(r"\(void\)\s*(?!co_await\b)(?:[A-Za-z_][\w:<>]*(?:(?:->|\.)[A-Za-z_]\w*)*\s*\(|\[)")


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
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                if CAST.search(line) and "not a task" not in line:
                    found.append(f"{relative}:{number}: {line.strip()}")
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} discarded call(s): start work nobody awaits with startDetached(...)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
