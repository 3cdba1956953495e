#!/usr/bin/env python3
"""Fails when a source leaves its header's meta-object code to the moc batch.

The build runs moc over every header that declares a Q_OBJECT, Q_GADGET or
Q_NAMESPACE. A header's moc output that no source includes goes into the
target's one generated mocs_compilation.cpp, which grows with every such
class and compiles as a single step after moc has run over the whole target:
in the view layer it was the longest step of a cold build, with nothing left
to run beside it. A source that includes "moc_<its header>.cpp" takes that
output into its own translation unit (and its batch), where the compiler has
already read the headers the meta-object code needs.

So foo.cpp, next to a foo.h that declares one of the macros, ends with

    #include "moc_foo.cpp"

and a source that names a moc output has a header of that name beside it that
moc will read (else the build stops on a missing file).

Run as: check_own_moc.py <source root> [--fix]. --fix appends the missing
includes. The failure names each file and the line it lacks or must drop.
"""

import pathlib
import re
import sys

FOLDERS = ("app",)
MACRO = re.compile(r"^\s*(Q_OBJECT|Q_GADGET(?:_EXPORT)?|Q_NAMESPACE(?:_EXPORT)?)\b", re.M)
OWN_MOC = re.compile(r'^#include "moc_([\w]+)\.cpp"\s*$', re.M)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def needs_moc(header):
    return bool(MACRO.search(strip_comments(header.read_text(encoding="utf-8"))))


def problems(root):
    """(source, wanted include or None, unwanted includes) for every source that is wrong."""
    found = []
    for folder in FOLDERS:
        for source in sorted((root / folder).rglob("*.cpp")):
            if "build" in source.relative_to(root).parts:
                continue
            text = source.read_text(encoding="utf-8")
            named = set(OWN_MOC.findall(text))
            header = source.with_suffix(".h")
            want = source.stem if header.exists() and needs_moc(header) else None
            missing = want if want is not None and want not in named else None
            unwanted = sorted(
                name for name in named
                if not ((source.parent / f"{name}.h").exists() and needs_moc(source.parent / f"{name}.h")))
            if missing or unwanted:
                found.append((source, missing, unwanted))
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = pathlib.Path(argv[1])
    fix = "--fix" in argv[2:]
    found = problems(root)
    for source, missing, unwanted in found:
        where = source.relative_to(root)
        if missing and fix:
            text = source.read_text(encoding="utf-8")
            if not text.endswith("\n"):
                text += "\n"
            source.write_text(f'{text}\n#include "moc_{missing}.cpp"\n', encoding="utf-8")
            continue
        if missing:
            print(f'{where}: lacks #include "moc_{missing}.cpp" (its header declares a meta-object)')
        for name in unwanted:
            print(f'{where}: includes "moc_{name}.cpp", but no header {name}.h beside it declares a meta-object')
    left = [entry for entry in found if entry[2] or (entry[1] and not fix)]
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
