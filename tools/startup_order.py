#!/usr/bin/env python3
"""Writes app/launch/startup_order.ld from profiles of starts.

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

A start does not run the same code every time: one that reaches the service
runs its answers, one that does not runs the failure and the offline notice.
Several profiles may be given (each function placed at its first mention), and
--keep carries the present list forward, its functions first, so that a
profile taken under one condition does not drop what another one needs; a
kept function the library no longer defines is dropped:

  tools/startup_order.py --keep app/launch/startup_order.ld \\
      start.callgrind.1 build/release/data/app.so > new.ld

With the library the list is read against its symbol table: Callgrind puts
much of the library's code under an object it could not name ("???"), and a
function the library defines counts wherever Callgrind put it. Every symbol at a function's address is listed
too: a constructor or destructor runs under its complete-object name (C1,
D1) while the compiler names its section after the base-object alias (C2,
D2). The cold part of a function ("name.cold") lies in ".text.unlikely.name".

bench/cold_start.sh shows what the order is worth. Functions renamed or added
since the profile are only placed as before, so the list is worth writing
again when the start changes, not at every commit. What the start still
touches outside the list is shown by the resident pages of a running start:
/proc/PID/pagemap read over the library's code mapping.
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


def section_names(names, library, kept=()):
    """The input sections the functions may lie in: the kept sections first
    (those whose function the library still defines), then the functions' in
    their order."""
    sections, seen = [], set()
    address_of, names_at = symbols_by_address(library) if library else ({}, {})
    for section in kept:
        function = re.sub(r"^\.text\.(unlikely\.)?", "", section)
        if (not library or function in address_of) and section not in seen:
            seen.add(section)
            sections.append(section)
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


def kept_sections(path):
    """The sections an order file lists, in its order."""
    with open(path, encoding="utf-8") as listing:
        return re.findall(r"^\s*\*\((\.text\.[^)\s]+)\)\s*$", listing.read(), re.MULTILINE)


def main():
    arguments = sys.argv[1:]
    kept = []
    if arguments[:1] == ["--keep"] and len(arguments) >= 2:
        kept = kept_sections(arguments[1])
        arguments = arguments[2:]
    library = arguments.pop() if len(arguments) >= 2 and arguments[-1].endswith(".so") else None
    if not arguments:
        sys.exit("usage: startup_order.py [--keep <order file>] <callgrind output>... [<the library the profiles ran>]")
    names, seen = [], set()
    for profile in arguments:
        for name in executed_functions(profile, library is not None):
            if name not in seen:
                seen.add(name)
                names.append(name)
    sections = section_names(names, library, kept)
    if not sections:
        sys.exit(f"startup_order.py: the profiles hold no function of {LIBRARY}")
    out = sys.stdout
    out.write("/* The functions a start runs, placed together before the rest of the\n")
    out.write("   application library's code (see app/CMakeLists.txt). Written by\n")
    out.write("   tools/startup_order.py from profiled starts; not edited by hand. */\n")
    out.write("SECTIONS\n{\n  .text.startup_order :\n  {\n")
    for section in sections:
        out.write(f"    *({section})\n")
    out.write("  }\n}\nINSERT BEFORE .text;\n")


if __name__ == "__main__":
    main()
