#!/usr/bin/env python3
"""Fails when a view can show outside text as rich text.

Qt reads a tooltip, and a QLabel on its automatic format, as HTML when the
text merely looks like HTML, and its rich text loads <img src> from local
files. So in the view layers (design, widgets, desktop, ui):

- every tooltip is set or shown through plainToolTip(...), unless its text is
  one string literal of our own (or empty);
- every QLabel is made by plainLabel(...) (design/plain_text.cpp alone makes
  them), so none is left on the automatic format;
- a file that turns a label to rich text escapes what it puts in
  (toHtmlEscaped or an escaping helper of ours).

Run as: check_plain_text.py <source root>. Prints each offending line.
"""

import pathlib
import re
import sys

VIEW_FOLDERS = ("app/design", "app/widgets", "app/desktop", "app/ui")
HELPER = "app/design/plain_text.cpp"

# A string literal of our own, alone: "…", QStringLiteral("…"), tr("…").
LITERAL = r'\s*(?:QStringLiteral\(\s*"(?:[^"\\]|\\.)*"\s*\)|"(?:[^"\\]|\\.)*"|tr\(\s*"(?:[^"\\]|\\.)*"\s*\))\s*'
EMPTY = r"\s*(?:\{\}|QString\(\))?\s*"


def call_arguments(text, start):
    """The text between the parenthesis at `start` and its match."""
    depth = 0
    i = start
    in_string = False
    while i < len(text):
        c = text[i]
        if in_string:
            if c == "\\":
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1 : i]
        i += 1
    return text[start + 1 :]


def plain_argument(argument):
    argument = argument.strip()
    literal = rf"(?:{LITERAL}|{EMPTY})"
    return (
        argument.startswith("plainToolTip(")
        or re.fullmatch(literal, argument) is not None
        # One of two literals: `open ? "Hide" : "Show"`.
        or re.fullmatch(rf"[^?\"]+\?{literal}:{literal}", argument) is not None
    )


def strip_comments(text):
    # Line comments only; the sources keep no block comments around calls.
    return re.sub(r"//[^\n]*", lambda m: " " * len(m.group(0)), text)


def check(root):
    problems = []
    for folder in VIEW_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or path.stem.endswith("_test"):
                continue
            relative = path.relative_to(root).as_posix()
            text = strip_comments(path.read_text(encoding="utf-8"))

            def line_of(offset):
                return text.count("\n", 0, offset) + 1

            for match in re.finditer(r"\bsetToolTip\s*\(", text):
                argument = call_arguments(text, match.end() - 1)
                if not plain_argument(argument):
                    problems.append(f"{relative}:{line_of(match.start())}: tooltip not through plainToolTip")
            for match in re.finditer(r"\bQToolTip::showText\s*\(", text):
                arguments = call_arguments(text, match.end() - 1)
                # The text is the second argument.
                parts = re.split(r",(?![^(]*\))", arguments)
                if len(parts) < 2 or not plain_argument(parts[1]):
                    problems.append(f"{relative}:{line_of(match.start())}: tooltip not through plainToolTip")
            if relative != HELPER:
                for match in re.finditer(r"\bnew\s+QLabel\b|\bQLabel\s+\w+\s*[({]", text):
                    problems.append(f"{relative}:{line_of(match.start())}: QLabel not made by plainLabel")
            for match in re.finditer(r"Qt::(?:RichText|AutoText)\b", text):
                if "toHtmlEscaped" not in text and "escapeHtml" not in text:
                    problems.append(f"{relative}:{line_of(match.start())}: rich text without escaping")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} place(s) may show outside text as rich text", file=sys.stderr)
        return 1
    print("plain text: no view shows outside text as rich text")
    return 0


if __name__ == "__main__":
    sys.exit(main())
