#!/usr/bin/env python3
"""Writes app/launch/startup_order.ld from a profile of one start.

The release link puts the functions a start runs, from exec to the idle
connect page, together at the front of the application library's code, so
that a start maps a few blocks of it instead of blocks all over it. The list
comes from Callgrind's record of a start (symbol names not demangled), taken
while the program sits idle rather than at its exit, so that the shutdown's
functions stay out:

  valgrind --tool=callgrind --demangle=no --dump-instr=no \\
      --callgrind-out-file=start.callgrind build/release/quorvel &
  (wait for the connect page to sit idle)
  callgrind_control --dump; kill %1
  tools/startup_order.py start.callgrind.1 build/release/data/app.so \\
      > app/launch/startup_order.ld

With the library the list is read against its symbol table: Callgrind puts
much of the library's code under an object it could not name ("???"), and a
function the library defines counts wherever Callgrind put it. Every symbol at a function's address is listed
too: a constructor or destructor runs under its complete-object name (C1,
D1) while the compiler names its section after the base-object alias (C2,
D2). The cold part of a function ("name.cold") lies in ".text.unlikely.name".

bench/cold_start.sh shows what the order is worth. Functions renamed or added
since the profile are only placed as before, so the list is worth writing
again when the start changes, not at every commit.
"""

import re
import subprocess
import sys

LIBRARY = "app.so"
UNPLACED = "???"


def executed_functions(path, accept_unplaced):
    """Names of the functions of LIBRARY that ran, in order of first mention;
    with `accept_unplaced` also those of objects Callgrind could not name."""
    objects, functions = {}, {}
    current_object = called_object = None
    order, seen = [], set()
    definition = re.compile(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$")

    def ours(owner):
        return owner.endswith("/" + LIBRARY) or (accept_unplaced and owner == UNPLACED)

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
                if owner and ours(owner) and function and function not in seen:
                    seen.add(function)
                    order.append(function)
    return order


def symbols_by_address(library):
    """The library's defined code symbols: name to address, address to names."""
    listing = subprocess.run(["nm", "--defined-only", library], capture_output=True, text=True, check=True)
    address_of, names_at = {}, {}
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) != 3 or parts[1] not in "tTwWi":
            continue
        address, name = int(parts[0], 16), parts[2]
        address_of.setdefault(name, address)
        names_at.setdefault(address, []).append(name)
    return address_of, names_at


def section_names(names, library):
    """The input sections the functions may lie in, in the functions' order."""
    sections, seen = [], set()
    address_of, names_at = symbols_by_address(library) if library else ({}, {})
    for name in names:
        if library and name not in address_of:
            continue
        for alias in [name] + [a for a in names_at.get(address_of.get(name), []) if a != name]:
            cold = alias.endswith(".cold")
            section = ".text.unlikely." + alias[: -len(".cold")] if cold else ".text." + alias
            if re.fullmatch(r"[A-Za-z0-9_.$]+", section) and section not in seen:
                seen.add(section)
                sections.append(section)
    return sections


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: startup_order.py <callgrind output> [<the library the profile ran>]")
    library = sys.argv[2] if len(sys.argv) == 3 else None
    sections = section_names(executed_functions(sys.argv[1], library is not None), library)
    if not sections:
        sys.exit(f"startup_order.py: the profile holds no function of {LIBRARY}")
    out = sys.stdout
    out.write("/* The functions a start runs, placed together before the rest of the\n")
    out.write("   application library's code (see app/CMakeLists.txt). Written by\n")
    out.write("   tools/startup_order.py from a profiled start; not edited by hand. */\n")
    out.write("SECTIONS\n{\n  .text.startup_order :\n  {\n")
    for section in sections:
        out.write(f"    *({section})\n")
    out.write("  }\n}\nINSERT BEFORE .text;\n")


if __name__ == "__main__":
    main()
