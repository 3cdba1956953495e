#!/usr/bin/env python3
"""Fails when a coroutine hands out an object's own state with `co_return`.

The QCoro this project builds against stores a `co_return`ed value through a
forwarding `return_value(U&&)` that moves from it, so `co_return _kept;` (or
`co_return *_cache->answer;`) of a non-const member empties the member: the
first caller gets the value and every later caller an empty one. A copy has
to be written out (`co_return Json(*_cache->answer);`), and a move meant as
one says so (`co_return std::move(_result);`).

So a `co_return` whose operand is a plain lvalue reached from a member (a
name starting with `_`, or `this->`), through any `.`, `->`, `*` or `[]`, is
refused, unless the operand is the member itself and the class declares it
with a scalar type (a bool, a number, an enum class of its own, or an
optional of one), which a move copies. Calls are not refused: they answer a
new value. Comments and literals are ignored.

Run as: check_coreturn_state.py <source root>. Prints each offending line.
"""

import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_await_lambdas import blank_literals  # noqa: E402

FOLDERS = ("app", "engine", "host", "quorvel_clipboard")
SUFFIXES = (".cpp", ".h", ".hpp", ".cc")

CO_RETURN = re.compile(r"\bco_return\b([^;]*);")
# A member, then any chain of member accesses and subscripts, maybe
# dereferenced or parenthesised.
MEMBER_LVALUE = re.compile(r"^\*?\s*\(?\s*\*?\s*(?:this\s*->\s*)?(_[A-Za-z]\w*)"
                           r"((?:\s*(?:\.|->)\s*[A-Za-z_]\w*|\s*\[[^\[\]]*\])*)\s*\)?$")
SCALAR = (r"(?:bool|int|unsigned|long|short|char|float|double|qint\d+|quint\d+|qsizetype|qreal|"
          r"std::u?int\d+_t|u?int\d+_t|std::size_t|size_t|std::ptrdiff_t)")


def scalar_members(text):
    """The names the text declares with a scalar type, or an optional of one."""
    names = set(re.findall(r"\b(?:const\s+)?(?:std::optional<\s*" + SCALAR + r"\s*>|" + SCALAR +
                           r")\s+(_[A-Za-z]\w*)\s*(?:=[^;]*|\{[^;]*\})?;", text))
    # Enumerations declared in the same texts move as they copy too.
    enums = set(re.findall(r"\benum\s+(?:class\s+)?([A-Za-z_]\w*)", text))
    for enum in enums:
        names |= set(re.findall(r"\b" + enum + r"\s+(_[A-Za-z]\w*)\s*(?:=[^;]*|\{[^;]*\})?;", text))
    return names


def handed_out_state(text, declarations=""):
    """The line numbers of `co_return`s in `text` that move from object state.

    `declarations` is more text (the class's header) whose scalar members may
    be returned bare."""
    blanked = blank_literals(text)
    scalars = scalar_members(blank_literals(declarations) + "\n" + blanked)
    found = []
    for match in CO_RETURN.finditer(blanked):
        operand = " ".join(match.group(1).split())
        lvalue = MEMBER_LVALUE.match(operand)
        if not lvalue:
            continue
        name, chain = lvalue.group(1), lvalue.group(2).strip()
        bare = not chain and not operand.lstrip("(").startswith("*")
        if bare and name in scalars:
            continue
        found.append(blanked.count("\n", 0, match.start()) + 1)
    return sorted(set(found))


def main(root):
    base = pathlib.Path(root)
    found = []
    for folder in FOLDERS:
        for path in sorted((base / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file() or path.stem.endswith("_test"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            if "co_return" not in text:
                continue
            header = path.with_suffix(".h")
            declarations = ""
            if header != path and header.is_file():
                declarations = header.read_text(encoding="utf-8", errors="replace")
            lines = text.splitlines()
            relative = path.relative_to(base).as_posix()
            for number in handed_out_state(text, declarations):
                found.append(f"{relative}:{number}: {lines[number - 1].strip()}")
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} co_return(s) of an object's own state: the installed QCoro moves from a co_returned "
              "lvalue, which empties it; write the copy out (Type(value)) or say std::move")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
