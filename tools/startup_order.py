#!/usr/bin/env python3
"""Writes app/startup_order.ld from a profile of one start.

The release link puts the functions a start runs, from exec to the idle
launch page, together at the front of the application library's code, so
that a start maps a few blocks of it instead of blocks all over it. The list
comes from Callgrind's record of a start (symbol names not demangled):

  valgrind --tool=callgrind --demangle=no --dump-instr=no \\
      --callgrind-out-file=start.callgrind build/release/quorvel
  (wait for the launch page to sit idle, close the window)
  tools/startup_order.py start.callgrind > app/startup_order.ld

bench/cold_start.sh shows what the order is worth. Functions renamed or added
since the profile are only placed as before, so the list is worth writing
again when the start changes, not at every commit.
"""

import re
import sys

LIBRARY = "app.so"


def executed_functions(path):
    """Names of the functions of LIBRARY that ran, in order of first mention."""
    objects, functions = {}, {}
    current_object = called_object = None
    order, seen = [], set()
    definition = re.compile(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$")
    with open(path, encoding="utf-8", errors="replace") as profile:
        for line in profile:
            match = definition.match(line.rstrip("\n"))
            if not match:
                continue
            kind, number, name = match.groups()
            table = objects if kind.endswith("ob") else functions
            if name:
                table[number] = name
            if kind == "ob":
                current_object, called_object = objects.get(number), None
            elif kind == "cob":
                called_object = objects.get(number)
            else:
                owner = current_object if kind == "fn" else (called_object or current_object)
                if kind == "fn":
                    called_object = None
                function = functions.get(number)
                if owner and owner.endswith("/" + LIBRARY) and function and function not in seen:
                    seen.add(function)
                    order.append(function)
    return order


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: startup_order.py <callgrind output>")
    names = [n for n in executed_functions(sys.argv[1]) if re.fullmatch(r"[A-Za-z0-9_.$]+", n)]
    if not names:
        sys.exit(f"startup_order.py: the profile holds no function of {LIBRARY}")
    out = sys.stdout
    out.write("/* The functions a start runs, placed together before the rest of the\n")
    out.write("   application library's code (see app/CMakeLists.txt). Written by\n")
    out.write("   tools/startup_order.py from a profiled start; not edited by hand. */\n")
    out.write("SECTIONS\n{\n  .text.startup_order :\n  {\n")
    for name in names:
        out.write(f"    *(.text.{name})\n")
    out.write("  }\n}\nINSERT BEFORE .text;\n")


if __name__ == "__main__":
    main()
