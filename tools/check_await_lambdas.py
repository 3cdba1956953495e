#!/usr/bin/env python3
"""Fails when a lambda is written inside the operand of a `co_await`.

g++ 12 copies such a lambda temporary bitwise into the coroutine frame and
destroys both the copy and the original, so whatever it captured by value is
destroyed twice: a shared_ptr drops one reference too many and frees what
another owner still holds; a QString's or a container's memory is freed twice.
Naming the lambda first keeps it an ordinary local, destroyed once:

    auto work = [document] { return document->outline(); };
    co_await runInBackground(work);

So from each `co_await` to the end of the expression it sits in (the `;`
ending the statement, or a bracket that closes before it), no lambda may
appear, however deeply nested in calls, and whether it captures or not.
Comments and literals are ignored.

Run as: check_await_lambdas.py <source root>. Prints each offending line.
"""

import pathlib
import re
import sys

FOLDERS = ("app", "engine", "host", "quorvel_clipboard", "tests", "bench")
SUFFIXES = (".cpp", ".h", ".hpp", ".cc")

AWAIT = re.compile(r"\bco_await\b")
# What may come right before the `[` of a lambda: the start of an expression.
# After a name, `)` or `]` a `[` is a subscript; `[[` opens an attribute.
OPENS_EXPRESSION = set("(,={}:?&|!+-*/%<>^~;") | {""}
KEYWORDS_BEFORE = ("co_await", "return", "co_return", "co_yield")


def blank_literals(text):
    """`text` with comments and string and character literals blanked.

    Newlines stay, so line numbers stay."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                           or text[i - 1] in "uUL8"):
            # A raw string: R"delimiter( ... )delimiter"
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and (
                    i + 2 >= n or text[i + 2] != "'"):
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, start):
    """The index just past the bracket that closes the one at `start`, or -1."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for i in range(start, len(text)):
        c = text[i]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return i + 1
    return -1


def is_lambda(text, at):
    """Whether the `[` at `at` opens a lambda expression."""
    if text.startswith("[[", at) or (at > 0 and text[at - 1] == "["):
        return False
    before = text[:at].rstrip()
    previous = before[-1:] if before else ""
    if previous not in OPENS_EXPRESSION and not before.endswith(KEYWORDS_BEFORE):
        return False
    # `operator[]` and `delete[]` name no lambda.
    if re.search(r"\b(?:operator|delete|new)$", before):
        return False
    end = matching(text, at)
    if end < 0:
        return False
    after = text[end:].lstrip()
    return after.startswith(("(", "{", "<", "mutable", "constexpr", "noexcept", "->"))


def lambda_end(text, at):
    """The index just past the body of the lambda whose `[` is at `at`, or -1."""
    i = matching(text, at)
    while 0 <= i < len(text):
        c = text[i]
        if c == "{":
            return matching(text, i)
        if c in "(<":
            if c == "(":
                i = matching(text, i)
                continue
        if c in ";)]}":
            return -1
        i += 1
    return -1


def awaited_lambdas(text):
    """Line numbers of lambdas inside a co_await's expression, in order."""
    code = blank_literals(text)
    found = []
    for match in AWAIT.finditer(code):
        depth = 0
        i = match.end()
        while i < len(code):
            c = code[i]
            if c in "([{":
                if c == "[" and is_lambda(code, i):
                    found.append(code.count("\n", 0, i) + 1)
                    # The lambda's own body is its business: a lambda nested
                    # in it is named along with it.
                    body = lambda_end(code, i)
                    if body > i:
                        i = body
                        continue
                depth += 1
            elif c in ")]}":
                depth -= 1
                if depth < 0:
                    break
            elif c == ";" and depth == 0:
                break
            i += 1
    return sorted(set(found))


def main(root):
    base = pathlib.Path(root)
    found = []
    for folder in FOLDERS:
        for path in sorted((base / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            if "co_await" not in text:
                continue
            lines = text.splitlines()
            relative = path.relative_to(base).as_posix()
            for number in awaited_lambdas(text):
                found.append(f"{relative}:{number}: {lines[number - 1].strip()}")
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} lambda(s) inside a co_await expression: name each in a local first "
              "(g++ 12 destroys such a temporary twice)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
