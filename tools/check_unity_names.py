#!/usr/bin/env python3
"""Fails when two sources that may share a batch define the same internal name.

The build compiles a folder's sources a few at a time as one translation unit
(cmake/QuorvelBuild.cmake, QUORVEL_UNITY_BATCH). Names each source meant for
itself alone then meet: two helpers in unnamed namespaces, two `static`
functions, two namespace-scope constants or two local types of one name are a
redefinition once they share a unit, and two overloads of one name are worse:
the unit compiles, and a call in the later source may pick the earlier one's
overload. Which sources share a unit depends on the batch size and on where a
source sits in its folder's list, so any two sources of one folder's batches
must keep their internal names apart.

The groups are read from a configured build folder: every generated batch of
a target and folder lists the sources that may share a unit. Within each
group, a name defined at namespace scope with internal linkage (in an unnamed
namespace, `static`, or a `const`/`constexpr` variable), a type defined at
namespace scope, a type alias or a name brought in by a using-declaration
(unless both name the same thing) or a macro left defined, in two of its
sources, is printed with both places. (A using-directive, `using namespace x`,
brings in names this check cannot list: the compiler finds those.)

Run as: check_unity_names.py <source root> <build folder>.
"""

import collections
import pathlib
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
TYPE_HEAD = re.compile(r"^(?:struct|class|union|enum(?:\s+(?:class|struct))?)\b(?:\s*\[\[[^\]]*\]\])?\s*([A-Za-z_]\w*)")
ALIAS_HEAD = re.compile(r"^using\s+([A-Za-z_]\w*)\s*=\s*(.*)$", re.S)
NAMESPACE_HEAD = re.compile(r"(?:^|\s)(inline\s+)?namespace(?:\s+([\w:]+))?\s*$")
EXTERN_C_HEAD = re.compile(r'^extern\s*"C"\s*$')
MACRO_PREFIX = re.compile(r"^[A-Z][A-Z0-9_]*\s*\(")


# Comments, literals and preprocessor lines, earliest first.
NOISE = re.compile(
    r"""(?P<raw>(?<![\w])(?:u8|u|U|L)?R"(?P<delimiter>[^()\s\\]{0,16})\(.*?\)(?P=delimiter)")"""
    r"""|(?P<string>"(?:[^"\\\n]|\\.)*")"""
    r"""|(?P<character>(?<![\w])'(?:[^'\\\n]|\\.)*')"""
    r"""|//[^\n]*"""
    r"""|/\*.*?\*/"""
    r"""|^[ \t]*\#(?:\\\n|[^\n])*""",
    re.S | re.M,
)


def strip_code(text):
    """The source with comments, literals and preprocessor lines blanked.

    Literals become empty ones; every line break is kept, so offsets still
    give the right line numbers.
    """

    def blank(match):
        literal = match.group("raw") or match.group("string") or match.group("character")
        return ('""' if literal else " ") + "\n" * match.group(0).count("\n")

    return NOISE.sub(blank, text)


def skip_balanced(text, i, open_char, close_char):
    """The index after the bracket matching the one at i."""
    depth = 0
    n = len(text)
    while i < n:
        if text[i] == open_char:
            depth += 1
        elif text[i] == close_char:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return n


def without_template_prefix(head):
    """The declaration after its template<...> and requires clauses."""
    while True:
        head = head.lstrip()
        match = re.match(r"template\s*<", head)
        if not match:
            return head
        head = head[skip_balanced(head, match.end() - 1, "<", ">") :]


def top_level(head, wanted):
    """The index of the first `wanted` character outside brackets, or -1."""
    depth = 0
    for i, c in enumerate(head):
        if depth == 0 and c in wanted:
            return i
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
    return -1


def function_like(head):
    paren = top_level(head, "(")
    if paren < 0:
        return False
    equals = top_level(head, "=")
    return equals < 0 or paren < equals


def declared(head, internal_scope):
    """(kind, name, detail) for a namespace-scope declaration, or None."""
    head = " ".join(head.split())
    while MACRO_PREFIX.match(head):
        # A macro at namespace scope without its own semicolon.
        head = head[skip_balanced(head, head.index("("), "(", ")") :].lstrip()
    head = without_template_prefix(head)
    if not head or head.startswith(("friend ", "using namespace ", "namespace ", "extern ", "static_assert")):
        return None
    alias = ALIAS_HEAD.match(head)
    if alias:
        return ("alias", alias.group(1), " ".join(alias.group(2).split()))
    if head.startswith("using "):
        # `using store::utf8;` brings a name in beside the file's own.
        target = head[len("using ") :].strip()
        if re.fullmatch(r"(?:typename\s+)?[\w:]+::(\w+)", target):
            return ("using", target.rsplit("::", 1)[1], target.removeprefix("typename ").lstrip(":"))
        return None
    typed = TYPE_HEAD.match(head)
    if typed:
        body = head[typed.end() :].lstrip()
        if body.startswith("::"):
            return None  # a nested type of a class defined out of it
        if body.startswith(("{", ":", "final")):
            return ("type", typed.group(1), "")
        if not body:
            return None  # a declaration only
        # `struct X {...} x;`, `enum E : int {...}`: the type is defined when a body follows.
        if "{}" in body:
            return ("type", typed.group(1), "")
        return None
    words = IDENT.findall(head.split("(", 1)[0].split("=", 1)[0])
    specifiers = set(words)
    if function_like(head):
        before = head[: top_level(head, "(")].rstrip()
        operator = re.search(r"operator\s*(\S+|\w+)$", before)
        if operator:
            return None  # found through its operands' types, which are the source's own
        match = re.search(r"([\w:~]+)$", before)
        if not match or "::" in match.group(1):
            return None  # a member defined out of its class: the class's name is what counts
        name = match.group(1)
        parameters = " ".join(IDENT.findall(head[top_level(head, "(") :]))
        if internal_scope or "static" in specifiers:
            return ("function", name, parameters)
        # Meets another source's helper or using-declaration of its name.
        return ("external", name, parameters)
    cut = len(head)
    for stop in ("=", "{", "["):
        at = top_level(head, stop) if stop != "{" else head.find("{")
        if at >= 0:
            cut = min(cut, at)
    names = IDENT.findall(head[:cut])
    if not names:
        return None
    name = names[-1]
    constant = ("const" in specifiers or "constexpr" in specifiers) and not (
        "extern" in specifiers or "inline" in specifiers
    )
    if internal_scope or "static" in specifiers or constant:
        return ("variable", name, "")
    return None


def internal_names(text):
    """{(namespace, name): (kind, detail, line)} for one source."""
    code = strip_code(text)
    found = {}
    # A macro the source leaves defined reaches the sources after it.
    for match in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+(\w+)", text, re.M):
        name = match.group(1)
        if not re.search(rf"^[ \t]*#[ \t]*undef[ \t]+{name}\b", text[match.end() :], re.M):
            found.setdefault(("#define", name), ("macro", "", text.count("\n", 0, match.start()) + 1))
    stack = []  # the enclosing namespaces: (name, unnamed)
    head_start = declaration_start = 0
    head_parts = []
    i = 0
    n = len(code)

    def scope():
        return "::".join(part for part, _ in stack if part)

    def internal():
        return any(unnamed for _, unnamed in stack)

    def record(head, at):
        decl = declared(head, internal())
        if decl:
            kind, name, detail = decl
            while at < n and code[at].isspace():
                at += 1
            line = code.count("\n", 0, at) + 1
            found.setdefault((scope(), name), (kind, detail, line))

    while i < n:
        c = code[i]
        if c == "(":
            # Braces inside parentheses (a macro's arguments, a default) open no scope.
            i = skip_balanced(code, i, "(", ")")
            continue
        if c == ";":
            head_parts.append(code[head_start:i])
            record("".join(head_parts), declaration_start)
            head_parts = []
            head_start = declaration_start = i + 1
        elif c == "{":
            head = "".join(head_parts) + code[head_start:i]
            stripped = " ".join(head.split())
            namespace = NAMESPACE_HEAD.search(stripped)
            if namespace and not stripped[: namespace.start()].strip():
                name = namespace.group(2)
                stack.append((name or "", not name))
                head_parts = []
                head_start = declaration_start = i + 1
            elif EXTERN_C_HEAD.match(stripped):
                stack.append(("", False))
                head_parts = []
                head_start = declaration_start = i + 1
            else:
                end = skip_balanced(code, i, "{", "}")
                head_parts.append(code[head_start:i] + "{}")
                i = end
                head_start = i
                # A function's body ends its definition; a class's or a
                # variable's braces are followed by the semicolon that does.
                declaration = without_template_prefix(stripped)
                if function_like(declaration) and not TYPE_HEAD.match(declaration):
                    record("".join(head_parts), declaration_start)
                    head_parts = []
                    declaration_start = head_start
                continue
        elif c == "}":
            if stack:
                stack.pop()  # the end of a namespace
            head_parts = []
            head_start = declaration_start = i + 1
        i += 1
    return found


def groups(build):
    """{(target, folder key): [source paths]} from the generated batches."""
    members = collections.defaultdict(list)
    for batch in sorted(pathlib.Path(build, "unity").glob("*/*.cpp")):
        key = (batch.parent.name, re.sub(r"_\d+$", "", batch.stem))
        for line in batch.read_text().splitlines():
            match = re.match(r'#include "(.*)"', line)
            if match and match.group(1) not in members[key]:
                members[key].append(match.group(1))
    return members


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_unity_names.py <source root> <build folder>")
    root = pathlib.Path(sys.argv[1])
    build = pathlib.Path(sys.argv[2])
    batches = groups(build)
    if not batches:
        sys.exit(f"no batches under {build}/unity: configure with QUORVEL_UNITY_BATCH above 1")
    generated = build / "generated"
    clashes = 0
    for (target, _), sources in sorted(batches.items()):
        seen = collections.defaultdict(list)
        own_types = {}
        for source in sources:
            path = root / source
            if not path.exists():
                path = generated / source
            if not path.exists():
                # A generated source is written by the build, not the configure step.
                print(f"note: {source} is not generated yet; build first to check it", file=sys.stderr)
                continue
            names = internal_names(path.read_text())
            own_types[source] = {name for (_, name), (kind, _, _) in names.items() if kind == "type"}
            for (namespace, name), (kind, detail, line) in names.items():
                seen[(namespace, name)].append((source, line, kind, detail))
        for (namespace, name), places in sorted(seen.items()):
            # An overload on its source's own type (PrintTo, qHash, say) is
            # found through that type: no other source's call can reach it.
            places = [
                place
                for place in places
                if not (place[2] in ("function", "external") and own_types[place[0]] & set(place[3].split()))
            ]
            if len(places) < 2:
                continue
            if all(kind == "external" for *_, kind, _ in places):
                continue  # the linker's to judge: overloads, or one definition twice
            if all(kind == places[0][2] in ("alias", "using") for *_, kind, _ in places) and (
                len({detail for *_, detail in places}) == 1
            ):
                continue  # one alias of one type, or one name brought in twice
            clashes += 1
            qualified = f"{namespace}::{name}" if namespace else name
            print(f"{target}: {qualified} is defined in more than one source of a batch folder:")
            for source, line, kind, _ in places:
                print(f"  {source}:{line} ({kind})")
    if clashes:
        print(f"{clashes} internal names clash; rename all but one (sources of a folder may share a unit)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
